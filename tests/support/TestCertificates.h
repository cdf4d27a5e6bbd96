#pragma once
// A test CA and server certificates made with the openssl program in a
// fresh folder, for TLS tests against a real server. Trust the CA in the
// process under test with TrustTestCa() (SSL_CERT_FILE, which OpenSSL's
// default verify paths honour), so the machine's trust store is not used.
//
//     TestCertificates certificates;
//     ASSERT_TRUE(certificates.Make()) << certificates.ErrorText().toStdString();
//     const auto good = certificates.Server(TestCertificates::Good);

#include "tests/support/TempFolder.h"

#include <QString>
#include <QStringList>

namespace korvel::test {

class TestCertificates {
public:
    // Every kind is made out to 127.0.0.1 and signed by the test CA, except:
    // OtherHost names mail.example.org and 10.1.2.3 only; Expired ran out in
    // 2020; SelfSigned is signed by its own key. The named kinds carry one
    // DNS name and no address: Localhost "localhost", Wildcard
    // "*.example.test", OtherName "other.example".
    enum Kind { Good, OtherHost, Expired, SelfSigned, Localhost, Wildcard, OtherName };
    struct Pair {
        QString certificate; // PEM file
        QString key; // PEM file, unencrypted
    };

    // Makes the CA and one certificate of each kind. False: ErrorText() says why.
    bool Make();
    Pair Server(Kind kind) const;
    QString CaFile() const { return folder_.FilePath(QStringLiteral("ca.pem")); }
    QString ErrorText() const { return error_; }

    // Sets SSL_CERT_FILE to the test CA, for this process and its children.
    void TrustTestCa() const;

    // The test program's one set: made and trusted the first time it is
    // asked for, kept to the program's end. Made() says whether that worked.
    static TestCertificates& ForThisProgram();
    bool Made() const { return made_; }

private:
    bool Run(const QStringList& arguments);
    bool MakeSigned(const QString& name, const QString& altNames, const QString& from, const QString& until);

    TempFolder folder_;
    QString error_;
    bool made_ = false;
};

} // namespace korvel::test
