#pragma once
// Marks this user's running copy of Korvel. The mark is an abstract Unix
// socket name bound by the process, so the kernel releases it when the
// process ends in any way: a crashed copy never blocks the next start.

#include <QString>

namespace korvel {

class SingleInstance {
public:
    // The name is made unique per user.
    explicit SingleInstance(const QString& name = QStringLiteral("KORVEL IS ALIVE"));
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another copy holds the mark. True when this process
    // now holds it, or when the mark could not be made at all (Held() false).
    bool Acquire();
    // Gives the mark up (also done by the destructor).
    void Release();
    bool Held() const { return fd_ >= 0; }

private:
    QString name_;
    int fd_ = -1;
};

} // namespace korvel
