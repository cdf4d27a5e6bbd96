#pragma once
// A fresh folder for KORVEL.INI, with the file's raw bytes at hand.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace korvel {

class SettingsFileFolder {
protected:
    QString path() const { return dir_.filePath(QStringLiteral("KORVEL.INI")); }

    void writeRaw(const QByteArray& content) const
    {
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // The file's bytes; "<missing>" when there is no file.
    QByteArray readRaw() const
    {
        QFile file(path());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    QTemporaryDir dir_;
};

} // namespace korvel
