#pragma once
// Korvel reports socket failures with Winsock's error numbers, so the codes
// in the log and the sentences the user reads are the same on every
// platform. This unit turns the C library's errno and getaddrinfo results
// into those numbers and gives the sentence for a number.

#include <QString>

#include <cstdint>

namespace korvel {

// The Winsock numbers that Korvel's own code looks at.
inline constexpr int32_t WSAENOTSOCK = 10038;
inline constexpr int32_t WSAEWOULDBLOCK = 10035;
inline constexpr int32_t WSAEINPROGRESS = 10036;
inline constexpr int32_t WSAECONNABORTED = 10053;
inline constexpr int32_t WSAECONNRESET = 10054;
inline constexpr int32_t WSAENOTCONN = 10057;
inline constexpr int32_t WSAETIMEDOUT = 10060;
inline constexpr int32_t WSAECONNREFUSED = 10061;
inline constexpr int32_t WSAEHOSTUNREACH = 10065;
inline constexpr int32_t WSAHOST_NOT_FOUND = 11001;
inline constexpr int32_t WSATRY_AGAIN = 11002;
inline constexpr int32_t WSANO_RECOVERY = 11003;
inline constexpr int32_t WSANO_DATA = 11004;

// The Winsock number for an errno value; 0 stays 0, and a value with no
// Winsock counterpart is passed through unchanged.
int32_t WinsockCodeFromErrno(int errnoValue);

// The Winsock number for a failed getaddrinfo (its result and, for
// EAI_SYSTEM, the errno that came with it): 11001 to 11004 as the host
// lookup reports them.
int32_t WinsockCodeFromLookup(int lookupResult, int errnoValue);

// The fixed sentence for a Winsock number, or for a number that has none
// "Error No. " and the number in decimal, followed by the system's own
// words in brackets where it has some: "Error No. 10061 (Connection
// refused)".
QString WinsockErrorText(int32_t code);

} // namespace korvel
