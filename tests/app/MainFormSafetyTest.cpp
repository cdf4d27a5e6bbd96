// The main window where the disk, the screen or the window stacking is
// against it: an exit the disk cuts short keeps both files whole and says
// so, the first-start account dialog sits in the middle of the screen, the
// error dialog leaves an open dialog above the window it blocks, and a
// drop-down list is as high as its font needs.

#include "app/MainForm.h"
#include "config/SettingsForm.h"
#include "config/SplashScreenForm.h"
#include "config/UserInformationForm.h"
#include "MainFormFixture.h"
#include "tests/config/ModalDriver.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/NamedChild.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QScreen>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Puts the main window into awkward surroundings and checks what the user is told and what is left
// on the disk. The file tests prepare KORVEL.INI and OLDMESSAGES.ID before Start(), then compare
// the collected message texts, in order, and the file contents after close(). The dialog tests run
// real modal loops, so whatever answers them is set up beforehand as a timer or a ModalAnswerer.
// Most of them record facts in local flags while a dialog is open and check them once the loop has
// ended.
class MainFormSafety : public MainFormFixture {};

TEST_F(MainFormSafety, AnExitTheDiskCutsShortKeepsBothFilesWholeAndSaysSo)
{
    constexpr rlim_t kLimit = 2048;
    QByteArray ini = "[Settings]\nPOPHost=pop.example.org\nPOPUser=alice\n";
    // Grows the file until it is just over 2048 bytes, as the next loop does for the seen
    // messages. A rewrite of either then runs into the limit; a smaller file could be saved in
    // full and the test would prove nothing.
    for (int i = 0; ini.size() <= qsizetype(kLimit); ++i)
        ini += "; a comment kept by every write " + QByteArray::number(i) + "\n";
    QByteArray seen;
    for (int i = 0; seen.size() <= qsizetype(kLimit); ++i)
        seen += "<" + QByteArray::number(i) + "@example.org>\r\n";
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("KORVEL.INI"), ini));
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("OLDMESSAGES.ID"), seen));

    auto form = Start();
    {
        // The limit covers the exit alone, so the start above and the checks below work with an
        // unrestricted disk.
        FileSizeLimit limit(kLimit);
        form->close();
    }
    // The list is compared whole, which also fixes the order: the seen messages are saved before
    // the settings, and the first failure does not stop the second attempt.
    EXPECT_EQ(messages_, (QStringList { QStringLiteral("Error in Saving Old Message Ids in File"),
                                        QStringLiteral("Unable to write to ") + folder_.FilePath(QStringLiteral("KORVEL.INI")) }));
    EXPECT_EQ(folder_.ReadFile(QStringLiteral("KORVEL.INI")), ini);
    EXPECT_EQ(folder_.ReadFile(QStringLiteral("OLDMESSAGES.ID")), seen);
}

TEST_F(MainFormSafety, AnUnreadableSeenFileIsShownAtStartAndAgainAtExit)
{
    ASSERT_TRUE(folder_.WriteFile(QStringLiteral("KORVEL.INI"), "[Settings]\nPOPHost=pop.example.org\nPOPUser=alice\n"));
    // A folder in the file's place: it cannot be read, nor replaced.
    ASSERT_TRUE(QDir(folder_.Path()).mkdir(QStringLiteral("OLDMESSAGES.ID")));

    auto form = Start();
    EXPECT_EQ(messages_, QStringList {QStringLiteral("Error in Copying the Ol Messages Ids From File")});
    // Forgets the message from the start, so that the next comparison covers the exit alone. One
    // message there also means that the settings were saved without complaint.
    messages_.clear();
    form->close();
    EXPECT_EQ(messages_, QStringList {QStringLiteral("Error in Saving Old Message Ids in File")});
}

TEST_F(MainFormSafety, TheFirstStartAccountDialogIsCentredOnTheScreen)
{
    auto form = Start();
    test::SpeechWarningAnswerer warningAnswerer(*form);
    QRect shownAt;
    bool accountAsked = false;
    ModalAnswerer answerer([&](QWidget* modal) {
        if (auto* splash = qobject_cast<TSplashScreenForm*>(modal)) {
            test::NamedChild<QPushButton>(*splash, QStringLiteral("OkayButton"))->click();
            return;
        }
        accountAsked = true;
        // Measured while the dialog is still up, before reject() takes it down.
        shownAt = modal->frameGeometry();
        static_cast<QDialog*>(modal)->reject();
    });
    form->FormShow();
    ASSERT_TRUE(accountAsked);
    const QPoint screenCentre = QGuiApplication::primaryScreen()->availableGeometry().center();
    EXPECT_LE((shownAt.center() - screenCentre).manhattanLength(), 10)
        << shownAt.x() << "," << shownAt.y() << " " << shownAt.width() << "x" << shownAt.height();
}

TEST_F(MainFormSafety, TheErrorDialogWaitsUntilTheDialogTheUserWorksInIsClosed)
{
    auto form = Start();
    form->Round().AccountAt(0) = TAccount { QStringLiteral("h"), QStringLiteral("u"), QStringLiteral("p") };
    form->show();
    TSettingsForm& settings = form->SettingsForm();
    const QString text = QStringLiteral("Error: Cannot Connect to the Mail Server:Error No. 10061");

    bool boxOverTheDialog = false;
    bool answered = false;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // Passes over moments with no modal window, the settings dialog itself and a box that is
        // not visible yet. What remains is the error box.
        if (!modal || modal == &settings || !modal->isVisible())
            return;
        // Once true it stays true, so a single sighting of the box together with the settings
        // dialog fails the test.
        boxOverTheDialog = boxOverTheDialog || settings.isVisible();
        static_cast<QDialog*>(modal)->done(1);
        answered = true;
    });
    bool asked = false;
    QString paneWhileOpen;
    // Inside the settings dialog's own loop, a check fails and asks.
    QTimer::singleShot(0, &settings, [&] {
        answer.start(5);
        // Must be queued before AskErrorResponse(), which waits for an answer. Until it closes the
        // dialog, the 5 millisecond timer has about 60 chances to catch a box that opened too
        // early.
        QTimer::singleShot(300, &settings, [&] {
            // Read before reject(), so it proves that the pane had the text while the dialog was
            // still open.
            paneWhileOpen = form->ConnectionMessageMemo->toPlainText();
            settings.reject();
        });
        form->AskErrorResponse(text);
        asked = true;
    });
    settings.exec();
    ASSERT_TRUE(WaitUntil([&] { return asked; }));
    EXPECT_TRUE(answered) << "the box opened once the dialog was closed";
    EXPECT_FALSE(boxOverTheDialog) << "no box over the settings dialog";
    EXPECT_TRUE(paneWhileOpen.contains(text)) << "the pane told at once: " << paneWhileOpen.toStdString();
}

TEST_F(MainFormSafety, TheConnectionPageGivesEachControlTheHeightItsFontNeeds)
{
    auto form = Start();
    TSettingsForm& settings = form->SettingsForm();
    auto* tabs = settings.findChild<QTabWidget*>(QStringLiteral("SettingsPageControl"));
    auto* list = settings.findChild<QComboBox*>(QStringLiteral("DUNConnectionsComboBox"));
    ASSERT_NE(tabs, nullptr);
    ASSERT_NE(list, nullptr);
    // A tab widget shows just its current page, so without this the list would never become
    // visible and the wait below would fail.
    tabs->setCurrentWidget(settings.findChild<QWidget*>(QStringLiteral("ConnectionSettingsTabSheet")));
    settings.show();
    ASSERT_TRUE(WaitUntil([list] { return list->isVisible(); }));
    EXPECT_GE(list->height(), list->sizeHint().height());
    // Covers push buttons, check boxes and radio buttons alike, since they share this base class,
    // and so takes in any that are added to the page later.
    for (const auto* box : settings.findChild<QWidget*>(QStringLiteral("ConnectionSettingsTabSheet"))->findChildren<QAbstractButton*>())
        EXPECT_GE(box->height(), box->sizeHint().height()) << box->objectName().toStdString();
    settings.hide();
}

} // namespace
} // namespace korvel::test
