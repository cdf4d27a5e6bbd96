// The speech warning window: its look, its stored choice, its dismissal and
// its web button.

#include "notify/WarningForm.h"
#include "settings/IniFile.h"
#include "tests/support/TempFolder.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QUrlQuery>

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Stands for the desktop's browser: notes every address handed to it.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // Qt finds this slot by the name "open", handed to setUrlHandler as a string, so renaming it
    // or changing its single QUrl parameter breaks the test at run time and not at build time.
    void open(const QUrl& url) { opened << url; }
};

class WarningFormTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.IsValid()); }

    // Writes the same KORVEL.INI on each call, so a form built in a loop starts from the contents
    // of its own case and not from a choice stored by the form before it. It uses EXPECT_TRUE
    // because the ASSERT macros return without a value and do not compile in a function that
    // returns one.
    IniFile Settings(const QByteArray& contents)
    {
        EXPECT_TRUE(folder.WriteFile(QStringLiteral("KORVEL.INI"), contents));
        return IniFile(folder.FilePath(QStringLiteral("KORVEL.INI")));
    }

    test::TempFolder folder;
};

TEST_F(WarningFormTest, ShowsItsTextsAsPlainTextWithOkAsTheDefault)
{
    TWarningForm form(Settings(""));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Korvel the Drossbane(TM) : Speech engine warning"));
    EXPECT_EQ(form.size(), QSize(480, 171));
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form.WarningMessageLabel1->text(),
              QStringLiteral("You do not appear to have speech enabled on your computer."));
    EXPECT_EQ(form.WarningMessageLabel2->text(), QStringLiteral("Korvel the Drossbane(TM) will not be able to speak"));
    EXPECT_EQ(form.Label1->text(), QStringLiteral("your incoming messages aloud."));
    for (QLabel* label : { form.WarningMessageLabel1, form.WarningMessageLabel2, form.Label1 })
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(form.OkButton->text(), QStringLiteral("&OK"));
    EXPECT_TRUE(form.OkButton->isDefault());
    EXPECT_EQ(form.SpeechEnginRefButton->text(), QStringLiteral("Learn more about how to get a speech engine"));
    EXPECT_EQ(form.DoNotShowWarningAgainCheckBox->text(), QStringLiteral("Do not show this warning again"));
    EXPECT_EQ(form.DoNotShowWarningAgainCheckBox->geometry(), QRect(12, 145, 247, 18));
}

TEST_F(WarningFormTest, TheStoredChoiceSetsTheCheckBoxAndTheSuppression)
{
    // The third case spells section and key in lower case and still counts, so the lookup must
    // ignore case. A missing value, 0 and text that is no number all leave the warning
    // unsuppressed.
    const struct {
        QByteArray ini;
        bool suppressed;
    } cases[] = {
        { "", false },
        { "[Settings]\nDoNotShowWarningAgain=0\n", false },
        { "[settings]\ndonotshowwarningagain=1\n", true },
        { "[Settings]\nDoNotShowWarningAgain=word\n", false },
    };
    for (const auto& c : cases) {
        TWarningForm form(Settings(c.ini));
        EXPECT_EQ(form.SuppressSpeechWarning, c.suppressed) << c.ini.constData();
        EXPECT_EQ(form.DoNotShowWarningAgainCheckBox->isChecked(), c.suppressed);
    }
}

TEST_F(WarningFormTest, OkTheCloseBoxAndEscapeEachKeepItAwayWhateverTheCheckBoxSays)
{
    const std::function<void(TWarningForm&)> dismissals[] = {
        [](TWarningForm& form) { form.OkButton->click(); },
        [](TWarningForm& form) { form.close(); },
        [](TWarningForm& form) { form.reject(); },
    };
    for (const auto& dismiss : dismissals) {
        // A new form on an emptied file for each way of closing, so the suppression seen below
        // comes from this dismissal alone.
        TWarningForm form(Settings(""));
        form.show();
        dismiss(form);
        EXPECT_FALSE(form.isVisible());
        EXPECT_TRUE(form.SuppressSpeechWarning);
        // The box stays clear while the warning is suppressed, which shows that the dismissal sets
        // the choice without going through the box.
        EXPECT_FALSE(form.DoNotShowWarningAgainCheckBox->isChecked());
    }
}

TEST_F(WarningFormTest, TheWebButtonOpensTheSpeechEnginePageOnTheMakersHost)
{
    UrlCatcher browser;
    // Both schemes are caught because the scheme comes from the build's KORVEL_MAKER_ADDRESS. With
    // them caught, the click opens no real browser.
    for (const QString& scheme : { QStringLiteral("http"), QStringLiteral("https") })
        QDesktopServices::setUrlHandler(scheme, &browser, "open");
    TWarningForm form(Settings(""));
    form.SpeechEnginRefButton->click();
    // The handlers are removed before the first assertion, since a failed ASSERT returns at once
    // and would leave them registered to a local object about to be destroyed.
    for (const QString& scheme : { QStringLiteral("http"), QStringLiteral("https") })
        QDesktopServices::unsetUrlHandler(scheme);

    // Must stop the test on failure, as first() may not be called on an empty list.
    ASSERT_EQ(browser.opened.size(), 1);
    const QUrl& opened = browser.opened.first();
    const QUrl maker(QStringLiteral(KORVEL_MAKER_ADDRESS));
    EXPECT_EQ(opened.scheme(), maker.scheme());
    EXPECT_EQ(opened.host(), maker.host());
    EXPECT_EQ(opened.path(), QStringLiteral("/store/"));
    EXPECT_EQ(opened.query(), QStringLiteral("url=speech&sndr=korvel"));
}

} // namespace
} // namespace korvel

#include "WarningFormTest.moc"
