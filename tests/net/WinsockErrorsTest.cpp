// The error numbers Korvel reports and the sentences the user reads.

#include "net/WinsockErrors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <netdb.h>

#include <clocale>

namespace korvel {
namespace {

// Checks three conversions against tables of input and expected result. WinsockCodeFromErrno and
// WinsockCodeFromLookup turn what the system reports into Winsock numbers, and WinsockErrorText
// turns such a number into the sentence shown to the user. The loops use EXPECT and print the
// row's input, so one wrong row is named and the remaining rows are still checked.
TEST(WinsockErrorText, GivesTheFixedSentenceOrTheNumber)
{
    // The texts are compared character by character, so the two tabs that end the sentence for
    // 10054 belong to the expected result. Codes without a sentence give "Error No. ", the number
    // and, where the system has words for the condition, those words in brackets.
    const struct {
        int32_t code;
        const char* text;
    } rows[] = {
        {10004, "The (blocking) call was canceled using WSACancelBlockingCall."},
        {10013, "The requested address is a broadcast address, but the appropriate flag was not set."},
        {10014, "The buf argument is not in a valid part of the user address space."},
        {10022, "The socket has not been bound with bind."},
        {10035, "The socket is marked as nonblocking and the requested operation would block."},
        {10036, "A blocking Windows Sockets operation is in progress."},
        {10038, "The descriptor is not a socket."},
        {10040,
         "The socket is of type SOCK_DGRAM, and the datagram is larger than the maximum supported by the "
         "Windows Sockets implementation."},
        {10045, "MSG_OOB was specified, but the socket is not of type SOCK_STREAM."},
        {10050, "The Windows Sockets implementation has detected that the network subsystem has failed."},
        {10052, "The connection must be reset because the Windows Sockets implementation dropped it."},
        {10053, "The virtual circuit was aborted due to timeout or other failure."},
        {10054, "The virtual circuit was reset by the remote side.\t\t"},
        {10055, "The Windows Sockets implementation reports a buffer deadlock."},
        {10057, "The socket is not connected."},
        {10058,
         "The socket has been shutdown; it is not possible to send on a socket after shutdown has been "
         "invoked with how set to 1 or 2."},
        {10093, "A successful WSAStartup must occur before using this function."},
        // Codes without a sentence, among them the usual connect failures:
        // the number and the system's words, in English whatever the
        // desktop's language.
        {10060, "Error No. 10060 (Connection timed out)"},
        {10061, "Error No. 10061 (Connection refused)"},
        {10065, "Error No. 10065 (No route to host)"},
        {10051, "Error No. 10051 (Network is unreachable)"},
        {11001, "Error No. 11001 (Name or service not known)"},
        {11002, "Error No. 11002 (Temporary failure in name resolution)"},
        {11004, "Error No. 11004 (No address associated with hostname)"},
        // An errno with no Winsock number came through as itself.
        {ENOENT, "Error No. 2 (No such file or directory)"},
        // Numbers that name no condition.
        {0, "Error No. 0"},
        {-1, "Error No. -1"},
        {10999, "Error No. 10999"},
    };
    // A desktop in another language (where installed) changes nothing.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    // If the locale is not installed, setlocale changes nothing and the rows are checked under the
    // locale already in force.
    for (const auto& row : rows)
        EXPECT_EQ(WinsockErrorText(row.code), QString::fromLatin1(row.text)) << row.code;
    // The locale belongs to the whole process, so it is put back for the tests that run after this
    // one.
    std::setlocale(LC_ALL, "C");
}

TEST(WinsockCodeFromErrno, NamesTheSameConditionAsWinsock)
{
    // Several errno values may share one code, so the way back is not unique. EINPROGRESS, which a
    // nonblocking connect under way gives here, becomes 10035 just as EWOULDBLOCK does, and a
    // closed descriptor (EBADF) counts as "not a socket" like ENOTSOCK. Zero stays zero, and a
    // value without a counterpart passes through unchanged.
    const struct {
        int errnoValue;
        int32_t code;
    } rows[] = {
        {0, 0},
        {ECONNREFUSED, 10061},
        {ETIMEDOUT, 10060},
        {EHOSTUNREACH, 10065},
        {ENETUNREACH, 10051},
        {EWOULDBLOCK, 10035},
        {EINPROGRESS, 10035},
        {ENOTSOCK, 10038},
        {EBADF, 10038},
        {ECONNRESET, 10054},
        {ECONNABORTED, 10053},
        {ENOTCONN, 10057},
        {EPIPE, 10058},
        {EINTR, 10004},
        {EIO, EIO}, // no Winsock counterpart
    };
    for (const auto& row : rows)
        EXPECT_EQ(WinsockCodeFromErrno(row.errnoValue), row.code) << row.errnoValue;
}

TEST(WinsockCodeFromLookup, GivesTheHostLookupCodes)
{
    const struct {
        int lookupResult;
        // Matters for EAI_SYSTEM, where the lookup leaves the real cause in errno: ENETUNREACH
        // then gives 10051, the same code as in the errno table above. The other rows pass 0 and
        // get their code from lookupResult.
        int errnoValue;
        int32_t code;
    } rows[] = {
        {EAI_NONAME, 0, 11001},
        {EAI_AGAIN, 0, 11002},
        {EAI_FAIL, 0, 11003},
        {EAI_NODATA, 0, 11004},
        {EAI_ADDRFAMILY, 0, 11004},
        {EAI_SYSTEM, ENETUNREACH, 10051},
    };
    // Two results may share a code, as EAI_NODATA and EAI_ADDRFAMILY both give 11004, so a failure
    // names the lookup result and not the code.
    for (const auto& row : rows)
        EXPECT_EQ(WinsockCodeFromLookup(row.lookupResult, row.errnoValue), row.code) << row.lookupResult;
}

} // namespace
} // namespace korvel
