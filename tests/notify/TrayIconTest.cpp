// The tray icon's logic against a recording notification area and owner:
// pictures and tips, what a refusing shell leaves, clicks, and docking.

#include "notify/TrayIcon.h"
#include "tests/support/WaitUntil.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Drives a TrayIcon through two recording fakes and judges each outcome by the strings they
// logged. The shell fake logs adds, modifies, deletes and popups, and answers with flags that a
// test can flip to play a refusing shell; the owner fake logs speech and window requests. Both
// logs grow in call order and are compared as whole lists, so an extra call fails a test just as a
// missing one does. The fixture builds fakes and icon anew for each test, so state carries over
// only between the steps of one test.
class RecordingShell final : public TrayShell {
public:
    bool AddIcon(TrayPicture picture, const QString& tip) override
    {
        calls << QStringLiteral("add %1 %2").arg(TrayPictureName(picture), tip);
        return acceptAdd;
    }
    bool ModifyIcon(TrayPicture picture, const QString& tip) override
    {
        calls << QStringLiteral("modify %1 %2").arg(TrayPictureName(picture), tip);
        return acceptModify;
    }
    bool DeleteIcon() override
    {
        calls << QStringLiteral("delete");
        return acceptDelete;
    }
    void PopUpMenuAtCursor() override { calls << QStringLiteral("popup"); }
    // Kept as a state and not logged, so docking and restoring add nothing to the call lists that
    // tests compare in full.
    void ShowRestoreItem(bool shown) override { restoreItemShown = shown; }
    int DoubleClickTime() const override { return doubleClickTime; }

    QStringList calls;
    bool acceptAdd = true;
    bool acceptModify = true;
    bool acceptDelete = true;
    bool restoreItemShown = false;
    // In milliseconds, a full minute, so that the single-click timer does not run out by itself
    // during a test. Tests call its handler by hand or shorten this first.
    int doubleClickTime = 60000;
};

class RecordingOwner final : public TrayOwner {
public:
    bool SpeakingNow() const override { return speaking; }
    void StopSpeaking() override { calls << QStringLiteral("stop speaking"); }
    void SpeakSummary() override { calls << QStringLiteral("summary"); }
    void HideWindows() override { calls << QStringLiteral("hide"); }
    void RestoreWindows() override { calls << QStringLiteral("restore"); }

    QStringList calls;
    bool speaking = false;
};

class TrayIconTest : public ::testing::Test {
protected:
    RecordingShell shell_;
    RecordingOwner owner_;
    // Declared last, so both fakes are built before they are passed in and are still alive while
    // the icon is destroyed.
    TrayIcon tray_ { shell_, owner_ };
};

TEST_F(TrayIconTest, PictureAndTipBothTellWhetherNewMailWaits)
{
    struct Case {
        int fresh;
        const char* call;
    };
    // Zero picks the other picture and a fixed sentence, 1 the singular, 2 the plural, and the
    // largest 32-bit int has to be printed whole.
    const Case cases[] = {
        { 0, "add TRAYICONNOMSG You have no new messages in your mail box." },
        { 1, "add TRAYICON You have 1 new message" },
        { 2, "add TRAYICON You have 2 new messages" },
        { 2147483647, "add TRAYICON You have 2147483647 new messages" },
    };
    for (const Case& c : cases) {
        shell_.calls.clear();
        // Showing while an icon is up deletes it first. Taking the previous round's icon down
        // here, and clearing the log again, leaves a lone add to compare.
        tray_.RemoveTrayIcon();
        shell_.calls.clear();
        tray_.ShowTrayIcon(c.fresh);
        EXPECT_EQ(shell_.calls, QStringList { QString::fromLatin1(c.call) }) << c.fresh;
        EXPECT_TRUE(tray_.TrayIconShown());
    }
    // The last round left its icon up, so both updates reach the shell as modifies, with no delete
    // or add between them.
    shell_.calls.clear();
    tray_.UpdateTrayIcon(0);
    tray_.UpdateTrayIcon(1);
    EXPECT_EQ(shell_.calls,
              (QStringList { QStringLiteral("modify TRAYICONNOMSG You have no new messages in your mail box."),
                             QStringLiteral("modify TRAYICON You have 1 new message") }));
}

TEST_F(TrayIconTest, WithSeveralAccountsTheTipNamesEachWithNewMailAsFarAsItFits)
{
    // Too long for both rows that use it: alone, 25 characters of heading, 40 and 7 for the count
    // make 72; after home's entry, 36 + 2 + 40 + 7 make 85. With club alone the tip would have
    // been 49 long, like the first row's, yet club is dropped too: the list ends at the first
    // entry that does not fit.
    const QString longName(40, u'x');
    const struct {
        int fresh;
        TrayIcon::AccountNews news;
        const char* tip;
    } cases[] = {
        {3, {{"home", 2}, {"work", 1}}, "You have 3 new messages: home: 2 new, work: 1 new"},
        {1, {{"home", 0}, {"work", 1}}, "You have 1 new message: work: 1 new"},
        {0, {{"home", 0}, {"work", 0}}, "You have no new messages in your mail box."},
        // A name that would be cut is left out, and those after it too.
        {3, {{"home", 2}, {longName, 1}, {"club", 1}}, "You have 3 new messages: home: 2 new"},
        {2, {{longName, 2}}, "You have 2 new messages"},
    };
    for (const auto& c : cases) {
        const QString tip = TrayIcon::TipFor(c.fresh, c.news);
        EXPECT_EQ(tip, QString::fromLatin1(c.tip));
        EXPECT_LE(tip.size(), TrayIcon::kMaxTipChars);
    }
    // The last name that just fits, and one character more.
    const QString head = QStringLiteral("You have 1 new message: ");
    // The limit less what surrounds the name: 24 characters of heading and 7 of count. One more n
    // and the entry goes as a whole, together with the heading's colon.
    const QString fits(TrayIcon::kMaxTipChars - head.size() - QStringLiteral(": 1 new").size(), u'n');
    EXPECT_EQ(TrayIcon::TipFor(1, {{fits, 1}}), head + fits + QStringLiteral(": 1 new"));
    EXPECT_EQ(TrayIcon::TipFor(1, {{fits + u'n', 1}}), QStringLiteral("You have 1 new message"));

    // Setting the news reaches the shell with nothing by itself. ShowTrayIcon() is handed only the
    // total, and the names in its tip come from what was stored here.
    tray_.SetAccountNews({{"home", 1}, {"work", 1}});
    tray_.ShowTrayIcon(2);
    EXPECT_EQ(shell_.calls,
              QStringList {QStringLiteral("add TRAYICON You have 2 new messages: home: 1 new, work: 1 new")});
}

TEST_F(TrayIconTest, EveryAddRemovesFirstAndNotCheckingHasItsOwnPictureAndTip)
{
    // No delete precedes the first add, since no icon is up yet. Each later show replaces one, and
    // the old icon goes before the new one comes.
    tray_.ShowTrayIcon(1);
    tray_.ShowNotCheckingIcon();
    tray_.ShowTrayIcon(0);
    EXPECT_EQ(shell_.calls,
              (QStringList { QStringLiteral("add TRAYICON You have 1 new message"),
                             QStringLiteral("delete"), QStringLiteral("add KORVELDIS Korvel is not checking mail"),
                             QStringLiteral("delete"),
                             QStringLiteral("add TRAYICONNOMSG You have no new messages in your mail box.") }));
    EXPECT_TRUE(tray_.TrayIconShown());
}

TEST_F(TrayIconTest, ARefusingShellLeavesNoIconAndIsNotAskedAgain)
{
    shell_.acceptAdd = false;
    tray_.ShowTrayIcon(1);
    EXPECT_FALSE(tray_.TrayIconShown());
    tray_.UpdateTrayIcon(2);
    tray_.RemoveTrayIcon();
    EXPECT_EQ(shell_.calls, QStringList { QStringLiteral("add TRAYICON You have 1 new message") })
        << "no retry, and no update or remove reaches the shell without an icon";

    // An earlier refusal does not block a new show: with adds accepted again the icon comes up,
    // and it is the refused modify that takes the flag down.
    shell_.acceptAdd = true;
    shell_.acceptModify = false;
    tray_.ShowTrayIcon(1);
    tray_.UpdateTrayIcon(2);
    EXPECT_FALSE(tray_.TrayIconShown()) << "a refused modify";

    shell_.acceptDelete = false;
    tray_.ShowNotCheckingIcon();
    ASSERT_TRUE(tray_.TrayIconShown());
    tray_.RemoveTrayIcon();
    EXPECT_FALSE(tray_.TrayIconShown()) << "a remove clears the flag whatever the shell answers";
}

TEST_F(TrayIconTest, SingleClickWaitsTheDoubleClickTimeThenAsksForTheSummaryFromTheEventLoop)
{
    // Set after the icon was built, so the interval checked below shows that the time is read from
    // the shell at the click and not at construction.
    shell_.doubleClickTime = 1234;
    tray_.TrayNotify(TrayMouse::LeftButtonDown);
    EXPECT_TRUE(tray_.SingleClickTimer().isActive());
    EXPECT_EQ(tray_.SingleClickTimer().interval(), 1234);

    int requests = 0;
    QObject::connect(&tray_, &TrayIcon::SummaryRequested, [&requests] { ++requests; });
    // Called by hand in place of waiting. The handler stops the timer and only queues the request,
    // so the owner hears of it once WaitUntil() turns the event loop.
    tray_.SingleClickTimerTimer();
    EXPECT_FALSE(tray_.SingleClickTimer().isActive()) << "it fires once per click";
    EXPECT_TRUE(owner_.calls.isEmpty()) << "the summary waits for the event loop";
    ASSERT_TRUE(WaitUntil([this] { return !owner_.calls.isEmpty(); }));
    EXPECT_EQ(owner_.calls, QStringList { QStringLiteral("summary") });
    EXPECT_EQ(requests, 1);

    // The timer itself ends the delay.
    owner_.calls.clear();
    shell_.doubleClickTime = 1;
    tray_.TrayNotify(TrayMouse::LeftButtonDown);
    ASSERT_TRUE(WaitUntil([this] { return !owner_.calls.isEmpty(); }));
    EXPECT_EQ(owner_.calls, QStringList { QStringLiteral("summary") });
}

TEST_F(TrayIconTest, SingleClickWhileSpeakingOnlyStopsTheSpeech)
{
    owner_.speaking = true;
    tray_.TrayNotify(TrayMouse::LeftButtonDown);
    tray_.SingleClickTimerTimer();
    // Gives a summary queued by mistake time to reach the log, where the exact comparison would
    // catch it.
    ProcessEventsFor(50);
    EXPECT_EQ(owner_.calls, QStringList { QStringLiteral("stop speaking") });
}

TEST_F(TrayIconTest, DoubleClickDropsThePendingSingleClickAndRestoresTheWindows)
{
    tray_.TrayNotify(TrayMouse::LeftButtonDown);
    // The first button-down has already started the timer. Stopping it here keeps the summary from
    // following, and the owner is asked to restore even though nothing was docked.
    tray_.TrayNotify(TrayMouse::LeftButtonDoubleClick);
    EXPECT_FALSE(tray_.SingleClickTimer().isActive());
    ProcessEventsFor(50);
    EXPECT_EQ(owner_.calls, QStringList { QStringLiteral("restore") });
}

TEST_F(TrayIconTest, RightClickPopsTheMenuAndOtherButtonsDoNothing)
{
    // No icon has been shown in this test, so the popup also shows that clicks are answered
    // without looking at TrayIconShown().
    tray_.TrayNotify(TrayMouse::RightButtonDown);
    tray_.TrayNotify(TrayMouse::Other);
    EXPECT_EQ(shell_.calls, QStringList { QStringLiteral("popup") });
    EXPECT_TRUE(owner_.calls.isEmpty());
    EXPECT_FALSE(tray_.SingleClickTimer().isActive());
}

TEST_F(TrayIconTest, WindowsHideOnlyWithAnIconAndComeBackWhenItGoes)
{
    tray_.DockToTray();
    EXPECT_TRUE(owner_.calls.isEmpty()) << "no icon: hiding would leave no way back";
    EXPECT_FALSE(tray_.WindowsDocked());

    tray_.ShowTrayIcon(0);
    tray_.DockToTray();
    EXPECT_EQ(owner_.calls, QStringList { QStringLiteral("hide") });
    EXPECT_TRUE(shell_.restoreItemShown);

    // Replacing the picture after an error keeps them docked...
    tray_.ShowNotCheckingIcon();
    // The replacement deletes one icon and adds another. Docking has to outlast the moment
    // between, or each change of picture would bring the windows back.
    EXPECT_TRUE(tray_.WindowsDocked());
    // ...and the menu's item or a double click brings them back.
    tray_.RestoreWindows();
    EXPECT_EQ(owner_.calls, (QStringList { QStringLiteral("hide"), QStringLiteral("restore") }));
    EXPECT_FALSE(shell_.restoreItemShown);
}

TEST_F(TrayIconTest, DockedWindowsComeBackWhenTheNotificationAreaGoesAway)
{
    struct Case {
        const char* what;
        // Lambdas without captures convert to this plain pointer; each is handed the icon and
        // shell of its own round.
        void (*lose)(TrayIcon&, RecordingShell&);
    };
    const Case cases[] = {
        { "refused modify", [](TrayIcon& t, RecordingShell& s) { s.acceptModify = false; t.UpdateTrayIcon(1); } },
        { "refused add", [](TrayIcon& t, RecordingShell& s) { s.acceptAdd = false; t.ShowNotCheckingIcon(); } },
        { "remove", [](TrayIcon& t, RecordingShell&) { t.RemoveTrayIcon(); } },
    };
    for (const Case& c : cases) {
        // Fresh objects for each round, as a refusal flag or a log left over from one case would
        // spoil the next.
        RecordingShell shell;
        RecordingOwner owner;
        TrayIcon tray(shell, owner);
        tray.ShowTrayIcon(0);
        tray.DockToTray();
        c.lose(tray, shell);
        // Exactly one restore each time. With the refused add the old icon is deleted first and
        // the new one then fails, and still the windows come back only once.
        EXPECT_EQ(owner.calls, (QStringList { QStringLiteral("hide"), QStringLiteral("restore") })) << c.what;
        EXPECT_FALSE(tray.WindowsDocked()) << c.what;
    }
}

} // namespace
} // namespace korvel::test
