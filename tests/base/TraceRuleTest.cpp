// The trace rule that the README and the help file give for a bug report
// turns on every line of the diagnostics channel, a failed write's reason
// among them.

#include "base/SafeFileWrite.h"

#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace korvel {
namespace {

// The first QT_LOGGING_RULES="..." a document of the source tree gives.
QString DocumentedRule(const char* document)
{
    QFile file(qEnvironmentVariable("KORVEL_SOURCE_DIR") + QLatin1Char('/') + QLatin1String(document));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression rule(QStringLiteral("QT_LOGGING_RULES=\"([^\"]*)\""));
    return rule.match(QString::fromUtf8(file.readAll())).captured(1);
}

QStringList traced;
void KeepTrace(QtMsgType, const QMessageLogContext& context, const QString& text)
{
    if (QByteArray(context.category).startsWith("korvel."))
        traced << text;
}

TEST(TraceRule, TheRuleOfTheReadmeAndTheHelpShowsWhyAWriteFailed)
{
    const QString rule = DocumentedRule("README.md");
    ASSERT_FALSE(rule.isEmpty());
    EXPECT_EQ(DocumentedRule("assets/help/KORVEL.HLP"), rule);

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("none/KORVEL.INI"));
    traced.clear();
    const QtMessageHandler previous = qInstallMessageHandler(KeepTrace);
    EXPECT_FALSE(ReplaceFileSafely(path, "x")) << "nothing to show without the rule";
    EXPECT_TRUE(traced.isEmpty()) << traced.join(u'|').toStdString();
    QLoggingCategory::setFilterRules(rule);
    EXPECT_FALSE(ReplaceFileSafely(path, "x"));
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    ASSERT_EQ(traced.size(), 1);
    EXPECT_TRUE(traced[0].contains(path)) << traced[0].toStdString();
    EXPECT_TRUE(traced[0].contains(QLatin1String(std::strerror(ENOENT)))) << traced[0].toStdString();
}

} // namespace
} // namespace korvel
