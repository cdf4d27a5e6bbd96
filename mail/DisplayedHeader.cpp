#include "mail/DisplayedHeader.h"

#include "base/Scrambler.h"

#include <QByteArray>
#include <QList>
#include <QStringDecoder>
#include <QStringList>

#include <optional>

namespace korvel {

namespace {

// "charset*language" of an encoded word: a scan for its end gives up after
// this many characters, so text full of "=?" costs no more than one pass.
constexpr qsizetype kMaxCharsetFieldLength = 2 * kMaxCharsetNameLength;

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }

// Encoded words are printable ASCII without blanks; "?" separates their
// parts.
bool IsEncodedWordChar(QChar c) { return c.unicode() > u' ' && c.unicode() < 0x7f && c != u'?'; }

// A name the converters are asked about holds only these: converter names
// can carry options after a comma, and nothing else belongs in a name.
bool IsCharsetName(QStringView name)
{
    if (name.isEmpty() || name.size() > kMaxCharsetNameLength)
        return false;
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        const bool letterOrDigit = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9');
        if (!letterOrDigit && u != u'-' && u != u'_' && u != u'.' && u != u':' && u != u'+')
            return false;
    }
    return true;
}

// Where the parts of the encoded word that starts at "=?" lie.
struct WordSpan {
    QStringView charset; // language suffix removed
    char16_t encoding = 0; // 'B' or 'Q'
    QStringView encoded;
    qsizetype end = 0; // just past "?="
};

std::optional<WordSpan> EncodedWordAt(QStringView text, qsizetype at)
{
    if (at + 1 >= text.size() || text[at] != u'=' || text[at + 1] != u'?')
        return std::nullopt;
    const qsizetype fieldStart = at + 2;
    qsizetype i = fieldStart;
    while (i < text.size() && IsEncodedWordChar(text[i]) && i - fieldStart <= kMaxCharsetFieldLength)
        ++i;
    if (i == fieldStart || i + 2 >= text.size() || text[i] != u'?' || text[i + 2] != u'?')
        return std::nullopt;
    const char16_t encoding = text[i + 1].toUpper().unicode();
    if (encoding != u'B' && encoding != u'Q')
        return std::nullopt;
    const qsizetype encodedStart = i + 3;
    qsizetype j = encodedStart;
    while (j < text.size() && IsEncodedWordChar(text[j]))
        ++j;
    if (j + 1 >= text.size() || text[j] != u'?' || text[j + 1] != u'=')
        return std::nullopt;
    const QStringView field = text.sliced(fieldStart, i - fieldStart);
    const qsizetype star = field.indexOf(u'*'); // a language follows the star
    return WordSpan {star < 0 ? field : field.left(star), encoding, text.sliced(encodedStart, j - encodedStart), j + 2};
}

// A hex digit's value, or -1 for any other character.
int HexValue(QChar c) { return IsHexDigit(c) ? HexDigitValue(c) : -1; }

std::optional<QByteArray> FromQEncoding(QStringView encoded)
{
    QByteArray bytes;
    bytes.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const QChar c = encoded[i];
        if (c == u'_') {
            bytes += ' ';
        } else if (c == u'=') {
            const int high = i + 1 < encoded.size() ? HexValue(encoded[i + 1]) : -1;
            const int low = i + 2 < encoded.size() ? HexValue(encoded[i + 2]) : -1;
            if (high < 0 || low < 0)
                return std::nullopt;
            bytes += char(high * 16 + low);
            i += 2;
        } else {
            bytes += char(c.unicode()); // printable ASCII, checked by the span
        }
    }
    return bytes;
}

std::optional<QByteArray> FromBEncoding(QStringView encoded)
{
    auto result = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (result.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return std::nullopt;
    return std::move(result.decoded);
}

// Bytes in a charset to text; nullopt for an unknown charset or bytes that
// are not valid in it.
std::optional<QString> FromCharset(QStringView charset, const QByteArray& bytes)
{
    QStringDecoder decoder(charset.toLatin1().constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        return std::nullopt;
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Windows-1252's characters for the bytes 0x80-0x9F; zero where it has none.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Text outside encoded words. A line that was not valid UTF-8 reached us
// as Latin-1, which agrees with Windows-1252 except on 0x80-0x9F: those
// become Windows-1252's characters (the ones it lacks stay controls and are
// removed with the others).
QString RawText(QStringView text)
{
    QString result = text.toString();
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        if (u >= 0x80 && u <= 0x9f && kWindows1252High[u - 0x80] != 0)
            c = QChar(kWindows1252High[u - 0x80]);
    }
    return result;
}

// One stretch of encoded words with only blanks (or nothing) between them.
struct RunWord {
    QStringView asReceived;
    QStringView gapBefore;
    std::optional<WordSpan> span;
    std::optional<QByteArray> bytes;
    std::optional<QString> decoded;
};

bool SameCharset(const RunWord& a, const RunWord& b)
{
    return a.bytes && b.bytes && a.span->charset.compare(b.span->charset, Qt::CaseInsensitive) == 0;
}

// Decodes the run: consecutive words of one charset are decoded as one
// byte string (a character may be split across them); when that fails,
// each word on its own. The blanks between two decoded words go.
void AppendRun(QString& out, QList<RunWord>& run)
{
    for (qsizetype first = 0; first < run.size();) {
        qsizetype end = first + 1;
        QByteArray bytes = run[first].bytes.value_or(QByteArray());
        while (end < run.size() && SameCharset(run[first], run[end]))
            bytes += *run[end++].bytes;
        if (run[first].bytes) {
            if (std::optional<QString> whole = FromCharset(run[first].span->charset, bytes)) {
                run[first].decoded = std::move(whole);
                for (qsizetype k = first + 1; k < end; ++k)
                    run[k].decoded = QString();
            } else {
                for (qsizetype k = first; k < end; ++k)
                    run[k].decoded = FromCharset(run[k].span->charset, *run[k].bytes);
            }
        }
        first = end;
    }
    for (qsizetype k = 0; k < run.size(); ++k) {
        if (k > 0 && !(run[k - 1].decoded && run[k].decoded))
            out += run[k].gapBefore;
        out += run[k].decoded ? *run[k].decoded : run[k].asReceived.toString();
    }
    run.clear();
}

bool IsAllBlank(QStringView text)
{
    for (const QChar c : text) {
        if (!IsBlank(c))
            return false;
    }
    return true;
}

// Encoded words decoded, the text between them read as raw text.
QString DecodedText(QStringView text)
{
    QString out;
    QList<RunWord> run;
    qsizetype plainStart = 0;
    for (qsizetype i = 0; i < text.size();) {
        const std::optional<WordSpan> span = text[i] == u'=' ? EncodedWordAt(text, i) : std::nullopt;
        if (!span) {
            ++i;
            continue;
        }
        const QStringView gap = text.sliced(plainStart, i - plainStart);
        if (!run.isEmpty() && !IsAllBlank(gap))
            AppendRun(out, run);
        if (run.isEmpty())
            out += RawText(gap);
        RunWord word {text.sliced(i, span->end - i), run.isEmpty() ? QStringView() : gap, span, std::nullopt, {}};
        if (IsCharsetName(span->charset))
            word.bytes = span->encoding == u'B' ? FromBEncoding(span->encoded) : FromQEncoding(span->encoded);
        run.append(word);
        i = span->end;
        plainStart = i;
    }
    AppendRun(out, run);
    out += RawText(text.sliced(plainStart));
    return out;
}

// Plain text for a cell, a sentence or a log line: no controls, no bidi
// format characters, blanks single, none at either end.
QString PlainText(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool blank = u == u' ' || (u >= u'\t' && u <= u'\r') || u == 0x2028 || u == 0x2029;
        if (blank) {
            if (!plain.isEmpty() && !plain.endsWith(u' '))
                plain += u' ';
        } else if (c.category() != QChar::Other_Control && !IsBidiFormatCharacter(u)) {
            plain += c;
        }
    }
    if (plain.endsWith(u' '))
        plain.chop(1);
    return plain;
}

// One mailbox of an address list: what stands outside the angle brackets
// (names, comments, or the bare address), decoded, and the address in them.
struct Mailbox {
    QString phrase;
    QString address;
    bool hasAddress = false;
};

// A quoted string or a comment starting at text[at]: its content with "\"
// escapes undone, and where it ends. Comments nest; either runs to the end
// of the value when it is not closed.
std::pair<QString, qsizetype> Delimited(QStringView text, qsizetype at)
{
    const bool comment = text[at] == u'(';
    QString content;
    int depth = 1;
    qsizetype i = at + 1;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\\' && i + 1 < text.size()) {
            content += text[++i];
            continue;
        }
        if (comment && c == u'(')
            ++depth;
        if (c == (comment ? u')' : u'"') && --depth == 0)
            return {content, i + 1};
        content += c;
    }
    return {content, i};
}

QList<Mailbox> Mailboxes(QStringView value)
{
    QList<Mailbox> boxes;
    Mailbox box;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i < value.size();) {
        const QChar c = value[i];
        if (c == u'=') {
            // An encoded word is one piece: a comma or quote in it is text.
            const std::optional<WordSpan> span = EncodedWordAt(value, i);
            i = span ? span->end : i + 1;
            continue;
        }
        if (c != u'"' && c != u'(' && c != u'<' && c != u',') {
            ++i;
            continue;
        }
        box.phrase += DecodedText(value.sliced(runStart, i - runStart));
        if (c == u'"' || c == u'(') {
            const auto [content, end] = Delimited(value, i);
            if (c == u'(')
                box.phrase += QStringLiteral("(") + DecodedText(content) + QStringLiteral(")");
            else
                box.phrase += DecodedText(content);
            i = end;
        } else if (c == u'<') {
            const qsizetype close = value.indexOf(u'>', i);
            const qsizetype end = close < 0 ? value.size() : close;
            box.address = RawText(value.sliced(i + 1, end - i - 1));
            box.hasAddress = true;
            i = close < 0 ? end : end + 1;
        } else {
            boxes.append(std::move(box));
            box = {};
            ++i;
        }
        runStart = i;
    }
    box.phrase += DecodedText(value.sliced(runStart));
    boxes.append(std::move(box));
    return boxes;
}

template <typename Shown> QString JoinedMailboxes(const QString& value, Shown shown)
{
    QStringList parts;
    for (const Mailbox& box : Mailboxes(value)) {
        const QString name = PlainText(box.phrase);
        const QString address = PlainText(box.address);
        const QString part = box.hasAddress ? shown(name, address) : name;
        if (!part.isEmpty())
            parts.append(part);
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace

bool IsBidiFormatCharacter(char16_t u)
{
    return u == 0x061c || u == 0x200e || u == 0x200f || (u >= 0x202a && u <= 0x202e) || (u >= 0x2066 && u <= 0x2069);
}

QString DisplayedSubject(const QString& subject) { return PlainText(DecodedText(subject)); }

QString DisplayedSender(const QString& from)
{
    return JoinedMailboxes(from,
                           [](const QString& name, const QString& address) { return name.isEmpty() ? address : name; });
}

QString DisplayedAddresses(const QString& value)
{
    return JoinedMailboxes(value, [](const QString& name, const QString& address) {
        return name.isEmpty() ? address : name + QStringLiteral(" <") + address + u'>';
    });
}

} // namespace korvel
