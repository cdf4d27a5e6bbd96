// Any KORVEL.INI a user or another program may leave: writing one key and
// reading it back gives the value written, and every other line of the file
// is kept as it was, in its order.

#include "settings/IniFile.h"

#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

QList<QByteArray> Lines(const QByteArray& content)
{
    QList<QByteArray> lines = content.split('\n');
    if (content.endsWith('\n') || content.isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

// True when the write changed the file at one place only: at most one line
// replaced, or a key's line (and its section header) added.
bool OtherLinesKept(const QList<QByteArray>& before, const QList<QByteArray>& after)
{
    qsizetype prefix = 0;
    while (prefix < before.size() && prefix < after.size() && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < before.size() - prefix && suffix < after.size() - prefix
           && before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return before.size() - prefix - suffix <= 1 && after.size() - prefix - suffix <= 2;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("KORVEL.INI"));
    if (size < 1)
        return 0;

    // The first byte says how much of the rest is the value to write; the
    // value is printable ASCII with no blank at either end.
    const qsizetype valueLength = qsizetype(data[0] % 64);
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    QString value;
    for (qsizetype i = 0; i < valueLength && i < rest.size(); ++i)
        value += QChar(u'!' + char16_t(quint8(rest[i]) % 94));
    const QByteArray content = rest.mid(valueLength);

    QFile::remove(path);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
            std::abort();
    }
    korvel::IniFile ini(path);
    if (!ini.WriteString(QStringLiteral("Settings"), QStringLiteral("FuzzKey"), value))
        std::abort();
    if (ini.ReadString(QStringLiteral("Settings"), QStringLiteral("FuzzKey"), QStringLiteral("<none>")) != value)
        std::abort();

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        std::abort();
    if (!OtherLinesKept(Lines(content), Lines(file.readAll())))
        std::abort();
    return 0;
}
