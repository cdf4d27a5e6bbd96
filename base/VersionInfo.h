#pragma once
// The version strings built into Korvel's executable, read back from the
// file on disk. The build puts them into an ELF section of their own,
// ".korvel_version": a run of NUL-terminated texts, a name then its value,
// ending at an empty name. Names are the full query paths, for example
// "\StringFileInfo\040904e4\FileVersion".

#include <QMap>
#include <QString>

#include <optional>

namespace korvel {

inline constexpr const char* kVersionSectionName = ".korvel_version";
inline constexpr const char* kFileVersionQuery = "\\StringFileInfo\\040904e4\\FileVersion";
inline constexpr const char* kNoVersionInformation = "No Version Information Found";

// Every name and value of the file's version section; nullopt when the file
// is no ELF file of this machine's byte order, has no such section, or
// anything in it points outside the file or past the limits below.
std::optional<QMap<QString, QString>> ReadVersionStrings(const QString& executablePath);

// The file version of the executable at that path, or "No Version
// Information Found".
QString ReadFileVersion(const QString& executablePath);
// The same for the running program's own file.
QString ReadFileVersion();

} // namespace korvel
