// What a write that was killed in the middle left beside the file is
// removed, and nothing else.

#include "base/SafeFileWrite.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace korvel {
namespace {

TEST(UnfinishedWrites, OnlyTheTemporaryNamesOfTheSafeWriteGo)
{
    QTemporaryDir dir;
    const QDir folder(dir.path());
    const QStringList leftovers {QStringLiteral("KORVEL.INI.a1B2c3"), QStringLiteral("KORVEL.INI.ZZZZZZ"),
                                 QStringLiteral("KORVEL.INI.000000")};
    const QStringList kept {
        QStringLiteral("KORVEL.INI"), // the file itself
        QStringLiteral("KORVEL.INI.abcde"), // five
        QStringLiteral("KORVEL.INI.abcdefg"), // seven
        QStringLiteral("KORVEL.INI.abc-ef"), // not a letter or digit
        QStringLiteral("KORVEL.INI.a1B2c3.bak"),
        QStringLiteral("korvel.ini.a1B2c3"), // another name
        QStringLiteral("KORVEL.INIxa1B2c3"),
        QStringLiteral("OLDMESSAGES.ID.a1B2c3"), // another file's
        QStringLiteral("KORVEL.INI.folder"), // a folder, below
    };
    for (const QString& name : leftovers + kept) {
        if (name == QStringLiteral("KORVEL.INI.folder"))
            ASSERT_TRUE(folder.mkdir(name));
        else
            ASSERT_TRUE(QFile(folder.filePath(name)).open(QIODevice::WriteOnly)) << name.toStdString();
    }
    // A link with a leftover's name is left alone, and so is what it points to.
    ASSERT_TRUE(QFile::link(folder.filePath(QStringLiteral("KORVEL.INI")),
                            folder.filePath(QStringLiteral("KORVEL.INI.link00"))));
    ASSERT_TRUE(ReplaceFileSafely(folder.filePath(QStringLiteral("KORVEL.INI")), "[Settings]\n"));

    RemoveUnfinishedWrites(folder.filePath(QStringLiteral("KORVEL.INI")));

    QStringList expected = kept;
    expected << QStringLiteral("KORVEL.INI.link00");
    expected.sort();
    QStringList present = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    present.sort();
    EXPECT_EQ(present, expected);
}

} // namespace
} // namespace korvel
