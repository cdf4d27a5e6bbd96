#pragma once
// The comparison key of a message, made from its Message-Id value as
// received. OLDMESSAGES.ID holds keys made by this rule, so the rule is
// fixed: a stored key goes on naming its message in every build.

#include "mail/MailInfo.h"

#include <QString>
#include <QStringView>

namespace korvel {

// The text from the first "<" to the first ">" when both exist in that
// order (empty when only blanks and control characters lie between them);
// otherwise the value without its first 11 characters and its last one
// (empty for 12 characters or fewer), less any half of a character that cut
// leaves at either end. Either way trimmed of surrounding blanks and control
// characters, and made storable (below).
QString MessageIdKey(const QString& messageId);

// The key with every NUL, CR and LF inside it replaced by U+FFFD. A key is
// one line of OLDMESSAGES.ID, whose reader stops at a NUL and splits at CR
// and LF: only a key without them reads back as it was written. (Keys held
// none of them before, so no stored key changes.)
QString StorableKey(const QString& key);

// Keys compare ASCII case-insensitively: a-z equal A-Z, every other
// character only itself.
bool EqualIgnoringAsciiCase(QStringView a, QStringView b);
inline bool EqualIgnoringAsciiCase(const QString& a, const QString& b)
{
    return EqualIgnoringAsciiCase(QStringView(a), QStringView(b));
}

// The key with A-Z turned into a-z and nothing else changed: two keys are
// the same exactly when their folded forms are equal, so folded keys can go
// in a hash set.
QString FoldedKey(const QString& key);

// qHash(FoldedKey(key), seed), made without a copy of the key on the heap.
size_t FoldedKeyHash(QStringView key, size_t seed);

// FoldedKey(MessageIdKey(messageId)).
QString FoldedMessageIdKey(const QString& messageId);

// The key a message is known by among the messages already seen: its
// ServerKey where the server gave it one (IMAP), else the MessageIdKey of
// its Message-Id, unchanged. A message whose Message-Id
// gives no key (none at all, 12 characters or fewer, only blanks, "<>")
// gets a key of its own instead, made from its Date, From, To, Cc, Subject
// and that Message-Id, so that one keyless message seen does not hide every
// later one. No message's key is empty.
// That key starts with a blank, which no MessageIdKey does (they are
// trimmed), so it never equals the key of a message that has an id; it is
// one line of plain ASCII, as OLDMESSAGES.ID stores it.
QString MessageKey(const TMailInfo& message);

// The Message-Id gives an empty MessageIdKey: it names no message, and its
// message is known by its keyless key.
bool GivesNoKey(const QString& messageId);

// FoldedKey(MessageKey(message)).
QString FoldedMessageKey(const TMailInfo& message);

} // namespace korvel
