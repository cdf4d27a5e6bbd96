// Server bytes for a whole session, cut into reads at boundaries the input
// chooses: the session must never crash, leak, send a command that is more
// than one line, or send anything after it has ended. It writes no file (the
// host keeps no log, and with nothing queued for deletion there is no
// deletion log), so it leaves the working folder alone: libFuzzer reads and
// writes its corpus folders by the paths it was given.

#include "fuzz/FuzzHost.h"
#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "pop3/Pop3Session.h"
#include "settings/Account.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

// The session times the wait for the greeting, and a timer needs the
// application object (its event loop never runs here).
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    static int argc = 1;
    static char name[] = "fuzz_session";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte chooses the read sizes (1..16, then cycling).
    const unsigned cut = data[0] % 16 + 1;
    const QByteArray server(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    korvel::fuzz::FuzzHost host;
    korvel::TAccount account { QStringLiteral("pop.example"), QStringLiteral("alice"), QStringLiteral("secret") };
    korvel::MailStore store;
    korvel::DeletionQueue deletes;
    korvel::Pop3Session session(host, account, store, deletes);
    session.ResetForConnection();
    session.ConnectionMade();
    for (qsizetype at = 0, step = cut; at < server.size() && !host.closed; at += step, step = step % 16 + cut % 5 + 1)
        session.ProcessReceivedText(server.mid(at, step));
    return 0;
}
