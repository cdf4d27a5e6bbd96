/*
 * Turns the capability names of a server's answer into flags and a bounded list of SASL
 * mechanisms, starting from an empty record each time so that old and new answers never mix.
 */
#include "imap/ImapCapabilities.h"

namespace korvel {

namespace {

// Unknown names are ignored. "auth=plain" becomes AUTH=PLAIN and is kept as PLAIN, the text from
// index 5; a bare AUTH= or a mechanism past the 64th is dropped.
void AddCapability(TImapCapabilities& capabilities, const QByteArray& name)
{
    const QByteArray upper = name.toUpper();
    if (upper == "STARTTLS")
        capabilities.StartTls = true;
    else if (upper == "LOGINDISABLED")
        capabilities.LoginDisabled = true;
    else if (upper == "SASL-IR")
        capabilities.SaslIr = true;
    else if (upper == "UIDPLUS")
        capabilities.UidPlus = true;
    else if (upper == "ESEARCH")
        capabilities.Esearch = true;
    else if (upper == "IDLE")
        capabilities.Idle = true;
    else if (upper == "MOVE")
        capabilities.Move = true;
    else if (upper == "SPECIAL-USE")
        capabilities.SpecialUse = true;
    else if (upper.startsWith("AUTH=") && upper.size() > 5 && upper.size() - 5 <= TImapCapabilities::kMaxSaslNameChars
             && capabilities.SaslMechanisms.size() < TImapCapabilities::kMaxSaslMechanisms)
        capabilities.SaslMechanisms.append(QString::fromLatin1(upper.mid(5)));
}

} // namespace

TImapCapabilities TImapCapabilities::FromValues(const QList<TImapValue>& values)
{
    TImapCapabilities capabilities;
    // Set even when the list turns out empty, so that "offers nothing" differs from "not heard
    // yet".
    capabilities.Known = true;
    for (const TImapValue& value : values) {
        if (value.kind == TImapValue::Atom)
            AddCapability(capabilities, value.text);
    }
    return capabilities;
}

TImapCapabilities TImapCapabilities::FromCodeArguments(const QByteArray& words)
{
    TImapCapabilities capabilities;
    capabilities.Known = true;
    for (const QByteArray& word : words.split(' ')) {
        // Two spaces in a row, or no arguments at all, give empty words.
        if (!word.isEmpty())
            AddCapability(capabilities, word);
    }
    return capabilities;
}

} // namespace korvel
