#pragma once
// A fresh folder for one test, removed with everything in it when the
// object goes. Files are written whole (QSaveFile) so a reader never sees
// half of one.

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace korvel::test {

class TempFolder {
public:
    // Makes the folder under the system's temporary folder. Check IsValid().
    TempFolder();

    bool IsValid() const;
    // Why the folder could not be made, or empty.
    QString ErrorText() const;

    QString Path() const;
    // Path() + "/" + relativePath; the file need not exist.
    QString FilePath(const QString& relativePath) const;

    // Changes the folder's own permission bits (QTemporaryDir makes 0700;
    // a server running as another user needs 0755).
    bool SetMode(unsigned mode);

    // Writes bytes to relativePath (parent folders are made); false on failure.
    bool WriteFile(const QString& relativePath, const QByteArray& bytes) const;
    // The file's bytes, or an empty array when it cannot be read.
    QByteArray ReadFile(const QString& relativePath) const;

private:
    QTemporaryDir dir_;
};

} // namespace korvel::test
