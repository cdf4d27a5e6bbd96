// The Messages window: captions and rows for a summary, its place, and the
// delete command by button and by key, with the question answered both ways.

#include "notify/BaloonForm.h"
#include "mail/DeletionQueue.h"
#include "mail/MailView.h"
#include "tests/config/ModalDriver.h"
#include "tests/notify/MessageGridCells.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QMessageBox>
#include <QHelpEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QScreen>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>

#include <gtest/gtest.h>

#include <malloc.h>

#include <ostream>

namespace korvel::test {
namespace {

// Shows message lists in a real TBaloonForm and checks its caption, rows, selection, size and what
// its delete command queues. A test fills shown, which is the form's own list in mail, and then
// calls ShowSummary: the rows come from the list, while the caption and the height come from the
// text. Delete presses the button, and a ModalDriver answers the question while that click is
// still running. A confirmed delete takes the message out of shown and adds an entry to deletes.
// The list must therefore be set before ShowSummary, and the driver must exist before the question
// opens.
TMailInfo Message(const QString& id, const QString& name, const QString& subject)
{
    TMailInfo message;
    message.MessageId = id;
    // The space at the end is why the expected rows read "Ann |One".
    message.SenderName = name + QStringLiteral(" ");
    message.From = name + QStringLiteral(" <") + name.toLower() + QStringLiteral("@example.org>");
    message.Subject = subject;
    return message;
}

// What the heap holds in use, in small blocks and in mapped large ones.
qint64 HeapInUse()
{
    const struct mallinfo2 heap = mallinfo2();
    // Signed, so that a heap that shrank between two readings gives a negative difference instead
    // of a huge one.
    return qint64(heap.uordblks + heap.hblkhd);
}

// Holds one form with the mail view and delete queue it works on, new for each test, and helpers
// that read the grid as text and run the delete command.
class BaloonForm : public ::testing::Test {
protected:
    // Gives one "sender|subject" entry per grid row. An empty list still has one blank row, so it
    // reads as {"|"} and not as an empty result.
    QStringList Rows() const
    {
        QStringList rows;
        for (int row = 0; row < GridRows(*form.MessageGrid); ++row)
            rows << GridCell(*form.MessageGrid, row, 0) + QStringLiteral("|") + GridCell(*form.MessageGrid, row, 1);
        return rows;
    }
    // Gives -1 when the grid has no current row.
    int SelectedRow() const { return form.MessageGrid->currentIndex().row(); }
    bool IsBold(int row) const
    {
        return form.MessageGrid->model()->index(row, 0).data(Qt::FontRole).value<QFont>().bold();
    }
    // Replaces the list and shows it again, so a test may call it twice to start over. The delete
    // queue is left as it is.
    void ShowThree()
    {
        shown = {Message("<1@x>", "Ann", "One"), Message("<2@x>", "Bob", "Two"), Message("<3@x>", "Cy", "Three")};
        form.ShowSummary(QStringLiteral("3 Messages:\rAnn , One\rBob , Two\rCy , Three\r"));
    }
    // Runs the delete command; the question is answered with button.
    // Returns the question's text, or "no question".
    QString Delete(QMessageBox::StandardButton button, const std::function<void()>& whileAsking = {})
    {
        QString asked = QStringLiteral("no question");
        // Made before the click, because the question box holds up click() until something answers
        // it.
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            // Leaves just this handler, not the test, when the modal window is something else.
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->windowTitle(), QStringLiteral("Deleting Message"));
            // Sender and subject come from received mail, so markup in them must not be
            // interpreted.
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            asked = box->text();
            // Runs with the question still open, which lets a test change the list between asking
            // and answering.
            if (whileAsking)
                whileAsking();
            box->button(button)->click();
        });
        // Returns after the box has closed, so asked is filled in by then.
        form.MessageDeleteButton->click();
        return asked;
    }
    QStringList QueuedSubjects() const
    {
        QStringList subjects;
        for (const TDeleteMailInfo& entry : deletes.PendingDeletes()) {
            // Entries made here carry no message number. Id, subject and sender say which message
            // is meant.
            EXPECT_EQ(entry.MessageNumber, -1);
            subjects << entry.Subject;
        }
        return subjects;
    }

    MailView mail;
    // A reference, not a copy: a confirmed delete in the form shrinks this very list.
    TMailList& shown = mail.ShownMessages;
    DeletionQueue deletes;
    // Declared last because it is built from mail and deletes, and so that it is destroyed before
    // them.
    TBaloonForm form {mail, deletes};
};

TEST_F(BaloonForm, ASummaryGivesTheCaptionTheRowsAndTheDeleteButton)
{
    EXPECT_FALSE(form.isVisible()) << "hidden until the first summary";
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Messages"));

    struct Case {
        const char* text;
        TMailList messages;
        const char* caption;
        QStringList rows;
    };
    // The order counts, as the cases run on the same form: the last one expects the caption that
    // the one before it left.
    const Case cases[] = {
        {" No Messages.\r", {}, " No Messages.", {"|"}},
        {"One Message :\rAnn , Hi", {Message("<1@x>", "Ann", "Hi")}, "One Message :", {"Ann |Hi"}},
        {"3 Messages:\rAnn , One\rBob , Two\rCy , Three\r",
         {Message("<1@x>", "Ann", "One"), Message("<2@x>", "Bob", "Two"), Message("<3@x>", "Cy", "Three")},
         "3 Messages:",
         {"Ann |One", "Bob |Two", "Cy |Three"}},
        // A text without CR leaves the caption as it was.
        {"no line end", {Message("<1@x>", "Ann", "Hi")}, "3 Messages:", {"Ann |Hi"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        shown = c.messages;
        form.ShowSummary(QString::fromUtf8(c.text));
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(form.MessageDeleteButton->isEnabled(), !c.messages.isEmpty());
        EXPECT_EQ(form.MessageGrid->selectionModel()->hasSelection(), !c.messages.isEmpty())
            << "the blank row of an empty list is not selected";
    }
    EXPECT_NE(QApplication::activeWindow(), &form) << "shown without taking the focus";
    EXPECT_TRUE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));

    form.close(); // the close box
    EXPECT_FALSE(form.isVisible());
    form.ShowSummary(QStringLiteral(" No Messages.\r"));
    EXPECT_TRUE(form.isVisible()) << "closing only hid it";
}

TEST_F(BaloonForm, TheColumnsFitTheGridAndACutCellShowsItsWholeTextAsItsTip)
{
    // Long enough to be cut in its column, and with tags in it to show whether the tip treats it
    // as markup.
    const QString longSubject = QStringList(8, QStringLiteral("<b>Minutes</b> of the meeting")).join(u' ');
    shown = {Message("<1@x>", "Ann", "Hi"), Message("<2@x>", "Bob", longSubject)};
    form.ShowSummary(QStringLiteral("2 Messages:\rAnn , Hi\rBob , Minutes\r"));
    for (const int width : {TBaloonForm::kClientWidth, 700, 250}) {
        SCOPED_TRACE(width);
        form.resize(width, form.height());
        // The columns may follow the new width only once the event loop has run, so this waits
        // until they fill the viewport exactly.
        ASSERT_TRUE(WaitUntil([&] {
            const QTableView& grid = *form.MessageGrid;
            return grid.viewport()->width() > 0
                && grid.columnWidth(0) + grid.columnWidth(1) == grid.viewport()->width();
        })) << form.MessageGrid->columnWidth(0)
            << " + " << form.MessageGrid->columnWidth(1) << " for " << form.MessageGrid->viewport()->width();
        EXPECT_GT(form.MessageGrid->columnWidth(0), form.MessageGrid->viewport()->width() / 4);
        EXPECT_FALSE(form.MessageGrid->horizontalScrollBar()->isVisible());
    }

    // Sends the grid the help event that a resting mouse would cause, aimed at the middle of the
    // cell, so the test needs no real pointer.
    const auto tipOver = [&](int row, int column) {
        QWidget* viewport = form.MessageGrid->viewport();
        const QPoint at = form.MessageGrid->visualRect(form.MessageGrid->model()->index(row, column)).center();
        QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &help);
    };
    // The short cell goes first, since a tip still showing from the long one would spoil this
    // check.
    tipOver(0, 1);
    EXPECT_FALSE(QToolTip::isVisible()) << "a cell that shows its whole text has no tip";
    tipOver(1, 1);
    ASSERT_TRUE(WaitUntil([] { return QToolTip::isVisible(); }));
    QTextDocument shownTip;
    // Reading the tip as HTML shows what the user sees: tags that were not escaped would disappear
    // here and the comparison would fail.
    shownTip.setHtml(QToolTip::text());
    EXPECT_EQ(shownTip.toPlainText(), longSubject) << "the whole subject, as plain text";
    // The tip belongs to the application, not to the form, and would otherwise stay up for later
    // tests.
    QToolTip::hideText();
}

TEST_F(BaloonForm, ItsHeightFollowsTheTextAndStaysOnTheScreen)
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    form.ShowSummary(QStringLiteral("One Message :\rAnn , Hi"));
    const int oneLine = form.frameGeometry().height();
    EXPECT_EQ(form.frameGeometry().bottom(), available.bottom()) << "just above a bottom panel";
    // QRect::right() is one less than left plus width, hence the + 1 on both sides. On a screen
    // 1920 wide the form ends at 1905, leaving a gap of 15.
    EXPECT_EQ(form.frameGeometry().right() + 1, available.right() + 1 - 15);

    form.ShowSummary(QStringLiteral("3 Messages:\rAnn , One\rBob , Two\rCy , Three\r"));
    EXPECT_GT(form.frameGeometry().height(), oneLine);

    // A subject far longer than the screen is tall.
    shown = {Message("<1@x>", "Ann", QStringLiteral("many words ").repeated(20000))};
    // The subject is 11 characters repeated 20000 times. It goes into the text too, because the
    // height follows the text.
    form.ShowSummary(QStringLiteral("One Message :\rAnn , ") + shown[0].Subject);
    EXPECT_LE(form.frameGeometry().height(), available.height());
    EXPECT_GE(form.frameGeometry().top(), available.top());
    const int tallest = form.frameGeometry().height();

    // A line per message of a large mailbox: as tall as the screen lets it
    // be; a few lines less than a screen: shorter.
    const auto summary = [](int lines) {
        QString text = QStringLiteral("%1 Messages:\r").arg(lines);
        for (int n = 1; n <= lines; ++n)
            text += QStringLiteral("Sender %1, Report number %1\r").arg(n);
        return text;
    };
    // The list still holds one message, so the height reached here comes from the lines of the
    // text.
    form.ShowSummary(summary(10000));
    EXPECT_EQ(form.frameGeometry().height(), tallest);
    const int lineHeight = QFontMetrics(form.font()).height();
    // Half a screen of lines: with 1000 pixels and a line height of 20 that is 25 lines or 500
    // pixels, above the third asked for below and short of the full height.
    form.ShowSummary(summary(available.height() / lineHeight / 2));
    EXPECT_LT(form.frameGeometry().height(), tallest);
    EXPECT_GT(form.frameGeometry().height(), available.height() / 3);
}

TEST_F(BaloonForm, ConfirmedDeleteQueuesTheMessageAndTakesItsRowOut)
{
    ShowThree();
    ChooseRow(*form.MessageGrid, 1, 0);
    EXPECT_EQ(Delete(QMessageBox::Ok),
              QStringLiteral("Are you sure you want to delete this message?\n"
                             "From :Bob <bob@example.org>\nSubject : Two"));
    ASSERT_EQ(deletes.PendingDeletes().size(), 1);
    EXPECT_EQ(deletes.PendingDeletes()[0], (TDeleteMailInfo {-1, "<2@x>", "Two", "Bob <bob@example.org>"}));
    EXPECT_EQ(Rows(), (QStringList {"Ann |One", "Cy |Three"}));
    // After a delete the caption is made from the number of messages left and has no colon, unlike
    // the one taken from the summary.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("2 Messages"));

    // No row is chosen again. The selection stays on row 1, where "Three" has moved up, and then
    // falls back to "One", which gives the queue order checked below.
    Delete(QMessageBox::Ok);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("One Message"));
    Delete(QMessageBox::Ok);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("No Messages"));
    EXPECT_EQ(Rows(), QStringList {"|"});
    EXPECT_FALSE(form.MessageDeleteButton->isEnabled());
    EXPECT_EQ(QueuedSubjects(), (QStringList {"Two", "Three", "One"}));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(BaloonForm, CancelChangesNothing)
{
    ShowThree();
    // Makes sure the question was really asked. Without it the checks below would also pass if the
    // button did nothing.
    EXPECT_NE(Delete(QMessageBox::Cancel), QStringLiteral("no question"));
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
    EXPECT_EQ(shown.size(), 3);
    EXPECT_EQ(Rows().size(), 3);
    // The colon is still there, so the caption was not made anew.
    EXPECT_EQ(form.windowTitle(), QStringLiteral("3 Messages:"));
}

TEST_F(BaloonForm, TheDeleteKeyAsksTheSameQuestionAndDoesNothingOnAnEmptyList)
{
    ShowThree();
    ChooseRow(*form.MessageGrid, 2, 1);
    form.MessageGrid->setFocus();
    const Qt::KeyboardModifiers shiftStates[] = {Qt::NoModifier, Qt::ShiftModifier | Qt::ControlModifier};
    for (const Qt::KeyboardModifiers shift : shiftStates) {
        QString asked;
        ModalDriver driver([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            asked = box->text();
            box->button(QMessageBox::Cancel)->click();
        });
        // The command answers to the release of the key, and Shift or Ctrl held down makes no
        // difference.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, shift);
        QApplication::sendEvent(form.MessageGrid, &release);
        // The question is over when sendEvent returns, so asked already holds its text.
        EXPECT_TRUE(asked.endsWith(QStringLiteral("Subject : Three"))) << asked.toStdString();
    }

    shown.clear();
    form.ShowSummary(QStringLiteral(" No Messages.\r"));
    // Closes a question that should not have opened, so that a failure shows up in the check below
    // instead of blocking the test.
    ModalDriver driver([](QWidget* modal) { modal->close(); });
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(form.MessageGrid, &release);
    // Called directly, because a click on the disabled button would not reach the handler.
    form.MessageDeleteButtonClick();
    // Gives a wrongly opened box time to appear before the driver is asked whether it ran.
    ProcessEventsFor(50);
    EXPECT_FALSE(driver.Ran());
    EXPECT_TRUE(deletes.PendingDeletes().isEmpty());
}

TEST_F(BaloonForm, ASummaryThatRebuildsTheListWhileAskingIsHonoured)
{
    // The chosen message moved: the right record leaves.
    ShowThree();
    ChooseRow(*form.MessageGrid, 0, 0);
    // "One" was chosen in row 0, but by the time OK is pressed row 0 holds "Two". The message has
    // to be found again by its identity, and its id now differs in case, which must not matter.
    Delete(QMessageBox::Ok, [this] {
        shown = {Message("<2@x>", "Bob", "Two"), Message("<1@X>", "Ann", "One")};
        form.ShowSummary(QStringLiteral("2 Messages:\rBob , Two\rAnn , One\r"));
    });
    EXPECT_EQ(Rows(), QStringList {"Bob |Two"});
    EXPECT_EQ(QueuedSubjects(), QStringList {"One"});

    // The chosen message left the mailbox meanwhile: nothing changes.
    ShowThree();
    ChooseRow(*form.MessageGrid, 2, 0);
    Delete(QMessageBox::Ok, [this] {
        shown = {Message("<1@x>", "Ann", "One")};
        form.ShowSummary(QStringLiteral("One Message :\rAnn , One"));
    });
    EXPECT_EQ(Rows(), QStringList {"Ann |One"});
    // Still the entry from the first half: the vanished "Three" was not queued although OK was
    // pressed.
    EXPECT_EQ(QueuedSubjects(), QStringList {"One"});
}

TEST_F(BaloonForm, AMessageWithoutIdIsToldFromOthersWithoutIdAndShownAsPlainText)
{
    // Id and sender are the same for both, so the subject alone tells which one is meant.
    shown = {Message("", "Ann", "First"), Message("", "Ann", "<b>Second</b>")};
    form.ShowSummary(QStringLiteral("2 Messages:\r"));
    ChooseRow(*form.MessageGrid, 1, 0);
    const QString asked = Delete(QMessageBox::Ok);
    EXPECT_TRUE(asked.endsWith(QStringLiteral("Subject : <b>Second</b>"))) << asked.toStdString();
    EXPECT_EQ(Rows(), QStringList {"Ann |First"});
    ASSERT_EQ(deletes.PendingDeletes().size(), 1);
    EXPECT_EQ(deletes.PendingDeletes()[0], (TDeleteMailInfo {-1, "", "<b>Second</b>", "Ann <ann@example.org>"}));
}

TEST_F(BaloonForm, SenderAndSubjectAreShownAsPeopleReadThemAndQueuedAsReceived)
{
    TMailInfo german;
    german.MessageId = QStringLiteral("<de@x>");
    // In this encoding =C3=BC stands for ü and an underscore for a space, which gives "Jürgen
    // Müller".
    german.From = QStringLiteral("=?UTF-8?Q?J=C3=BCrgen_M=C3=BCller?= <j@x.de>");
    german.SenderName = QStringLiteral("Jürgen Müller"); // as the header reader makes it
    // Here =FC is ü and =DF is ß, so the word reads "Grüße". U+202E reverses the direction of the
    // text after it and could disguise a file name. It is left out of what is shown.
    german.Subject = QStringLiteral("=?iso-8859-1?q?Gr=FC=DFe?= \u202Eexe.txt");
    shown = {german};
    form.ShowSummary(QStringLiteral("One Message :\rJürgen Müller, Grüße exe.txt"));
    EXPECT_EQ(Rows(), QStringList {"Jürgen Müller|Grüße exe.txt"});
    const QString asked = Delete(QMessageBox::Ok);
    EXPECT_TRUE(asked.endsWith(QStringLiteral("From :Jürgen Müller <j@x.de>\nSubject : Grüße exe.txt")))
        << asked.toStdString();
    ASSERT_EQ(deletes.PendingDeletes().size(), 1);
    // The entry keeps the header texts undecoded, with the direction mark still in the subject.
    EXPECT_EQ(deletes.PendingDeletes()[0], (TDeleteMailInfo {-1, german.MessageId, german.Subject, german.From}));
}

TEST_F(BaloonForm, ABigMailboxIsShownWithoutACopyOfItsTextsAndRefreshesHoldNoMore)
{
    form.ShowSummary(QStringLiteral(" No Messages.\r")); // what any first showing costs
    constexpr int kMessages = 10000;
    for (int n = 0; n < kMessages; ++n) {
        shown << Message(QStringLiteral("<%1@x>").arg(n), QStringLiteral("Sender %1").arg(n),
                         QStringLiteral("=?UTF-8?Q?Report_n=C2=BA_%1?=").arg(n));
    }
    const QString summary = QStringLiteral("%1 Messages:\r").arg(kMessages);
    // Taken after the list is filled, so its own texts do not count towards what the form adds.
    const qint64 before = HeapInUse();
    form.ShowSummary(summary);
    // Lets painting and postponed clean-up happen before the heap is measured.
    QApplication::processEvents();
    const qint64 shownOnce = HeapInUse();
    // A copy of the texts, or an object per cell, costs hundreds of bytes a message.
    EXPECT_LT(shownOnce - before, 64 * kMessages) << "grew by " << shownOnce - before;
    for (int again = 0; again < 5; ++again) {
        form.ShowSummary(summary);
        QApplication::processEvents();
    }
    // Five refreshes together may keep at most 80,000 bytes, which is less than two bytes a
    // message for each of them.
    EXPECT_LT(HeapInUse() - shownOnce, 8 * kMessages) << "each refresh kept something";

    EXPECT_EQ(GridRows(*form.MessageGrid), kMessages);
    // The last row shows that texts are still decoded at the far end of the list: =C2=BA becomes º
    // and the underscores become spaces.
    EXPECT_EQ(GridCell(*form.MessageGrid, kMessages - 1, 1), QStringLiteral("Report n\u00BA %1").arg(kMessages - 1));
}

TEST_F(BaloonForm, ARefreshKeepsTheSameMessageOfTheSameMailboxSelected)
{
    ShowThree();
    ChooseRow(*form.MessageGrid, 2); // Cy's "Three"
    // A new message came first, and a copy of "Three" in another mailbox
    // took its old row.
    TMailInfo copyElsewhere = Message("<3@x>", "Cy", "Three");
    // Same id, sender and subject as the selected message, so the mailbox is the one thing that
    // tells them apart.
    copyElsewhere.Mailbox = 2;
    shown = {Message("<4@x>", "Dee", "Four"), Message("<1@x>", "Ann", "One"), copyElsewhere,
             Message("<3@x>", "Cy", "Three")};
    form.ShowSummary(QStringLiteral("4 Messages:\r"));
    // The selection went from row 2 to row 3 with its message. Keeping the row number would have
    // selected the copy.
    EXPECT_EQ(SelectedRow(), 3);
    Delete(QMessageBox::Ok);
    // The "Three" that remains is the copy from mailbox 2.
    EXPECT_EQ(Rows(), (QStringList {"Dee |Four", "Ann |One", "Cy |Three"}));
    ASSERT_EQ(QueuedSubjects(), QStringList {"Three"});

    // The selected message left the mailbox: the row it was in, the last
    // row when the list got shorter.
    ChooseRow(*form.MessageGrid, 1);
    // "One" was selected in row 1 and is gone, so the selection stays on row 1, which now holds
    // "Three".
    shown = {Message("<4@x>", "Dee", "Four"), Message("<3@x>", "Cy", "Three")};
    form.ShowSummary(QStringLiteral("2 Messages:\r"));
    EXPECT_EQ(SelectedRow(), 1);
    shown = {Message("<4@x>", "Dee", "Four")};
    form.ShowSummary(QStringLiteral("One Message :\r"));
    // Row 1 no longer exists, so the selection moves to the last row there is.
    EXPECT_EQ(SelectedRow(), 0);
}

TEST_F(BaloonForm, TheMessagesTheLastRoundFoundNewAreBold)
{
    TMailInfo copyElsewhere = Message("<1@x>", "Ann", "One");
    copyElsewhere.Mailbox = 2;
    // Set before the list is shown, so the first showing already has the marks. "<2@X>" has to
    // match "<2@x>", while the copy of "One" must not mark the row from the other mailbox.
    mail.NewMessages = {Message("<2@X>", "Bob", "Two"), copyElsewhere};
    ShowThree();
    EXPECT_FALSE(IsBold(0)) << "its copy in another mailbox is the new one";
    EXPECT_TRUE(IsBold(1));
    EXPECT_FALSE(IsBold(2));

    // Deleting a row moves no mark to another message.
    ChooseRow(*form.MessageGrid, 0);
    Delete(QMessageBox::Ok);
    // Bob's message moved up from row 1 and took its mark along.
    EXPECT_TRUE(IsBold(0));
    EXPECT_FALSE(IsBold(1));

    // A later round found nothing new: the same rows, none bold.
    mail.NewMessages.clear();
    // Renews the marks on their own, without another summary.
    form.MarkNewMessages();
    EXPECT_FALSE(IsBold(0));
    EXPECT_FALSE(IsBold(1));
}

TEST_F(BaloonForm, WithSeveralAccountsTheAccountIsNamedAndTheSubjectGetsTheRoom)
{
    // The function gets the whole list and returns one account name per message, in the same
    // order.
    form.SetAccountsOf([](const TMailList& messages) {
        QStringList names;
        for (const TMailInfo& message : messages)
            names << (message.Mailbox == 2 ? QStringLiteral("work") : QStringLiteral("home"));
        return names;
    });
    ShowThree();
    shown[2].Mailbox = 2;
    // Shown again because the mailbox was changed after ShowThree had filled the grid.
    form.ShowSummary(QStringLiteral("3 Messages:\r"));
    ASSERT_EQ(GridColumns(*form.MessageGrid), 3);
    EXPECT_EQ(GridHeader(*form.MessageGrid, 2), QStringLiteral("Account"));
    EXPECT_EQ(GridCell(*form.MessageGrid, 0, 2), QStringLiteral("home"));
    EXPECT_EQ(GridCell(*form.MessageGrid, 2, 2), QStringLiteral("work"));

    for (const int width : {TBaloonForm::kClientWidth, 700}) {
        SCOPED_TRACE(width);
        form.resize(width, form.height());
        const QTableView& grid = *form.MessageGrid;
        ASSERT_TRUE(WaitUntil([&] {
            return grid.columnWidth(0) + grid.columnWidth(1) + grid.columnWidth(2) == grid.viewport()->width();
        }));
        const int account = grid.columnWidth(2);
        // The lower limit is the column's own heading, which must fit even when the account names
        // are shorter.
        EXPECT_GE(account, grid.horizontalHeader()->fontMetrics().horizontalAdvance(QStringLiteral("Account")));
        EXPECT_LT(account, grid.viewport()->width() / 4) << "as wide as its names, no wider";
        EXPECT_GT(grid.columnWidth(1), grid.columnWidth(0)) << "the Subject gets the room";
    }

    ChooseRow(*form.MessageGrid, 2);
    // With accounts named, the question gains a last line that says which account the message is
    // in.
    EXPECT_EQ(Delete(QMessageBox::Ok),
              QStringLiteral("Are you sure you want to delete this message?\n"
                             "From :Cy <cy@example.org>\nSubject : Three\nAccount : work"));
}

} // namespace
} // namespace korvel::test
