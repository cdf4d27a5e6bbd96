#pragma once
// One IMAP server response, read whole (its lines and the literals between
// them, ImapResponseReader), and what it says: a tagged status, an untagged
// status or data, or a continuation request.
//
//     K3 OK [CAPABILITY IMAP4rev1 UIDPLUS] Logged in
//     * 12 FETCH (UID 40 BODY[HEADER.FIELDS (FROM)] {22}
//     <22 octets>)
//     + ready

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace korvel {

// A response as it came: lines[i] ended with a literal's "{n}" and
// literals[i] is that literal; the last line ends the response.
struct TImapRawResponse {
    QList<QByteArray> lines;
    QList<QByteArray> literals;
};

// A value of a response's data: an atom (NIL, numbers and section names
// such as BODY[HEADER.FIELDS (FROM)] included), a string (quoted or a
// literal) or a parenthesised list.
struct TImapValue {
    enum Kind { Atom, String, List };
    Kind kind = Atom;
    QByteArray text; // Atom and String
    QList<TImapValue> items; // List

    bool IsAtom(const char* name) const { return kind == Atom && text.compare(name, Qt::CaseInsensitive) == 0; }
    // The value as a 32-bit unsigned number (an atom of digits only).
    std::optional<quint32> Number() const;
};

struct TImapResponse {
    enum Kind { Tagged, Untagged, Continuation };
    Kind kind = Untagged;
    QByteArray tag; // of a tagged response
    // OK, NO, BAD, BYE or PREAUTH, upper-cased; empty for data.
    QByteArray status;
    // The response code of a status without its brackets ("UIDVALIDITY 7"),
    // and the text after it (the whole text of a continuation).
    QByteArray code;
    QString text;
    // Data: "* 5 EXISTS" is number 5, name EXISTS; "* SEARCH 1 2" is name
    // SEARCH with values 1 and 2. Names are upper-cased.
    std::optional<quint32> number;
    QByteArray name;
    QList<TImapValue> values;

    bool IsStatus(const char* which) const { return status == which; }
    // The response code's first word, upper-cased ("UIDVALIDITY").
    QByteArray CodeName() const;
    // The response code's words after the first.
    QByteArray CodeArguments() const;
    // The status and its text as the user is to read it ("NO [CODE] text").
    QString ShownText() const;
};

// Lists nest this deep at most in what Korvel asks for (FETCH of header
// fields is two deep); a server that nests deeper is not answering it.
inline constexpr int kMaxImapListDepth = 16;

// The values of one response, every list's items counted: the answer to
// UID SEARCH of ImapSession::kMaxMessageCount unseen messages fits. Each
// value costs tens of bytes however short its text, so a line of "1 1 1 ..."
// stops here rather than at a hundred megabytes.
inline constexpr qsizetype kMaxImapValues = 128 * 1024;

// Reads a raw response. Nothing when it is malformed: no tag, a literal
// marker that is not followed by its literal, lists nested past
// kMaxImapListDepth, a quoted string without its end, more than
// kMaxImapValues values.
std::optional<TImapResponse> ParseImapResponse(const TImapRawResponse& raw);

} // namespace korvel
