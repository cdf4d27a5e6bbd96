#include "settings/IniFile.h"

#include "base/MessageBox.h"
#include "base/SafeFileWrite.h"
#include "base/Util.h"
#include "base/Scrambler.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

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

// The first section of that name, as the profile functions find it.
SectionRange findSection(const IniLines& ini, const QString& section)
{
    SectionRange range;
    for (qsizetype i = 0; i < ini.lines.size(); ++i) {
        const std::optional<QString> name = sectionName(lineText(ini.lines[i]));
        if (!name)
            continue;
        if (range.header >= 0) {
            range.end = i;
            return range;
        }
        if (sameName(*name, section))
            range.header = i;
    }
    if (range.header >= 0)
        range.end = ini.lines.size();
    return range;
}

qsizetype findKey(const IniLines& ini, SectionRange range, const QString& key)
{
    for (qsizetype i = range.header + 1; i < range.end; ++i) {
        const std::optional<KeyValue> entry = keyValue(lineText(ini.lines[i]));
        if (entry && sameName(entry->key, key))
            return i;
    }
    return -1;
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
    const SectionRange range = findSection(ini, section);
    if (range.header < 0)
        return defaultValue;
    const qsizetype line = findKey(ini, range, key);
    if (line < 0)
        return defaultValue;
    return keyValue(lineText(ini.lines[line]))->value.left(IniFile::kMaxValueLength);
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

    const SectionRange range = findSection(ini, section);
    if (range.header < 0) {
        ini.lines.append(u'[' + section.toUtf8() + ']' + eol);
        ini.lines.append(entry);
    } else if (const qsizetype line = findKey(ini, range, key); line >= 0) {
        ini.lines[line] = entry;
    } else {
        // After the section's last non-blank line, so blank lines that part
        // it from the next section stay where they are.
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
    const SectionRange range = findSection(ini, section);
    const qsizetype line = range.header < 0 ? -1 : findKey(ini, range, key);
    // A key that is not there leaves the file as it is, not even rewritten.
    if (line < 0)
        return true;
    ini.lines.removeAt(line);
    return ReplaceFileSafely(path_, joinLines(ini), FileAccess::OwnerOnly);
}

QStringList IniFile::SectionNames() const
{
    QStringList names;
    const std::optional<QByteArray> content = readContent(path_);
    if (!content)
        return names;
    const IniLines ini = splitLines(*content);
    for (const QByteArray& line : ini.lines) {
        if (const std::optional<QString> name = sectionName(lineText(line)))
            names.append(*name);
    }
    return names;
}

bool IniFile::DeleteSection(const QString& section)
{
    const std::optional<QByteArray> content = readContent(path_);
    if (!content)
        return false;
    IniLines ini = splitLines(*content);
    const SectionRange range = findSection(ini, section);
    if (range.header < 0)
        return true;
    ini.lines.remove(range.header, range.end - range.header);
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
    if (!write()) {
        succeeded_ = false;
        ShowMessage(UnableToWriteText(file_.Path()));
    }
    return *this;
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
