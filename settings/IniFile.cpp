#include "settings/IniFile.h"

#include "base/SafeFileWrite.h"
#include "base/Util.h"
#include "base/Scrambler.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSet>

#include <limits>
#include <optional>
#include <utility>

namespace korvel {

namespace {

// The file as its lines, each kept byte for byte (a CR of a CR LF file
// included), so a write changes only the one line it means to.
struct IniLines {
    QList<QByteArray> lines;
    bool crlf = false;
};

// Where a section's lines lie: its header at `header`, its body up to `end`.
struct SectionRange {
    qsizetype header = -1;
    qsizetype end = -1;
};

QString lineText(const QByteArray& line)
{
    QByteArray text = line;
    if (text.endsWith('\r'))
        text.chop(1);
    return QString::fromUtf8(text);
}

std::optional<QString> sectionName(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(u'['))
        return std::nullopt;
    const qsizetype close = trimmed.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return trimmed.mid(1, close - 1).trimmed();
}

struct KeyValue {
    QString key;
    QString value;
};

std::optional<KeyValue> keyValue(const QString& text)
{
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    return KeyValue{text.left(equals).trimmed(), text.mid(equals + 1).trimmed()};
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

IniLines splitLines(const QByteArray& content)
{
    IniLines ini;
    if (content.isEmpty())
        return ini;
    ini.lines = content.split('\n');
    if (content.endsWith('\n'))
        ini.lines.removeLast();
    ini.crlf = !ini.lines.isEmpty() && ini.lines.first().endsWith('\r');
    return ini;
}

QByteArray joinLines(const IniLines& ini)
{
    QByteArray content;
    for (const QByteArray& line : ini.lines) {
        content += line;
        content += '\n';
    }
    return content;
}

// Every section of that name, in file order. A name written twice (a file
// edited by hand) is one section: a read finds a key under either header,
// the first in the file winning.
QList<SectionRange> findSections(const IniLines& ini, const QString& section)
{
    QList<SectionRange> ranges;
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
        const std::optional<QString> name = sectionName(lineText(ini.lines[i]));
        if (!name)
            continue;
        if (!ranges.isEmpty() && ranges.last().end < 0)
            ranges.last().end = i;
        if (sameName(*name, section))
            ranges.append(SectionRange {i, -1});
    }
    if (!ranges.isEmpty() && ranges.last().end < 0)
        ranges.last().end = ini.lines.size();
    return ranges;
}

// The lines of the key in those sections, in file order.
QList<qsizetype> findKeys(const IniLines& ini, const QList<SectionRange>& ranges, const QString& key)
{
    QList<qsizetype> found;
    for (const SectionRange& range : ranges) {
        for (qsizetype i = range.header + 1; i < range.end; ++i) {
            const std::optional<KeyValue> entry = keyValue(lineText(ini.lines[i]));
            if (entry && sameName(entry->key, key))
                found.append(i);
        }
    }
    return found;
}

// Nullopt when the file exists but cannot be read: writing over it then
// would lose every other line.
std::optional<QByteArray> readContent(const QString& path)
{
    QFile file(path);
    if (!file.exists())
        return QByteArray();
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Decimal, "$1F", "0x1F" or "0X1F", with an optional sign; blanks are
// already trimmed. Hexadecimal covers all 32 bits ("$FFFFFFFF" is -1), as
// the profile readers take it; a decimal number must fit an int.
std::optional<int> parseInteger(QStringView text)
{
    bool negative = false;
    if (text.startsWith(u'-') || text.startsWith(u'+')) {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int base = 10;
    if (text.startsWith(u'$')) {
        base = 16;
        text = text.mid(1);
    } else if (text.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        text = text.mid(2);
    }
    if (text.isEmpty())
        return std::nullopt;
    quint64 magnitude = 0;
    for (const QChar c : text) {
        const bool digit = base == 16 ? IsHexDigit(c) : (c >= u'0' && c <= u'9');
        if (!digit)
            return std::nullopt;
        magnitude = magnitude * base + HexDigitValue(c);
        if (magnitude > 0xFFFFFFFFu)
            return std::nullopt;
    }
    if (base == 16) {
        const quint32 bits = negative ? 0u - quint32(magnitude) : quint32(magnitude);
        return static_cast<int>(bits);
    }
    const qint64 value = negative ? -qint64(magnitude) : qint64(magnitude);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(value);
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::ReadString(const QString& section, const QString& key, const QString& defaultValue) const
{
    const std::optional<QByteArray> content = readContent(path_);
    if (!content)
        return defaultValue;
    const IniLines ini = splitLines(*content);
    const QList<qsizetype> lines = findKeys(ini, findSections(ini, section), key);
    if (lines.isEmpty())
        return defaultValue;
    return keyValue(lineText(ini.lines[lines.first()]))->value.left(IniFile::kMaxValueLength);
}

int IniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const
{
    return parseInteger(ReadString(section, key, QString())).value_or(defaultValue);
}

bool IniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const
{
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool IniFile::WriteString(const QString& section, const QString& rawKey, const QString& value)
{
    // A line break would end the line early and start another key or a
    // section: key and value keep their first line only, whoever calls.
    const QString key = FirstLine(rawKey);
    const std::optional<QByteArray> content = readContent(path_);
    if (!content)
        return false;
    IniLines ini = splitLines(*content);
    const QByteArray eol = ini.crlf ? QByteArray("\r") : QByteArray();
    const QByteArray entry = (key + u'=' + FirstLine(value)).toUtf8() + eol;

    const QList<SectionRange> ranges = findSections(ini, section);
    if (ranges.isEmpty()) {
        ini.lines.append(u'[' + section.toUtf8() + ']' + eol);
        ini.lines.append(entry);
    } else if (const QList<qsizetype> lines = findKeys(ini, ranges, key); !lines.isEmpty()) {
        // Where a read finds it. A later copy stays: no read reaches it,
        // and a delete takes every copy.
        ini.lines[lines.first()] = entry;
    } else {
        // After the section's last non-blank line, so blank lines that part
        // it from the next section stay where they are.
        const SectionRange& range = ranges.first();
        qsizetype insertAt = range.end;
        while (insertAt > range.header + 1 && lineText(ini.lines[insertAt - 1]).trimmed().isEmpty())
            --insertAt;
        ini.lines.insert(insertAt, entry);
    }
    return ReplaceFileSafely(path_, joinLines(ini), FileAccess::OwnerOnly);
}

bool IniFile::DeleteKey(const QString& section, const QString& key)
{
    const std::optional<QByteArray> content = readContent(path_);
    if (!content)
        return false;
    IniLines ini = splitLines(*content);
    const QList<qsizetype> lines = findKeys(ini, findSections(ini, section), key);
    // A key that is not there leaves the file as it is, not even rewritten.
    if (lines.isEmpty())
        return true;
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        ini.lines.removeAt(*line);
    return ReplaceFileSafely(path_, joinLines(ini), FileAccess::OwnerOnly);
}

QStringList IniFile::SectionNames() const
{
    QStringList names;
    const std::optional<QByteArray> content = readContent(path_);
    if (!content)
        return names;
    const IniLines ini = splitLines(*content);
    QSet<QString> listed; // case-folded, as sameName compares
    for (const QByteArray& line : ini.lines) {
        const std::optional<QString> name = sectionName(lineText(line));
        if (name && !listed.contains(name->toCaseFolded())) {
            listed.insert(name->toCaseFolded());
            names.append(*name);
        }
    }
    return names;
}

bool IniFile::DeleteSection(const QString& section)
{
    const std::optional<QByteArray> content = readContent(path_);
    if (!content)
        return false;
    IniLines ini = splitLines(*content);
    const QList<SectionRange> ranges = findSections(ini, section);
    if (ranges.isEmpty())
        return true;
    for (auto range = ranges.crbegin(); range != ranges.crend(); ++range)
        ini.lines.remove(range->header, range->end - range->header);
    return ReplaceFileSafely(path_, joinLines(ini), FileAccess::OwnerOnly);
}

bool IniFile::WriteInteger(const QString& section, const QString& key, int value)
{
    return WriteString(section, key, QString::number(value));
}

bool IniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString UnableToWriteText(const QString& path)
{
    return QStringLiteral("Unable to write to %1").arg(QFileInfo(path).absoluteFilePath());
}

SettingsWriteSequence::SettingsWriteSequence(IniFile& file, QString section)
    : file_(file)
    , section_(std::move(section))
{
}

template <typename Write> SettingsWriteSequence& SettingsWriteSequence::step(Write write)
{
    if (!succeeded_)
        return *this;
    succeeded_ = write();
    return *this;
}

Outcome SettingsWriteSequence::Result() const
{
    return succeeded_ ? Outcome() : Outcome::Failure(UnableToWriteText(file_.Path()));
}

SettingsWriteSequence& SettingsWriteSequence::String(const QString& key, const QString& value)
{
    return step([&] { return file_.WriteString(section_, key, value); });
}

SettingsWriteSequence& SettingsWriteSequence::Delete(const QString& key)
{
    return step([&] { return file_.DeleteKey(section_, key); });
}

SettingsWriteSequence& SettingsWriteSequence::Integer(const QString& key, int value)
{
    return step([&] { return file_.WriteInteger(section_, key, value); });
}

SettingsWriteSequence& SettingsWriteSequence::Bool(const QString& key, bool value)
{
    return step([&] { return file_.WriteBool(section_, key, value); });
}

} // namespace korvel
