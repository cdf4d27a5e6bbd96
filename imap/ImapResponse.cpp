/*
 * Turns the lines and literals of one raw response into a TImapResponse, or into nothing when they
 * cannot be read. ParseImapResponse takes the tag and, for a status, the code and text from the
 * first line; for data it hands the place after the name to a Tokens cursor, which walks across
 * the lines and takes literals[i] as the value that ends lines[i]. The cursor refers to the raw
 * response without copying it, so the response must outlive it. Codes stay as raw bytes and are
 * split into name and arguments when asked for.
 */
#include "imap/ImapResponse.h"

#include "base/ServerText.h"

namespace korvel {

namespace {

// A cursor over a response's lines and the literals between them.
class Tokens {
public:
    explicit Tokens(const TImapRawResponse& raw, qsizetype start)
        : raw_(raw)
        , pos_(start)
    {
    }

    // Values up to the end of the response (or of the list, inside one).
    bool ReadValues(QList<TImapValue>& values, int depth)
    {
        // The top level is depth 0 and each "(" goes one deeper, so 16 nested lists are read and
        // the 17th fails. This also bounds the recursion on the stack.
        if (depth > kMaxImapListDepth)
            return false;
        for (;;) {
            SkipBlanks();
            if (AtLineEnd()) {
                if (line_ + 1 < raw_.lines.size())
                    return false; // a literal marker was not where it ends the line
                // The response may end at the top level only; inside a list, its ")" is still
                // missing.
                return depth == 0;
            }
            const char c = Line().at(pos_);
            if (c == ')') {
                ++pos_;
                if (depth == 0)
                    continue; // a stray ")" is skipped
                return true;
            }
            TImapValue value;
            if (c == '(') {
                ++pos_;
                value.kind = TImapValue::List;
                if (!ReadValues(value.items, depth + 1))
                    return false;
            } else if (c == '"') {
                value.kind = TImapValue::String;
                if (!ReadQuoted(value.text))
                    return false;
            } else if (IsLiteralMarker()) {
                value.kind = TImapValue::String;
                // The literal with the index of the line it ends; reading goes on at the start of
                // the next line. ParseImapResponse has checked that there is one literal fewer
                // than lines.
                value.text = raw_.literals.at(line_);
                ++line_;
                pos_ = 0;
            } else {
                // The character here is no blank, parenthesis or quote, so the atom takes at least
                // one and the loop moves on.
                value.text = ReadAtom();
            }
            // A list counts as one value besides its items, and the count is shared by every
            // depth, so nesting does not get round the limit.
            if (++count_ > kMaxImapValues)
                return false;
            values.append(std::move(value));
        }
    }

private:
    const QByteArray& Line() const { return raw_.lines.at(line_); }
    bool AtLineEnd() const { return pos_ >= Line().size(); }
    void SkipBlanks()
    {
        while (!AtLineEnd() && Line().at(pos_) == ' ')
            ++pos_;
    }

    // "{n}" (or "{n+}", "~{n}") ending a line that a literal follows.
    bool IsLiteralMarker() const
    {
        // No literal follows the last line, so a "}" at its end is plain text.
        if (line_ + 1 >= raw_.lines.size() || !Line().endsWith('}'))
            return false;
        const qsizetype open = Line().lastIndexOf('{');
        return open >= 0 && (open == pos_ || (open == pos_ + 1 && Line().at(pos_) == '~'));
    }

    bool ReadQuoted(QByteArray& text)
    {
        ++pos_;
        while (!AtLineEnd()) {
            char c = Line().at(pos_++);
            if (c == '"')
                return true;
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the string.
            if (c == '\\' && !AtLineEnd())
                c = Line().at(pos_++);
            text.append(c);
        }
        // A quoted string may not run on into the next line.
        return false;
    }

    // An atom runs to a blank, a parenthesis or the line's end; a "[" takes
    // everything to its "]" (a section's field list has blanks and
    // parentheses in it).
    QByteArray ReadAtom()
    {
        const qsizetype start = pos_;
        int brackets = 0;
        while (!AtLineEnd()) {
            const char c = Line().at(pos_);
            if (c == '[')
                ++brackets;
            else if (c == ']' && brackets > 0)
                --brackets;
            else if (brackets == 0 && (c == ' ' || c == '(' || c == ')'))
                break;
            ++pos_;
        }
        return Line().mid(start, pos_ - start);
    }

    const TImapRawResponse& raw_;
    qsizetype line_ = 0;
    qsizetype pos_;
    qsizetype count_ = 0; // values read so far, at every depth
};

bool IsStatusName(const QByteArray& word)
{
    return word == "OK" || word == "NO" || word == "BAD" || word == "BYE" || word == "PREAUTH";
}

// The word at pos (to the next blank), pos moved past it and one blank.
QByteArray NextWord(const QByteArray& line, qsizetype& pos)
{
    // In "* 12 FETCH" the calls give "*", "12" and "FETCH" with pos at 2, 5 and the end. Two
    // blanks in a row give an empty word.
    const qsizetype end = line.indexOf(' ', pos);
    const qsizetype stop = end < 0 ? line.size() : end;
    QByteArray word = line.mid(pos, stop - pos);
    pos = end < 0 ? line.size() : end + 1;
    return word;
}

// resp-text: an optional "[code]" and the text after it.
void ReadResponseText(const QByteArray& line, qsizetype pos, TImapResponse& response)
{
    QByteArray rest = line.mid(pos);
    if (rest.startsWith('[')) {
        // "[UIDVALIDITY 7] ok" gives the code "UIDVALIDITY 7"; without a "]" the bracket stays
        // part of the text.
        const qsizetype close = rest.indexOf(']');
        if (close > 0) {
            response.code = rest.mid(1, close - 1);
            rest = rest.mid(close + 1);
        }
    }
    response.text = TrimBlanksAndControls(LineText(rest));
}

} // namespace

std::optional<quint32> TImapValue::Number() const
{
    // The largest value, 4294967295, has ten digits, so longer text is refused at once and the sum
    // below cannot overflow its 64 bits.
    if (kind != Atom || text.isEmpty() || text.size() > 10)
        return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + quint64(c - '0');
    }
    if (value > 0xffffffffu)
        return std::nullopt;
    return quint32(value);
}

QByteArray TImapResponse::CodeName() const
{
    const qsizetype blank = code.indexOf(' ');
    return (blank < 0 ? code : code.left(blank)).toUpper();
}

QByteArray TImapResponse::CodeArguments() const
{
    const qsizetype blank = code.indexOf(' ');
    return blank < 0 ? QByteArray() : code.mid(blank + 1);
}

QString TImapResponse::ShownText() const
{
    QString shown = QString::fromLatin1(status);
    if (!code.isEmpty())
        shown += QStringLiteral(" [") + LineText(code) + u']';
    if (!text.isEmpty())
        shown += u' ' + text;
    return shown;
}

std::optional<TImapResponse> ParseImapResponse(const TImapRawResponse& raw)
{
    // Every line but the last ends with a literal's marker; Tokens indexes the literals by line
    // and relies on this.
    if (raw.lines.isEmpty() || raw.literals.size() != raw.lines.size() - 1)
        return std::nullopt;
    const QByteArray& first = raw.lines.first();
    qsizetype pos = 0;
    TImapResponse response;
    const QByteArray tag = NextWord(first, pos);
    if (tag.isEmpty())
        return std::nullopt;
    if (tag == "+") {
        response.kind = TImapResponse::Continuation;
        response.text = TrimBlanksAndControls(LineText(first.mid(pos)));
        return response;
    }
    response.kind = tag == "*" ? TImapResponse::Untagged : TImapResponse::Tagged;
    if (response.kind == TImapResponse::Tagged)
        response.tag = tag;
    QByteArray word = NextWord(first, pos).toUpper();
    if (IsStatusName(word)) {
        response.status = word;
        // A status is read from the first line alone; lines after a literal are not looked at.
        ReadResponseText(first, pos, response);
        return response;
    }
    if (response.kind == TImapResponse::Tagged)
        return std::nullopt; // a tagged response is a status
    TImapValue number;
    number.text = word;
    // "* 12 FETCH" has its number before the name, so the next word is the name. In "* SEARCH 1 2"
    // the first word is no number and stays the name.
    if ((response.number = number.Number()))
        word = NextWord(first, pos).toUpper();
    if (word.isEmpty())
        return std::nullopt;
    response.name = word;
    Tokens tokens(raw, pos);
    if (!tokens.ReadValues(response.values, 0))
        return std::nullopt;
    return response;
}

} // namespace korvel
