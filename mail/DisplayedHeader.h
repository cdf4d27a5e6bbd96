#pragma once
// Header values as people read them. A record keeps every value exactly as
// the server sent it (keys, OLDMESSAGES.ID and the deletion queue compare
// those); every text Korvel shows, speaks or writes for the user is made by
// these functions instead:
// - encoded words (=?charset?B?...?= and =?charset?Q?...?=, with or without
//   a language after "*") are decoded in any charset Qt's converters know;
//   adjacent encoded words are joined without the blank between them, so a
//   character split across two words comes out whole; a word that is broken
//   or names an unknown charset stays as received;
// - text outside encoded words that arrived as raw 8-bit and was not valid
//   UTF-8 (the session then reads its bytes as Latin-1) is read as
//   Windows-1252, as mail programs do;
// - the result is plain text: control characters are removed (tabs and line
//   breaks become a blank) and so are the bidirectional format characters
//   (IsBidiFormatCharacter), which would otherwise reorder the text shown
//   around a subject; surrounding blanks go.
// Each function works in time linear in the length of the value.

#include <QString>

namespace korvel {

// A charset name longer than this is not a charset (the longest registered
// name has 45 characters); a word naming one stays as received.
inline constexpr qsizetype kMaxCharsetNameLength = 64;

// The characters that only steer the order of bidirectional text: the
// marks U+061C (ALM), U+200E (LRM) and U+200F (RLM), the embeddings and
// overrides U+202A-U+202E and the isolates U+2066-U+2069.
bool IsBidiFormatCharacter(char16_t u);

// A Subject (or any unstructured value) for display and speech.
QString DisplayedSubject(const QString& subject);

// The sender as a person reads it, from a From value: each mailbox's display
// name with its quotes removed and "\"" unescaped, or its address without
// angle brackets when it has no name; comments in parentheses stay as text.
// Several mailboxes are joined with ", ".
QString DisplayedSender(const QString& from);

// A From, To or Cc value in full for display: each mailbox as
// name <address>, or the bare address when it has no name, joined with ", ".
QString DisplayedAddresses(const QString& value);

} // namespace korvel
