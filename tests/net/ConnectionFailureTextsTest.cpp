// The words after "Socket Not Connected :" and "Error: Cannot Connect to the
// Mail Server:": the server by host and port, and why, as the user can act on it.

#include "net/ConnectionFailureTexts.h"
#include "net/WinsockErrors.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ConnectionFailureTexts, NameTheServerAndSayWhy)
{
    const QString host = QStringLiteral("mail.example.org");
    const struct {
        int32_t code;
        const char* notConnected;
    } rows[] = {
        {WSAHOST_NOT_FOUND,
         " mail.example.org port 995: no host of that name is known (is the server's name right?). "
         "Error No. 11001 (Name or service not known)"},
        {WSATRY_AGAIN,
         " mail.example.org port 995: the name could not be looked up (is this computer connected to a network?). "
         "Error No. 11002 (Temporary failure in name resolution)"},
        {WSANO_RECOVERY,
         " mail.example.org port 995: the name server could not look the name up. "
         "Error No. 11003 (Non-recoverable failure in name resolution)"},
        {WSANO_DATA,
         " mail.example.org port 995: the name has no IPv4 address. "
         "Error No. 11004 (No address associated with hostname)"},
        // Not a lookup: the system's text alone.
        {10051, " mail.example.org port 995: Error No. 10051 (Network is unreachable)"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NotConnectedDetail(host, 995, row.code), QString::fromUtf8(row.notConnected)) << row.code;

    // A failed connect keeps the system's text first, a fixed sentence
    // without the tabs that end it.
    EXPECT_EQ(CannotConnectDetail(host, 110, WSAECONNREFUSED),
              QStringLiteral("Error No. 10061 (Connection refused) at mail.example.org port 110"));
    EXPECT_EQ(CannotConnectDetail(host, 110, WSAECONNRESET),
              QStringLiteral("The virtual circuit was reset by the remote side. at mail.example.org port 110"));
}

} // namespace
} // namespace korvel
