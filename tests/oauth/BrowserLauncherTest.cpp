// $BROWSER first, each of its commands run without a shell, then the
// desktop's way.

#include "oauth/BrowserLauncher.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace korvel::test {
namespace {

// Checks how a page address is turned into a browser command and which way of opening it wins. The
// first test looks only at the splitting of a command into words; the others set BROWSER and call
// OpenInBrowser with a callback in place of the desktop. A small script acts as the browser and
// leaves the address in a file, which the tests read back to learn whether it ran. The variable
// belongs to the whole process, so the fixture saves it before a test and puts it back afterwards.
const QUrl kPage(QStringLiteral("https://login.example.org/authorize?client_id=k&state=a%20b"));

TEST(BrowserLauncher, EachBrowserCommandGetsTheAddressWhereItAsksForIt)
{
    // The fully encoded form keeps "a%20b" as it is, so the address contains no space and stays
    // one argument.
    const QString address = kPage.toString(QUrl::FullyEncoded);
    // Without %s the address is added as the last word; with it, the address takes its place, even
    // inside a word as in --url=%s. Quotes keep "My Browser" together, %% stands for one percent
    // sign, and a blank entry gives no command at all.
    const struct {
        const char* entry;
        QStringList command;
    } cases[] = {
        {"firefox", {QStringLiteral("firefox"), address}},
        {"firefox --new-window %s", {QStringLiteral("firefox"), QStringLiteral("--new-window"), address}},
        {"open-in \"My Browser\" --url=%s", {QStringLiteral("open-in"), QStringLiteral("My Browser"), QStringLiteral("--url=") + address}},
        {"lynx 100%% %s", {QStringLiteral("lynx"), QStringLiteral("100%"), address}},
        // Shell syntax is handed over as words, never run.
        {"echo $(touch x); rm %s", {QStringLiteral("echo"), QStringLiteral("$(touch"), QStringLiteral("x);"), QStringLiteral("rm"), address}},
        {"   ", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BrowserCommand(QString::fromUtf8(c.entry), kPage), c.command) << c.entry;
}

class BrowserVariable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder_.IsValid());
        // The text is copied into a string because a later setenv may invalidate this pointer. A
        // null pointer is remembered separately, so that TearDown can tell an unset variable from
        // an empty one.
        const char* browser = std::getenv("BROWSER");
        hadBrowser_ = browser != nullptr;
        if (hadBrowser_)
            previous_ = browser;
        // A browser that writes the address it was given.
        script_ = folder_.FilePath(QStringLiteral("browser.sh"));
        QFile file(script_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The script writes to a temporary name and then renames it, so a test polling for
        // "opened" never reads half an address.
        file.write("#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/opened.tmp\"\n"
                   "mv \"$(dirname \"$0\")/opened.tmp\" \"$(dirname \"$0\")/opened\"\n");
        // Closing writes out the buffered text, and Linux refuses to execute a file that is still
        // open for writing.
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        if (hadBrowser_)
            ::setenv("BROWSER", previous_.c_str(), 1);
        else
            ::unsetenv("BROWSER");
    }
    // Gives an empty string while the file does not exist, which the tests take to mean that the
    // script has not run.
    QString Opened() const
    {
        QFile file(folder_.FilePath(QStringLiteral("opened")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TempFolder folder_;
    QString script_;
    bool hadBrowser_ = false;
    std::string previous_;
};

TEST_F(BrowserVariable, TheFirstBrowserThatStartsIsUsedBeforeTheDesktops)
{
    // BROWSER is a list separated by colons. The first entry names no existing file and cannot
    // start, so the script after it has to be tried.
    const QString missing = folder_.FilePath(QStringLiteral("no-such-browser"));
    ::setenv("BROWSER", (missing + u':' + script_).toUtf8().constData(), 1);
    bool desktopAsked = false;
    EXPECT_TRUE(OpenInBrowser(kPage, [&desktopAsked](const QUrl&) { return desktopAsked = true; }));
    // The script is a process of its own and may still be running when OpenInBrowser returns, so
    // its result is waited for.
    EXPECT_TRUE(WaitUntil([this] { return !Opened().isEmpty(); }));
    EXPECT_EQ(Opened(), kPage.toString(QUrl::FullyEncoded));
    EXPECT_FALSE(desktopAsked);
}

TEST_F(BrowserVariable, WithoutABrowserThatStartsTheDesktopsWayDecides)
{
    ::setenv("BROWSER", folder_.FilePath(QStringLiteral("no-such-browser")).toUtf8().constData(), 1);
    // The callback's answer must come back unchanged as the result, both for success and for
    // failure.
    for (const bool desktopOpens : {true, false}) {
        QUrl given;
        EXPECT_EQ(OpenInBrowser(kPage,
                                [&given, desktopOpens](const QUrl& url) {
                                    given = url;
                                    return desktopOpens;
                                }),
                  desktopOpens);
        EXPECT_EQ(given, kPage);
    }
    ::unsetenv("BROWSER");
    // With neither a variable nor a desktop callback, the call must report failure and not call
    // the empty function.
    EXPECT_FALSE(OpenInBrowser(kPage, nullptr));
}

TEST_F(BrowserVariable, ABrowserVariablePastItsLimitIsNotRunAndTheDesktopsWayIsTaken)
{
    // A working browser first, then padding past the limit: none of it runs.
    const QString tooLong = script_ + u':' + QString(4096, u'x');
    ::setenv("BROWSER", tooLong.toUtf8().constData(), 1);
    bool desktopAsked = false;
    EXPECT_TRUE(OpenInBrowser(kPage, [&desktopAsked](const QUrl&) { return desktopAsked = true; }));
    EXPECT_TRUE(desktopAsked);
    EXPECT_TRUE(Opened().isEmpty());
}

} // namespace
} // namespace korvel::test
