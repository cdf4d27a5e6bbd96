#pragma once
// Marks this user's running copy of Korvel: an exclusive lock (flock) on
// the file kFileName in a folder that only this user may write into. The
// kernel drops the lock when the process ends in any way, so a crashed or
// killed copy never blocks the next start, and another user can neither
// take the mark first nor hold it.

#include <QString>

namespace korvel {

class SingleInstance {
public:
    static constexpr const char* kFileName = "korvel.lock";

    // The mark lives in folder (see MarkFolder).
    explicit SingleInstance(const QString& folder);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another copy holds the mark. True when this process
    // now holds it, or when the mark could not be made at all (and so is not
    // held): a missing folder, or a file there that is not this user's own.
    bool Acquire();
    // Gives the mark up (also done by the destructor).
    void Release();

private:
    QString folder_;
    int fd_ = -1;
};

// Where the mark lives: $XDG_RUNTIME_DIR when it is an absolute path to a
// folder of this user's own that no one else may enter (mode 0700, as the
// session makes it); otherwise the user's own folder for Korvel
// (UserSettingsFolder), never beside the program.
QString MarkFolder();

} // namespace korvel
