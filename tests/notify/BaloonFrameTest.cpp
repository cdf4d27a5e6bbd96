// The Messages window on a real X server with a window manager (openbox) and
// a panel along the bottom edge (trayer, reserving its strut): the window
// manager frames the window only after it is shown, and the window must
// still end up fully on the screen, its frame's bottom on the panel's top.

#include "notify/BaloonForm.h"
#include "mail/DeletionQueue.h"
#include "mail/MailView.h"
#include "tests/support/OpenboxDesktop.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::test {
namespace {

constexpr int kPanelHeight = 28;

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

class BaloonFrame : public ::testing::Test {
protected:
    static void SetUpTestSuite() { desktop_ = new OpenboxDesktop(kPanelHeight); }
    static void TearDownTestSuite()
    {
        delete desktop_;
        desktop_ = nullptr;
    }

    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
        ASSERT_EQ(Available().bottom() + 1, QGuiApplication::primaryScreen()->geometry().height() - kPanelHeight)
            << "no window manager or panel";
        form_ = std::make_unique<TBaloonForm>(mail_, deletes_);
        TMailInfo message;
        message.MessageId = QStringLiteral("<1@x>");
        message.SenderName = QStringLiteral("Ann");
        message.Subject = QStringLiteral("Hello");
        shown_ = {message, message};
        shown_[1].MessageId = QStringLiteral("<2@x>");
    }

    // Waits for the window manager's frame and a placing that counts it.
    void ExpectFullyOnScreenAbovePanel()
    {
        const auto placed = [this] {
            const QRect frame = form_->frameGeometry();
            return frame.height() > form_->height() && frame.bottom() == Available().bottom();
        };
        EXPECT_TRUE(WaitUntil(placed)) << "frame " << form_->frameGeometry().y() << "+"
                                       << form_->frameGeometry().height() << ", available bottom "
                                       << Available().bottom();
        const QRect frame = form_->frameGeometry();
        EXPECT_TRUE(Available().contains(frame)) << "off the work area";
        EXPECT_EQ(frame.right(), Available().right() - 15);
        const QRect button(form_->MessageDeleteButton->mapToGlobal(QPoint(0, 0)), form_->MessageDeleteButton->size());
        EXPECT_TRUE(Available().contains(button)) << "the Delete button is off the screen or on the panel";
    }

    MailView mail_;
    TMailList& shown_ = mail_.ShownMessages;
    DeletionQueue deletes_;
    std::unique_ptr<TBaloonForm> form_;
    static OpenboxDesktop* desktop_;
};

OpenboxDesktop* BaloonFrame::desktop_ = nullptr;

TEST_F(BaloonFrame, TheFirstShowingAndTheNextSitAboveThePanel)
{
    form_->ShowSummary(QStringLiteral("2 Messages:\rAnn , Hello\rAnn , Hello\r"));
    ExpectFullyOnScreenAbovePanel();

    form_->hide();
    form_->ShowSummary(QStringLiteral("1 Message:\rAnn , Hello\r"));
    ExpectFullyOnScreenAbovePanel();
}

} // namespace
} // namespace korvel::test
