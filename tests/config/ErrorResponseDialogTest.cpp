// The error dialog of a failed check: its look, its results and its text.

#include "config/ErrorResponseDialog.h"

#include "tests/config/ModalDriver.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <ostream>

#include <functional>

namespace korvel {
namespace {

QLineEdit* ErrorLine(const QWidget& dialog)
{
    return dialog.findChild<QLineEdit*>(QStringLiteral("ErrorEditBox"));
}

QPushButton* Button(const QWidget& dialog, const char* name)
{
    return dialog.findChild<QPushButton*>(QLatin1String(name));
}

TEST(ErrorResponseDialogTest, HasItsCaptionAReadOnlyLineAndTwoButtons)
{
    TErrorResponseDialogBox dialog;
    EXPECT_EQ(dialog.windowTitle(), "Korvel the Drossbane - Error checking mail");
    EXPECT_EQ(dialog.size(), QSize(385, 90));

    QLineEdit* line = ErrorLine(dialog);
    ASSERT_NE(line, nullptr);
    EXPECT_TRUE(line->isReadOnly());
    EXPECT_FALSE(line->hasFrame());
    EXPECT_EQ(line->geometry(), QRect(0, 16, 385, 24));

    QPushButton* go = Button(dialog, "ContinueBtn");
    QPushButton* stop = Button(dialog, "CancelBtn");
    ASSERT_NE(go, nullptr);
    ASSERT_NE(stop, nullptr);
    EXPECT_EQ(go->text(), "Continue Checking");
    EXPECT_EQ(stop->text(), "Stop Checking");
    EXPECT_TRUE(go->isDefault());
    EXPECT_FALSE(stop->isDefault());
    EXPECT_EQ(go->geometry(), QRect(31, 54, 144, 30));
    EXPECT_EQ(stop->geometry(), QRect(210, 54, 144, 30));
}

struct AnswerCase {
    const char* name;
    std::function<void(QWidget*)> answer;
    int expected;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class ErrorResponseAnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(ErrorResponseAnswerTest, ContinuesOnlyByContinueCheckingOrEnter)
{
    TErrorResponseDialogBox dialog;
    test::ModalDriver driver(GetParam().answer);
    EXPECT_EQ(dialog.AskWithErrorText(QStringLiteral("Connection refused")), GetParam().expected);
    EXPECT_TRUE(driver.Ran());
}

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
                       Button(*d, "CancelBtn")->setFocus(Qt::TabFocusReason);
                       test::PressKey(d, Qt::Key_Return);
                   },
                   TErrorResponseDialogBox::kStopChecking},
        AnswerCase{"Escape", [](QWidget* d) { test::PressKey(d, Qt::Key_Escape); },
                   TErrorResponseDialogBox::kStopChecking},
        AnswerCase{"CloseBox", [](QWidget* d) { d->close(); }, TErrorResponseDialogBox::kStopChecking}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ErrorResponseDialogTest, ShowsTheTextAsItCameAndFromItsStart)
{
    const QString text = QStringLiteral("<b>-ERR</b> &amp; a server reply long enough to run well past the "
                                        "right edge of the line, so that only its start fits");
    TErrorResponseDialogBox dialog;
    QString shown;
    int cursor = -1;
    test::ModalDriver driver([&](QWidget* d) {
        shown = ErrorLine(*d)->displayText();
        cursor = ErrorLine(*d)->cursorPosition();
        d->close();
    });
    dialog.AskWithErrorText(text);
    EXPECT_EQ(shown, text);
    EXPECT_EQ(cursor, 0);

    // The text is replaced on every use.
    test::ModalDriver again([&](QWidget* d) {
        shown = ErrorLine(*d)->text();
        d->close();
    });
    dialog.AskWithErrorText(QStringLiteral("Host not found"));
    EXPECT_EQ(shown, "Host not found");
}

} // namespace
} // namespace korvel
