// TLS under the socket component, against a Qt TLS server in the same
// event loop with a certificate of the test CA: decrypted text both ways,
// replies larger than one TLS record, the server's close_notify and a lost
// connection as OnClose, no clear text once TLS has started, and the host
// name checked against a certificate made out to names.

#include "tests/net/TalkingSocketFixture.h"
#include "tests/support/TestCertificates.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>

namespace korvel::test {
namespace {

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class TalkingSocketTls : public TalkingSocketTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Certificates().Made()) << Certificates().ErrorText().toStdString();
        Serve(TestCertificates::Good);
        QObject::connect(&server_, &QSslServer::pendingConnectionAvailable, [this] {
            peer_ = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
            QObject::connect(peer_, &QSslSocket::readyRead, [this] { fromClient_ += peer_->readAll(); });
        });
        ASSERT_TRUE(server_.listen(QHostAddress::LocalHost, 0));

        socket.OnSecure = [this](TTCPTalkingSocket*) { events.push_back("secure"); };
        socket.OnSecureFail = [this](TTCPTalkingSocket*) { events.push_back("securefail"); };
        // Read as the check cycle does: everything waiting, on every request.
        socket.OnReadRequest = [this](TTCPTalkingSocket*) {
            events.push_back("read");
            while (socket.BytesAvailable() > 0) {
                QByteArray text;
                if (!socket.ReceiveString(text, 0))
                    break;
                received_ += text;
            }
        };
    }

    // The certificate the server shows from its next connection on.
    void Serve(TestCertificates::Kind kind)
    {
        const TestCertificates::Pair pair = Certificates().Server(kind);
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(FileBytes(pair.certificate)));
        configuration.setPrivateKey(QSslKey(FileBytes(pair.key), QSsl::Ec));
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(configuration);
    }

    // Connects and makes the connection secure; the server's end is peer_.
    void ConnectSecurely()
    {
        ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server_.serverPort()));
        ASSERT_TRUE(WaitForEvent("connect"));
        ASSERT_TRUE(socket.StartTls(QStringLiteral("127.0.0.1")));
        ASSERT_TRUE(WaitForEvent("secure")) << socket.SecureFailureText().toStdString();
        ASSERT_TRUE(WaitUntil([this] { return peer_ && peer_->isEncrypted(); }));
    }

    static TestCertificates& Certificates() { return TestCertificates::ForThisProgram(); }
    QSslServer server_;
    QPointer<QSslSocket> peer_;
    QByteArray fromClient_;
    QByteArray received_;
};

TEST_F(TalkingSocketTls, TextGoesBothWaysAndAReplyOfManyRecordsArrivesWhole)
{
    ConnectSecurely();
    EXPECT_TRUE(socket.SecureDescription().startsWith(QStringLiteral("TLSv1.")))
        << socket.SecureDescription().toStdString();

    EXPECT_TRUE(socket.SendString("STAT\r\n"));
    ASSERT_TRUE(WaitUntil([this] { return fromClient_ == "STAT\r\n"; })) << fromClient_.constData();

    QByteArray reply;
    for (int line = 0; reply.size() < 200 * 1024; ++line)
        reply += "+OK line " + QByteArray::number(line) + "\r\n";
    peer_->write(reply);
    ASSERT_TRUE(WaitUntil([&] { return received_.size() >= reply.size(); })) << received_.size();
    EXPECT_EQ(received_, reply);
    EXPECT_EQ(Count("close"), 0);
}

TEST_F(TalkingSocketTls, SendingBeforeTheConnectionIsSecureIsRefused)
{
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server_.serverPort()));
    ASSERT_TRUE(WaitForEvent("connect"));
    ASSERT_TRUE(socket.StartTls(QStringLiteral("127.0.0.1")));
    EXPECT_FALSE(socket.SendString("USER alice\r\n"));
    ASSERT_TRUE(WaitForEvent("secure"));
    ASSERT_TRUE(WaitUntil([this] { return peer_ && peer_->isEncrypted(); }));
    EXPECT_TRUE(socket.SendString("NOOP\r\n"));
    ASSERT_TRUE(WaitUntil([this] { return !fromClient_.isEmpty(); }));
    EXPECT_EQ(fromClient_, "NOOP\r\n");
}

// The server at 127.0.0.1 holds a certificate for *.example.test; the
// socket is told the name the user typed, as a check by name does after the
// lookup. The name is compared in its ASCII form, without a trailing dot,
// and the wildcard stands for exactly one label.
struct NameCase {
    const char* name;
    const char* host; // UTF-8
    bool secure;
};

class TlsServerName : public TalkingSocketTls, public ::testing::WithParamInterface<NameCase> {};

TEST_P(TlsServerName, TheNameIsCheckedInItsAsciiFormAndAWildcardCoversOneLabel)
{
    Serve(TestCertificates::Wildcard);
    const QString host = QString::fromUtf8(GetParam().host);
    ASSERT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), server_.serverPort()));
    ASSERT_TRUE(WaitForEvent("connect"));
    ASSERT_TRUE(socket.StartTls(host)) << socket.SecureFailureText().toStdString();
    ASSERT_TRUE(WaitUntil([this] { return Count("secure") + Count("securefail") > 0; }));
    if (GetParam().secure) {
        EXPECT_EQ(Count("secure"), 1) << socket.SecureFailureText().toStdString();
    } else {
        EXPECT_EQ(Count("securefail"), 1);
        EXPECT_EQ(socket.SecureFailureText(),
                  QStringLiteral("The mail server's certificate is not made out to %1: hostname mismatch").arg(host));
        EXPECT_FALSE(socket.SendString("USER alice\r\n"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Names, TlsServerName,
    ::testing::Values(NameCase { "OneLabel", "mail.example.test", true },
                      NameCase { "AnyCase", "MAIL.Example.TEST", true },
                      NameCase { "TrailingDot", "mail.example.test.", true },
                      NameCase { "Internationalized", "b\xc3\xbc" "cher.example.test", true },
                      NameCase { "ALabel", "xn--bcher-kva.example.test", true },
                      NameCase { "NoLabel", "example.test", false },
                      NameCase { "TwoLabels", "a.mail.example.test", false },
                      NameCase { "OtherDomain", "mail.example.org", false },
                      NameCase { "SuffixOnly", "mailexample.test", false }),
    [](const auto& info) { return std::string(info.param.name); });

class TlsServerEnd : public TalkingSocketTls, public ::testing::WithParamInterface<bool> {};

TEST_P(TlsServerEnd, TheServersCloseNotifyOrALostConnectionIsOneOnClose)
{
    ConnectSecurely();
    peer_->write("+OK bye\r\n");
    ASSERT_TRUE(WaitUntil([this] { return received_ == "+OK bye\r\n"; }));
    if (GetParam())
        peer_->disconnectFromHost(); // close_notify, then the end of the stream
    else
        peer_->abort(); // the connection is simply gone
    ASSERT_TRUE(WaitForEvent("close"));
    // Nothing more follows.
    for (QDeadlineTimer settle(200); !settle.hasExpired();)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(Count("close"), 1);
    EXPECT_EQ(Count("securefail"), 0);
    socket.Close(); // the component's own close still fires once more
    EXPECT_EQ(Count("close"), 2);
}

INSTANTIATE_TEST_SUITE_P(Ends, TlsServerEnd, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "CloseNotify" : "LostConnection"; });

} // namespace
} // namespace korvel::test
