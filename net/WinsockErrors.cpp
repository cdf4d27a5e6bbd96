#include "WinsockErrors.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <netdb.h>

namespace korvel {

namespace {

struct ErrnoToWinsock {
    int errnoValue;
    int32_t code;
};

// Winsock numbers its socket errors 10000 + the BSD errno; Linux numbers
// the same conditions differently, so each one is named here.
constexpr ErrnoToWinsock kErrnoTable[] = {
    {EINTR, 10004},
    {EBADF, WSAENOTSOCK}, // a closed descriptor is "not a socket" to the caller
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, 10022},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEWOULDBLOCK}, // a non-blocking connect under way
    {EALREADY, 10037},
    {ENOTSOCK, WSAENOTSOCK},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, 10047},
    {EADDRINUSE, 10048},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, WSAECONNRESET},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {EPIPE, 10058}, // sending after the connection was shut down
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
};
static_assert(EAGAIN == EWOULDBLOCK, "EWOULDBLOCK needs a row of its own here");

struct CodeText {
    int32_t code;
    const char* text;
};

constexpr CodeText kTextTable[] = {
    {10004, "The (blocking) call was canceled using WSACancelBlockingCall."},
    {10013, "The requested address is a broadcast address, but the appropriate flag was not set."},
    {10014, "The buf argument is not in a valid part of the user address space."},
    {10022, "The socket has not been bound with bind."},
    {10035, "The socket is marked as nonblocking and the requested operation would block."},
    {10036, "A blocking Windows Sockets operation is in progress."},
    {10038, "The descriptor is not a socket."},
    {10040,
     "The socket is of type SOCK_DGRAM, and the datagram is larger than the maximum supported by the Windows "
     "Sockets implementation."},
    {10045, "MSG_OOB was specified, but the socket is not of type SOCK_STREAM."},
    {10050, "The Windows Sockets implementation has detected that the network subsystem has failed."},
    {10052, "The connection must be reset because the Windows Sockets implementation dropped it."},
    {10053, "The virtual circuit was aborted due to timeout or other failure."},
    {10054, "The virtual circuit was reset by the remote side.\t\t"},
    {10055, "The Windows Sockets implementation reports a buffer deadlock."},
    {10057, "The socket is not connected."},
    {10058,
     "The socket has been shutdown; it is not possible to send on a socket after shutdown has been invoked with "
     "how set to 1 or 2."},
    {10093, "A successful WSAStartup must occur before using this function."},
};

// Korvel's texts are English, so the system's words are asked for in the
// C locale, whatever language the desktop speaks.
locale_t CLocale()
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
    return c;
}

// The system's own words for the condition behind a Winsock number: the
// errno's text for a socket error, getaddrinfo's for a host lookup; empty
// when the number stands for no condition the system names.
QString SystemWords(int32_t code)
{
    const locale_t c = CLocale();
    if (c == locale_t(0) || code <= 0)
        return {};
    int lookupResult = 0;
    switch (code) {
    case WSAHOST_NOT_FOUND:
        lookupResult = EAI_NONAME;
        break;
    case WSATRY_AGAIN:
        lookupResult = EAI_AGAIN;
        break;
    case WSANO_RECOVERY:
        lookupResult = EAI_FAIL;
        break;
    case WSANO_DATA:
        lookupResult = EAI_NODATA;
        break;
    default:
        break;
    }
    if (lookupResult != 0) {
        const locale_t previous = uselocale(c);
        const QString words = QString::fromLocal8Bit(gai_strerror(lookupResult));
        uselocale(previous);
        return words;
    }
    int errnoValue = 0;
    for (const auto& row : kErrnoTable) {
        if (row.code == code) {
            errnoValue = row.errnoValue;
            break;
        }
    }
    // An errno with no Winsock counterpart came through as itself.
    if (errnoValue == 0 && code < 10000)
        errnoValue = code;
    if (errnoValue == 0)
        return {};
    return QString::fromLocal8Bit(strerror_l(errnoValue, c));
}

} // namespace

int32_t WinsockCodeFromErrno(int errnoValue)
{
    for (const auto& row : kErrnoTable) {
        if (row.errnoValue == errnoValue)
            return row.code;
    }
    return errnoValue;
}

int32_t WinsockCodeFromLookup(int lookupResult, int errnoValue)
{
    switch (lookupResult) {
    case EAI_NONAME:
        return WSAHOST_NOT_FOUND;
    case EAI_AGAIN:
        return WSATRY_AGAIN;
    case EAI_NODATA:
    case EAI_ADDRFAMILY:
        return WSANO_DATA; // the name exists but has no IPv4 address
    case EAI_MEMORY:
        return 10055;
    case EAI_SYSTEM:
        return WinsockCodeFromErrno(errnoValue);
    default:
        return WSANO_RECOVERY;
    }
}

QString WinsockErrorText(int32_t code)
{
    for (const auto& row : kTextTable) {
        if (row.code == code)
            return QString::fromLatin1(row.text);
    }
    const QString number = QStringLiteral("Error No. ") + QString::number(code);
    const QString words = SystemWords(code);
    return words.isEmpty() ? number : number + QStringLiteral(" (") + words + u')';
}

} // namespace korvel
