// When the process may open no more descriptors, the component tells its
// owner so and every operation fails with a code instead of crashing.

#include "net/WinsockErrors.h"
#include "tests/support/NoMoreDescriptors.h"
#include "tests/net/TalkingSocketFixture.h"

#include <QStringList>

namespace korvel::test {
namespace {

TEST_F(TalkingSocketTest, SocketThatCannotBeMadeIsToldAndConnectFails)
{
    QStringList told;
    {
        NoMoreDescriptors limit;
        TTCPTalkingSocket component(nullptr, [&](const QString& text) { told << text; });
        Record(component);
        EXPECT_EQ(component.SocketHandle(), -1);
        EXPECT_EQ(told, QStringList{"Error creating Socket!"});

        EXPECT_FALSE(component.Connect(QStringLiteral("127.0.0.1"), listener.Port()));
        EXPECT_EQ(component.LastError(), WSAENOTSOCK);
        EXPECT_EQ(told, (QStringList{"Error creating Socket!", "Error creating Socket!"}));

        component.Close();
    }
    LetEventsRun();
    EXPECT_EQ(events, Events{});
}

} // namespace
} // namespace korvel::test
