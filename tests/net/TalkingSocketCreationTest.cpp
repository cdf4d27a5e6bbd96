// When the process may open no more descriptors, the component says so in
// a message box and every operation fails with a code instead of crashing.

#include "base/MessageBox.h"
#include "net/WinsockErrors.h"
#include "tests/net/TalkingSocketFixture.h"

#include <QStringList>

#include <sys/resource.h>
#include <unistd.h>

namespace korvel::test {
namespace {

// Lowers the descriptor limit to the lowest free number while it lives, so
// the next socket() fails.
class NoMoreDescriptors {
public:
    NoMoreDescriptors()
    {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        const int lowestFree = ::dup(0);
        ::close(lowestFree);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowestFree);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
    }
    ~NoMoreDescriptors() { ::setrlimit(RLIMIT_NOFILE, &saved_); }

private:
    rlimit saved_{};
};

TEST_F(TalkingSocketTest, SocketThatCannotBeMadeIsShownAndConnectFails)
{
    QStringList shown;
    const MessageBoxHandler previous =
        SetMessageBoxHandler([&](const QString& text, const QString&) { shown << text; });
    {
        NoMoreDescriptors limit;
        TTCPTalkingSocket component;
        Record(component);
        EXPECT_EQ(component.SocketHandle(), -1);
        EXPECT_EQ(shown, QStringList{"Error creating Socket!"});

        EXPECT_FALSE(component.Connect(QStringLiteral("127.0.0.1"), listener.Port()));
        EXPECT_EQ(component.LastError(), WSAENOTSOCK);
        EXPECT_EQ(shown, (QStringList{"Error creating Socket!", "Error creating Socket!"}));

        component.Close();
    }
    SetMessageBoxHandler(previous);
    LetEventsRun();
    EXPECT_EQ(events, Events{});
}

} // namespace
} // namespace korvel::test
