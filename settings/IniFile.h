#pragma once
// KORVEL.INI: a profile (INI) text file read and written one value per call,
// like the private-profile functions. Section and key names match without
// regard to case; a new key is appended at the end of its section, an
// existing one is rewritten in place, and every other line is kept. A
// section whose name the file holds twice (written by hand) is one section:
// a key is read from, and rewritten at, its first line in the file, deleting
// a key removes all its lines, and deleting the section removes every copy
// of its header with the lines under it, so nothing deleted comes back.
// Nothing is cached: each call reads the file, each write replaces it whole
// (a new file beside the old, renamed over it, owner-only permissions).

#include "base/Outcome.h"

#include <QString>
#include <QStringList>

namespace korvel {

class IniFile {
public:
    // The longest value a reader hands back, as the profile functions do.
    static constexpr qsizetype kMaxValueLength = 2047;

    explicit IniFile(QString path);

    const QString& Path() const { return path_; }

    // Missing file, section or key gives the default; the value comes back
    // with surrounding blanks dropped, at most 2047 characters.
    QString ReadString(const QString& section, const QString& key, const QString& defaultValue) const;
    // Decimal, or hexadecimal with "$" or "0x"/"0X"; anything else gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    // An integer; non-zero is true.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;

    // False when the system refused the write; the file is then unchanged.
    // Key and value keep their first line only (up to a CR, LF or NUL).
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    bool WriteBool(const QString& section, const QString& key, bool value);
    // Removes the key's lines; a missing key leaves the file untouched.
    // False when the system refused the write.
    bool DeleteKey(const QString& section, const QString& key);
    // The names of the file's sections, in file order, each once (as first
    // spelled).
    QStringList SectionNames() const;
    // Removes each header of the section and every line up to the next
    // section; a missing section leaves the file untouched.
    // False when the system refused the write.
    bool DeleteSection(const QString& section);

private:
    QString path_;
};

// The text shown when a write is refused: "Unable to write to <full path>".
QString UnableToWriteText(const QString& path);

// The section of every key of KORVEL.INI but those of the second and later
// accounts (AccountSettings.h).
inline const QString kSettingsSection = QStringLiteral("Settings");

// A writer's keys, written one after another into one section ("Settings"
// unless another is named). After the first write the system refuses every
// later key of the sequence is skipped, and the sequence fails with "Unable
// to write to <full path>".
class SettingsWriteSequence {
public:
    explicit SettingsWriteSequence(IniFile& file, QString section = kSettingsSection);

    SettingsWriteSequence& String(const QString& key, const QString& value);
    SettingsWriteSequence& Integer(const QString& key, int value);
    SettingsWriteSequence& Bool(const QString& key, bool value);
    SettingsWriteSequence& Delete(const QString& key);

    // Success while no write has been refused.
    Outcome Result() const;

private:
    template <typename Write> SettingsWriteSequence& step(Write write);

    IniFile& file_;
    QString section_;
    bool succeeded_ = true;
};

} // namespace korvel
