// A Korvel whose TLS module cannot be loaded (this program's run path does
// not reach it) fails the secure connection with the loader's sentence, the
// way any other set-up failure ends, and goes on running.

#include "tests/net/TalkingSocketFixture.h"

namespace korvel::test {
namespace {

TEST_F(TalkingSocketTest, AMissingTlsModuleFailsTheSecureStartWithTheLoadersSentence)
{
    Descriptor peer = ConnectToListener();
    ASSERT_GE(peer.Get(), 0);
    EXPECT_FALSE(socket.StartTls(QStringLiteral("127.0.0.1")));
    EXPECT_TRUE(socket.SecureFailureText().contains(QStringLiteral("libkorvel_tls.so")))
        << socket.SecureFailureText().toStdString();
    EXPECT_FALSE(socket.SendString("USER alice\r\n"));
    EXPECT_EQ(socket.SecureDescription(), QString());
    socket.Close();
}

} // namespace
} // namespace korvel::test
