#pragma once
// What an IMAP server says it offers (a CAPABILITY response or code), as
// far as Korvel uses it.

#include "imap/ImapResponse.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace korvel {

struct TImapCapabilities {
    // A server lists a few dozen capabilities; more than this many SASL
    // mechanisms are not kept, nor a name longer than a SASL name can be
    // (RFC 4422: 20 characters).
    static constexpr int kMaxSaslMechanisms = 64;
    static constexpr qsizetype kMaxSaslNameChars = 20;

    bool Known = false; // a list was heard on this connection
    bool StartTls = false;
    bool LoginDisabled = false;
    bool SaslIr = false; // RFC 4959: the initial response on the AUTHENTICATE line
    bool UidPlus = false; // RFC 4315: UID EXPUNGE
    bool Esearch = false; // RFC 4731: SEARCH RETURN
    bool Idle = false; // RFC 2177: the server tells of changes as they happen
    bool Move = false; // RFC 6851: UID MOVE
    bool SpecialUse = false; // RFC 6154: LIST marks the Trash folder \Trash
    QStringList SaslMechanisms; // AUTH=..., upper-cased

    bool OffersSasl(const QString& mechanism) const { return SaslMechanisms.contains(mechanism); }

    // The list from a CAPABILITY response's values or a [CAPABILITY ...]
    // code's words, replacing what was known.
    static TImapCapabilities FromValues(const QList<TImapValue>& values);
    static TImapCapabilities FromCodeArguments(const QByteArray& words);
};

} // namespace korvel
