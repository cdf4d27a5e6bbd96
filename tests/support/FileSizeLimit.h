#pragma once
// Lowers this process's file-size limit (RLIMIT_FSIZE) while the object
// lives, with SIGXFSZ ignored: a write past the limit then fails with EFBIG
// as it would on a full disk, and no root is needed. Keep the scope tight:
// every file the process writes meanwhile is held to the limit.

#include <csignal>
#include <sys/resource.h>

#include <gtest/gtest.h>

namespace korvel::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &previous_), 0);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &lowered), 0);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_ {};
    void (*previousHandler_)(int) = nullptr;
};

} // namespace korvel::test
