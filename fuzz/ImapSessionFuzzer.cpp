// Server bytes for a whole IMAP session, cut into reads at boundaries the
// input chooses: the session must never crash, leak, send a command that
// is more than one line, or send anything after it has ended. The second
// byte chooses the sign-in and whether a deletion is queued, so the
// literal, SASL and deletion paths are reached too. With a deletion queued
// the deletion log may be written in the working folder, as a check does.

#include "fuzz/FuzzHost.h"
#include "imap/ImapSession.h"
#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "settings/Account.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first byte chooses the read sizes (1..16, then cycling).
    const unsigned cut = data[0] % 16 + 1;
    const unsigned choice = data[1];
    const QByteArray server(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    korvel::fuzz::FuzzHost host;
    korvel::TAccount account {QStringLiteral("imap.example"), QStringLiteral("alice"),
                              (choice & 4) ? QString::fromUtf8("s\xc3\xa9"
                                                               "cret")
                                           : QStringLiteral("secret")};
    account.SignIn = static_cast<korvel::TSignIn>(choice % 3);
    account.AccessToken = QStringLiteral("token");
    korvel::MailStore store;
    korvel::DeletionQueue deletes;
    if (choice & 8) {
        korvel::TMailInfo chosen;
        chosen.MessageId = QStringLiteral("<b@x>");
        chosen.ServerKey = QStringLiteral(" imap 7 9 5:INBOX <b@x>");
        deletes.QueueDelete(chosen);
    }
    korvel::ImapSession session(host, account, store, deletes);
    session.ResetForConnection();
    session.ConnectionMade();
    for (qsizetype at = 0, step = cut; at < server.size() && !host.closed; at += step, step = step % 16 + cut % 5 + 1)
        session.ProcessReceivedText(server.mid(at, step));
    return 0;
}
