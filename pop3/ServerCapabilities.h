#pragma once
// What a POP3 server says it offers in its reply to CAPA, and the response
// codes at the start of a "-" reply that tell a refusal from a wrong login.
// A server that answers CAPA with "-", or never lists a capability, gets
// the plain session: every field keeps its default.

#include <QString>
#include <QStringList>

namespace korvel {

struct TServerCapabilities {
    // A server's capability list is a dozen lines; past this many it is a
    // server that never ends its reply, and the check ends as interrupted.
    static constexpr int kMaxLines = 1000;
    // LOGIN-DELAY in real use is a minute to a quarter of an hour; a larger
    // value is held at a day, so a server cannot stop checking for good.
    static constexpr int kMaxLoginDelaySeconds = 24 * 60 * 60;

    bool Pipelining = false;
    bool Utf8 = false;
    // The server can make a clear-text connection secure (STLS).
    bool Stls = false;
    // Seconds that must pass between two logins; 0 when the server sets none.
    int LoginDelaySeconds = 0;
    // The SASL mechanisms AUTH takes, upper-cased as listed; a server lists a
    // handful, more than kMaxSaslMechanisms are not kept, nor a name longer
    // than a SASL name can be (RFC 4422: 20 characters).
    static constexpr int kMaxSaslMechanisms = 64;
    static constexpr qsizetype kMaxSaslNameChars = 20;
    QStringList SaslMechanisms;

    bool OffersSasl(const QString& mechanism) const { return SaslMechanisms.contains(mechanism); }

    // Takes one line of the capability list (the lines between the status
    // line and "."), case-insensitively as capability names are.
    void AddLine(const QString& line);
};

// True when a "-" reply carries a response code saying the login was
// refused for a reason other than the user's name or password: the server
// is busy with the mailbox ([IN-USE]), logins come too often
// ([LOGIN-DELAY]), or the server has a fault ([SYS/TEMP], [SYS/PERM]).
// [AUTH] and a reply without a code are a wrong login.
bool RefusedForAnotherReason(const QString& line);

// True when a "-" reply carries the response code [AUTH]: the server
// refuses this way of logging in (a clear-text login on a connection that
// is not secure, for one), which its own text explains better than ours.
bool RefusedAuthentication(const QString& line);

} // namespace korvel
