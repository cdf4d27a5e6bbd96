// OpenSSL comes into the process with the first secure connection and not
// before: this program links no OpenSSL of its own, and its TLS server
// (Dovecot, with a certificate of the test CA) runs in a process of its own.

#include "net/TTCPTalkingSocket.h"
#include "tests/support/DovecotServer.h"
#include "tests/support/TestCertificates.h"
#include "tests/support/WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

bool OpenSslIsLoaded()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "/proc/self/maps cannot be read";
        return false;
    }
    const QByteArray mappings = maps.readAll();
    return mappings.contains("/libssl.so") || mappings.contains("/libcrypto.so");
}

TEST(TlsModuleLoadingTest, OpenSslIsLoadedByTheFirstSecureConnection)
{
    TestCertificates& certificates = TestCertificates::ForThisProgram();
    ASSERT_TRUE(certificates.Made()) << certificates.ErrorText().toStdString();
    const TestCertificates::Pair pair = certificates.Server(TestCertificates::Good);
    DovecotServer dovecot;
    dovecot.UseTls(pair.certificate, pair.key);
    ASSERT_TRUE(dovecot.Start()) << dovecot.ErrorText().toStdString();

    TTCPTalkingSocket socket;
    bool connected = false;
    bool secure = false;
    bool secureFailed = false;
    QByteArray greeting;
    socket.OnConnect = [&](TTCPTalkingSocket*) { connected = true; };
    socket.OnSecure = [&](TTCPTalkingSocket*) { secure = true; };
    socket.OnSecureFail = [&](TTCPTalkingSocket*) { secureFailed = true; };
    socket.OnReadRequest = [&](TTCPTalkingSocket*) {
        while (socket.BytesAvailable() > 0) {
            QByteArray text;
            if (!socket.ReceiveString(text, 0))
                break;
            greeting += text;
        }
    };

    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), dovecot.TlsPort()));
    ASSERT_TRUE(WaitUntil([&] { return connected; }));
    EXPECT_FALSE(OpenSslIsLoaded());

    ASSERT_TRUE(socket.StartTls(QStringLiteral("127.0.0.1")));
    ASSERT_TRUE(WaitUntil([&] { return secure || secureFailed; }));
    ASSERT_TRUE(secure) << socket.SecureFailureText().toStdString();
    EXPECT_TRUE(OpenSslIsLoaded());
    // The text goes through the module both ways.
    ASSERT_TRUE(WaitUntil([&] { return greeting.contains("\r\n"); }));
    EXPECT_TRUE(greeting.startsWith("+OK")) << greeting.constData();
}

} // namespace
} // namespace korvel::test
