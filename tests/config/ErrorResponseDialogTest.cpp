// The error dialog of a failed check: its look, its results and its text.

#include "config/ErrorResponseDialog.h"

#include "tests/config/ModalDriver.h"

#include <QScrollBar>
#include <QTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace korvel {
namespace {

// Gives null when the dialog has no such child, which the first test checks before using it.
QTextEdit* ErrorText(const QWidget& dialog) { return dialog.findChild<QTextEdit*>(QStringLiteral("ErrorEditBox")); }

QPushButton* Button(const QWidget& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

TEST(ErrorResponseDialogTest, HasItsCaptionAReadOnlyLineAndTwoButtons)
{
    TErrorResponseDialogBox dialog;
    EXPECT_EQ(dialog.windowTitle(), "Korvel the Drossbane - Error checking mail");
    EXPECT_EQ(dialog.size(), QSize(385, 90));

    QTextEdit* line = ErrorText(dialog);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_EQ(line->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(line->geometry(), QRect(0, 16, 385, 24));

    QPushButton* go = Button(dialog, "ContinueBtn");
    QPushButton* stop = Button(dialog, "CancelBtn");
    ASSERT_NE(go, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(go->text(), "Continue Checking");
    EXPECT_EQ(stop->text(), "Stop Checking");
    EXPECT_TRUE(go->isDefault());
    EXPECT_FALSE(stop->isDefault());
    // The buttons stand evenly: 31 pixels are free on the left, and on the right 385 - (210 + 144)
    // = 31 again.
    EXPECT_EQ(go->geometry(), QRect(31, 54, 144, 30));
    EXPECT_EQ(stop->geometry(), QRect(210, 54, 144, 30));
}

struct AnswerCase {
    const char* name;
    // Runs while the dialog is open and must end it, or AskWithErrorText would not return.
    std::function<void(QWidget*)> answer;
    int expected;
};

// GoogleTest finds this by the argument's type and prints the case's name in a failure in place of
// its raw bytes.
void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ErrorResponseAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ErrorResponseAnswerTest, ContinuesOnlyByContinueCheckingOrEnter)
{
    TErrorResponseDialogBox dialog;
    // Must be set up before the question is asked, since the call below blocks until the dialog
    // closes.
    test::ModalDriver driver(GetParam().answer);
    EXPECT_EQ(dialog.AskWithErrorText(QStringLiteral("Connection refused")), GetParam().expected);
    // Shows that the dialog was really opened and answered, and that the result did not come about
    // without it.
    EXPECT_TRUE(driver.Ran());
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Answers, ErrorResponseAnswerTest,
    ::testing::Values(
        AnswerCase{"ContinueButton", [](QWidget* d) { Button(*d, "ContinueBtn")->click(); },
                   TErrorResponseDialogBox::kContinueChecking},
        AnswerCase{"Enter", [](QWidget* d) { test::PressKey(d, Qt::Key_Return); },
                   TErrorResponseDialogBox::kContinueChecking},
        AnswerCase{"StopButton", [](QWidget* d) { Button(*d, "CancelBtn")->click(); },
                   TErrorResponseDialogBox::kStopChecking},
        AnswerCase{"EnterOnFocusedStopButton",
                   [](QWidget* d) {
                       // Enter presses the button that has the focus before the default one, so
                       // the same key that continues in the "Enter" case stops here.
                       Button(*d, "CancelBtn")->setFocus(Qt::TabFocusReason);
                       test::PressKey(d, Qt::Key_Return);
                   },
                   TErrorResponseDialogBox::kStopChecking},
        AnswerCase{"Escape", [](QWidget* d) { test::PressKey(d, Qt::Key_Escape); },
                   TErrorResponseDialogBox::kStopChecking},
        AnswerCase{"CloseBox", [](QWidget* d) { d->close(); }, TErrorResponseDialogBox::kStopChecking}),
    [](const auto& info) { return std::string(info.param.name); });

// Copies of what the dialog showed, taken while it was open, so they can be checked after it has
// closed.
struct Shown {
    QString text;
    QSize dialog;
    QRect box;
    int buttonTop = 0;
    bool scrolls = false;
    int contentHeight = 0;
};

// Asks with text and records what the dialog shows.
Shown Ask(TErrorResponseDialogBox& dialog, const QString& text)
{
    Shown shown;
    test::ModalDriver driver([&](QWidget* d) {
        QTextEdit* box = ErrorText(*d);
        // The values are matched to the fields of Shown by position, so both must keep the same
        // order.
        shown = {box->toPlainText(),
                 d->size(),
                 box->geometry(),
                 Button(*d, "ContinueBtn")->geometry().top(),
                 box->verticalScrollBar()->maximum() > 0,
                 int(box->document()->size().height())};
        // Ends the question once everything is recorded. The answer it gives is of no interest
        // here.
        d->close();
    });
    dialog.AskWithErrorText(text);
    return shown;
}

TEST(ErrorResponseDialogTest, ALongTextWrapsAndTheDialogGrowsToShowAllOfIt)
{
    // A certificate error is far wider than the dialog, and a reason may
    // hold no blank to break at.
    const QString text = QStringLiteral("Error: The mail server's certificate is not trusted: self-signed certificate "
                                        "in certificate chain for ")
        + QString(200, u'x') + QStringLiteral(".example.org");
    TErrorResponseDialogBox dialog;
    const Shown shown = Ask(dialog, text);
    EXPECT_EQ(shown.text, text);
    EXPECT_EQ(shown.dialog.width(), TErrorResponseDialogBox::kWidth);
    EXPECT_GT(shown.dialog.height(), TErrorResponseDialogBox::kMinHeight);
    EXPECT_FALSE(shown.scrolls) << "all of the text is on show";
    // The box must be at least as tall as the laid-out text, a second proof beside the missing
    // scroll range that nothing is cut off.
    EXPECT_GE(shown.box.height(), shown.contentHeight);
    // QRect's bottom() is the last row inside the box: top 16 and height 24 give 39. A greater
    // button top therefore means no shared row.
    EXPECT_GT(shown.buttonTop, shown.box.bottom()) << "the buttons stay below the text";

    // A one-line text gives the smallest size again.
    EXPECT_EQ(Ask(dialog, QStringLiteral("Host not found")).dialog, QSize(385, 90));
}

TEST(ErrorResponseDialogTest, ATextTallerThanItsLimitScrollsInsideABoundedDialog)
{
    // 200 short lines force the height past its limit by line count alone, without any wrapping.
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << QStringLiteral("line %1").arg(i);
    TErrorResponseDialogBox dialog;
    const Shown shown = Ask(dialog, lines.join(u'\n'));
    EXPECT_EQ(shown.box.height(), TErrorResponseDialogBox::kMaxTextHeight);
    EXPECT_TRUE(shown.scrolls);
}

TEST(ErrorResponseDialogTest, ShowsTheTextAsItCameFromItsStart)
{
    // Read as HTML, this would come back as "-ERR & a server reply". Getting the tags and the
    // entity back unchanged proves it was set as plain text.
    const QString text = QStringLiteral("<b>-ERR</b> &amp; a server reply");
    TErrorResponseDialogBox dialog;
    // Starts at a value no cursor can have, so a driver that never ran is not mistaken for a
    // cursor at the start.
    int cursor = -1;
    QString shown;
    test::ModalDriver driver([&](QWidget* d) {
        shown = ErrorText(*d)->toPlainText();
        cursor = ErrorText(*d)->textCursor().position();
        d->close();
    });
    dialog.AskWithErrorText(text);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(cursor, 0);
}

} // namespace
} // namespace korvel
