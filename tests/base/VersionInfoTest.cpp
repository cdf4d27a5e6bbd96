// The version strings read back from an executable file on disk: the built
// program has them, and a program built without them, a cut copy or a file
// that is no executable gives "No Version Information Found".

#include "base/VersionInfo.h"

#include "tests/support/TempFolder.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace korvel {
namespace {

QString builtProgram() { return qEnvironmentVariable("KORVEL_BIN_DIR") + QStringLiteral("/korvel"); }

TEST(VersionInfoTest, TheBuiltProgramCarriesItsFileVersion)
{
    ASSERT_TRUE(QFile::exists(builtProgram())) << builtProgram().toStdString();
    EXPECT_EQ(ReadFileVersion(builtProgram()), QStringLiteral("1.1.0.42"));
    const auto strings = ReadVersionStrings(builtProgram());
    ASSERT_TRUE(strings);
    EXPECT_EQ(strings->value(QStringLiteral("\\StringFileInfo\\040904e4\\ProductName")),
              QStringLiteral("Korvel the Drossbane"));
}

TEST(VersionInfoTest, AStrippedCopyKeepsItsVersion)
{
    // Packagers strip executables; the version must survive that.
    const QString strip = QStandardPaths::findExecutable(QStringLiteral("strip"));
    if (strip.isEmpty())
        GTEST_SKIP() << "no strip on this machine";
    test::TempFolder folder;
    const QString copy = folder.FilePath(QStringLiteral("korvel"));
    ASSERT_TRUE(QFile::copy(builtProgram(), copy));
    ASSERT_EQ(QProcess::execute(strip, {QStringLiteral("--strip-all"), copy}), 0);
    EXPECT_EQ(ReadFileVersion(copy), QStringLiteral("1.1.0.42"));
}

TEST(VersionInfoTest, FilesWithoutVersionStringsGiveTheFixedText)
{
    test::TempFolder folder;
    QFile program(builtProgram());
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray whole = program.readAll();
    // The section table lies at the end of the file: a cut copy points past its end.
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("cut"), whole.left(whole.size() / 2)));
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("header-only"), whole.left(64)));
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("text"), "#!/bin/sh\necho korvel\n"));
    ASSERT_TRUE(folder.WriteFile(QStringLiteral("empty"), QByteArray()));

    const QString noVersion = QString::fromLatin1(kNoVersionInformation);
    EXPECT_EQ(ReadFileVersion(QCoreApplication::applicationFilePath()), noVersion) << "a program built without them";
    EXPECT_EQ(ReadFileVersion(), noVersion) << "the running test program is such a program";
    for (const char* name : {"cut", "header-only", "text", "empty", "missing"})
        EXPECT_EQ(ReadFileVersion(folder.FilePath(QString::fromLatin1(name))), noVersion) << name;
}

} // namespace
} // namespace korvel
