#include "base/VersionInfo.h"

#include <QCoreApplication>
#include <QFile>

#include <elf.h>

#include <cstring>

namespace korvel {

namespace {

// Our version strings take a few hundred bytes; a bigger section is not ours.
constexpr quint64 kMaxVersionSectionBytes = 64 * 1024;
// A real executable's section names take a few hundred bytes.
constexpr quint64 kMaxSectionNameBytes = 1024 * 1024;

constexpr unsigned char kNativeByteOrder = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? ELFDATA2LSB : ELFDATA2MSB;

// Reads size bytes at offset, or nullopt when they do not all lie in the file.
std::optional<QByteArray> readAt(QFile& file, quint64 offset, quint64 size)
{
    const quint64 fileSize = static_cast<quint64>(file.size());
    if (offset > fileSize || size > fileSize - offset)
        return std::nullopt;
    if (!file.seek(static_cast<qint64>(offset)))
        return std::nullopt;
    QByteArray bytes = file.read(static_cast<qint64>(size));
    if (static_cast<quint64>(bytes.size()) != size)
        return std::nullopt;
    return bytes;
}

template <typename T> T fromBytes(const QByteArray& bytes, qsizetype at = 0)
{
    T value;
    std::memcpy(&value, bytes.constData() + at, sizeof(T));
    return value;
}

// The bytes of the named section, for one ELF class (32 or 64 bits).
template <typename Ehdr, typename Shdr> std::optional<QByteArray> sectionBytes(QFile& file, const char* wanted)
{
    const std::optional<QByteArray> headerBytes = readAt(file, 0, sizeof(Ehdr));
    if (!headerBytes)
        return std::nullopt;
    const auto header = fromBytes<Ehdr>(*headerBytes);
    // A count of 0 with a table means more sections than the header can
    // count; Korvel's executable never has that many.
    if (header.e_shentsize != sizeof(Shdr) || header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum)
        return std::nullopt;
    const std::optional<QByteArray> table
        = readAt(file, header.e_shoff, quint64(header.e_shnum) * sizeof(Shdr));
    if (!table)
        return std::nullopt;
    const auto section = [&](quint64 index) { return fromBytes<Shdr>(*table, qsizetype(index * sizeof(Shdr))); };

    const Shdr namesHeader = section(header.e_shstrndx);
    if (namesHeader.sh_type == SHT_NOBITS || namesHeader.sh_size > kMaxSectionNameBytes)
        return std::nullopt;
    const std::optional<QByteArray> names = readAt(file, namesHeader.sh_offset, namesHeader.sh_size);
    if (!names)
        return std::nullopt;

    for (quint64 i = 0; i < header.e_shnum; ++i) {
        const Shdr candidate = section(i);
        if (candidate.sh_name >= static_cast<quint64>(names->size()))
            continue;
        // qstrnlen keeps the comparison inside the table even without a final NUL.
        const char* name = names->constData() + candidate.sh_name;
        const qsizetype room = names->size() - qsizetype(candidate.sh_name);
        if (qstrnlen(name, room) != std::strlen(wanted) || std::memcmp(name, wanted, std::strlen(wanted)) != 0)
            continue;
        if (candidate.sh_type == SHT_NOBITS || candidate.sh_size > kMaxVersionSectionBytes)
            return std::nullopt;
        return readAt(file, candidate.sh_offset, candidate.sh_size);
    }
    return std::nullopt;
}

QMap<QString, QString> parseVersionStrings(const QByteArray& section)
{
    QMap<QString, QString> strings;
    const QList<QByteArray> texts = section.split('\0');
    // Pairs up to the first empty name; a name without its value is dropped.
    for (qsizetype i = 0; i + 1 < texts.size() && !texts[i].isEmpty(); i += 2)
        strings.insert(QString::fromUtf8(texts[i]), QString::fromUtf8(texts[i + 1]));
    return strings;
}

} // namespace

std::optional<QMap<QString, QString>> ReadVersionStrings(const QString& executablePath)
{
    QFile file(executablePath);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QByteArray> ident = readAt(file, 0, EI_NIDENT);
    if (!ident || std::memcmp(ident->constData(), ELFMAG, SELFMAG) != 0 || (*ident)[EI_DATA] != kNativeByteOrder)
        return std::nullopt;
    std::optional<QByteArray> section;
    if ((*ident)[EI_CLASS] == ELFCLASS64)
        section = sectionBytes<Elf64_Ehdr, Elf64_Shdr>(file, kVersionSectionName);
    else if ((*ident)[EI_CLASS] == ELFCLASS32)
        section = sectionBytes<Elf32_Ehdr, Elf32_Shdr>(file, kVersionSectionName);
    if (!section)
        return std::nullopt;
    return parseVersionStrings(*section);
}

QString ReadFileVersion(const QString& executablePath)
{
    const std::optional<QMap<QString, QString>> strings = ReadVersionStrings(executablePath);
    const QString query = QString::fromLatin1(kFileVersionQuery);
    if (!strings || !strings->contains(query))
        return QString::fromLatin1(kNoVersionInformation);
    return strings->value(query);
}

QString ReadFileVersion()
{
    return ReadFileVersion(QCoreApplication::applicationFilePath());
}

} // namespace korvel
