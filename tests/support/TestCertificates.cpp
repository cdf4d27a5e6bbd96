/*
 * Drives the openssl command line to build a throwaway CA and, with it, server certificates for
 * TLS tests. Make() first writes the config, the CA's database and its serial file into the
 * temporary folder, then creates the CA and a self-signed pair, and then calls MakeSigned() for
 * each remaining kind. Every openssl call goes through Run(), which works inside that folder and
 * leaves the reason for a failure in error_. Server() only builds paths, so it is of use once
 * Make() has returned true.
 */
#include "tests/support/TestCertificates.h"

#include <QProcess>

#include <cstdlib>

namespace korvel::test {

namespace {

constexpr int kOpensslLimitMs = 60000;

// Requests need a distinguished-name section; "openssl ca" needs its
// database, and signs what the request names with the extensions given.
constexpr const char* kOpensslConfig = R"([req]
distinguished_name = dn
prompt = no
[dn]
CN = unused
[ca_ext]
basicConstraints = critical, CA:TRUE
keyUsage = critical, keyCertSign, cRLSign
subjectKeyIdentifier = hash
[ca]
default_ca = test_ca
[test_ca]
database = index.txt
new_certs_dir = .
serial = serial
default_md = sha256
policy = any_name
unique_subject = no
[any_name]
commonName = supplied
)";

// Shared by the CA, the self-signed and the server requests; -nodes leaves the key file
// unencrypted, so openssl does not stop to ask for a passphrase.
const QStringList kEcKey {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                          QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};

// Gives the base name under which Make() stores a kind and Server() finds it again. SelfSigned
// leaves the switch and takes the last return; that text has to match the file names spelled out
// in Make().
QString FileName(TestCertificates::Kind kind)
{
    switch (kind) {
    case TestCertificates::Good:
        return QStringLiteral("good");
    case TestCertificates::OtherHost:
        return QStringLiteral("other-host");
    case TestCertificates::Expired:
        return QStringLiteral("expired");
    case TestCertificates::Localhost:
        return QStringLiteral("localhost");
    case TestCertificates::Wildcard:
        return QStringLiteral("wildcard");
    case TestCertificates::OtherName:
        return QStringLiteral("other-name");
    case TestCertificates::SelfSigned:
        break;
    }
    return QStringLiteral("self-signed");
}

} // namespace

bool TestCertificates::Run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setWorkingDirectory(folder_.Path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // waitForFinished() also returns false when the program could not be started, so a missing
    // openssl ends here too, with errorString() as the explanation.
    if (!openssl.waitForFinished(kOpensslLimitMs) || openssl.exitStatus() != QProcess::NormalExit
        || openssl.exitCode() != 0) {
        error_ = QStringLiteral("TestCertificates: openssl %1 failed: %2\n%3")
                     .arg(arguments.join(u' '), openssl.errorString(), QString::fromUtf8(openssl.readAll()));
        return false;
    }
    return true;
}

bool TestCertificates::Make()
{
    if (!folder_.IsValid()) {
        error_ = folder_.ErrorText();
        return false;
    }
    // The database starts empty and the serials at 01, so the six signed certificates get 01 to 06
    // in the order Make() asks for them.
    if (!folder_.WriteFile(QStringLiteral("openssl.cnf"), kOpensslConfig)
        || !folder_.WriteFile(QStringLiteral("index.txt"), {})
        || !folder_.WriteFile(QStringLiteral("serial"), "01\n")) {
        error_ = QStringLiteral("TestCertificates: cannot write in ") + folder_.Path();
        return false;
    }
    const QStringList caRequest = QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey
        + QStringList {QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                       QStringLiteral("ca.pem"), QStringLiteral("-subj"), QStringLiteral("/CN=Korvel Test CA"),
                       QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-config"),
                       QStringLiteral("openssl.cnf"),
                       QStringLiteral("-extensions"), QStringLiteral("ca_ext")};
    const QStringList selfSigned = QStringList {QStringLiteral("req"), QStringLiteral("-x509")} + kEcKey
        + QStringList {QStringLiteral("-keyout"), QStringLiteral("self-signed.key"), QStringLiteral("-out"),
                       QStringLiteral("self-signed.pem"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-days"), QStringLiteral("3650"), QStringLiteral("-config"),
                       QStringLiteral("openssl.cnf"), QStringLiteral("-addext"),
                       QStringLiteral("subjectAltName=IP:127.0.0.1")};
    const QString ip = QStringLiteral("subjectAltName=IP:127.0.0.1");
    const QString from = QStringLiteral("20240101000000Z");
    const QString until = QStringLiteral("20491231000000Z");
    // The CA must come first, as signing reads ca.pem and ca.key. The && chain stops at the first
    // failure, so error_ keeps the message of the step that failed.
    return Run(caRequest) && Run(selfSigned) && MakeSigned(FileName(Good), ip, from, until)
        && MakeSigned(FileName(OtherHost), QStringLiteral("subjectAltName=DNS:mail.example.org,IP:10.1.2.3"), from,
                      until)
        && MakeSigned(FileName(Expired), ip, QStringLiteral("20200101000000Z"), QStringLiteral("20200201000000Z"))
        && MakeSigned(FileName(Localhost), QStringLiteral("subjectAltName=DNS:localhost"), from, until)
        && MakeSigned(FileName(Wildcard), QStringLiteral("subjectAltName=DNS:*.example.test"), from, until)
        && MakeSigned(FileName(OtherName), QStringLiteral("subjectAltName=DNS:other.example"), from, until);
}

bool TestCertificates::MakeSigned(const QString& name, const QString& altNames, const QString& from,
                                  const QString& until)
{
    const QString extensions = name + QStringLiteral(".ext");
    if (!folder_.WriteFile(extensions, (altNames + QStringLiteral("\nextendedKeyUsage=serverAuth\n")).toUtf8())) {
        error_ = QStringLiteral("TestCertificates: cannot write ") + extensions;
        return false;
    }
    const QStringList request = QStringList {QStringLiteral("req"), QStringLiteral("-new")} + kEcKey
        + QStringList {QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                       name + QStringLiteral(".csr"), QStringLiteral("-subj"), QStringLiteral("/CN=") + name,
                       QStringLiteral("-config"), QStringLiteral("openssl.cnf")};
    // -batch signs without asking for confirmation, and -notext keeps the readable dump out of the
    // .pem file. The relative names work because Run() starts openssl in the folder.
    const QStringList sign {QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                            QStringLiteral("-config"), QStringLiteral("openssl.cnf"), QStringLiteral("-cert"),
                            QStringLiteral("ca.pem"), QStringLiteral("-keyfile"), QStringLiteral("ca.key"),
                            QStringLiteral("-in"), name + QStringLiteral(".csr"), QStringLiteral("-out"),
                            name + QStringLiteral(".pem"), QStringLiteral("-startdate"), from,
                            QStringLiteral("-enddate"), until, QStringLiteral("-extfile"), extensions};
    return Run(request) && Run(sign);
}

TestCertificates::Pair TestCertificates::Server(Kind kind) const
{
    const QString name = FileName(kind);
    return {folder_.FilePath(name + QStringLiteral(".pem")), folder_.FilePath(name + QStringLiteral(".key"))};
}

void TestCertificates::TrustTestCa() const
{
    ::setenv("SSL_CERT_FILE", CaFile().toLocal8Bit().constData(), 1);
}

// The static's initialiser runs once, on the first call, even if threads race for it. The CA path
// is set also when Make() failed, so ask Made() before using the set.
TestCertificates& TestCertificates::ForThisProgram()
{
    static TestCertificates* const shared = [] {
        auto* certificates = new TestCertificates; // lives to the program's end
        certificates->made_ = certificates->Make();
        certificates->TrustTestCa();
        return certificates;
    }();
    return *shared;
}

} // namespace korvel::test
