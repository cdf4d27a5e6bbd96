// The Messages window on a real X server with a window manager (openbox) and
// a panel along the bottom edge (trayer, reserving its strut), or with none
// (KORVEL_TEST_PANEL_HEIGHT=0): the window manager frames the window only
// after it is shown, and the window must still end up fully on the screen,
// its frame's bottom on the panel's top, every row within reach, also when
// a panel comes or goes while it is open.

#include "notify/BaloonForm.h"
#include "mail/DeletionQueue.h"
#include "mail/MailView.h"
#include "tests/notify/MessageGridCells.h"
#include "tests/support/OpenboxDesktop.h"
#include "tests/support/WaitUntil.h"

#include <QApplication>
#include <QProcess>
#include <QGuiApplication>
#include <QScreen>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::test {
namespace {

const int kPanelHeight = qEnvironmentVariableIsSet("KORVEL_TEST_PANEL_HEIGHT")
    ? qEnvironmentVariableIntValue("KORVEL_TEST_PANEL_HEIGHT")
    : 28;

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
        // Where Qt believes it is, where the X server has it, and the
        // controls laid out in it.
        const auto placed = [this] {
            const QRect frame = form_->frameGeometry();
            return frame.height() > form_->height() && frame.bottom() == Available().bottom()
                && form_->mapToGlobal(QPoint(0, 0)) == form_->geometry().topLeft()
                && form_->Panel1->geometry().bottom() == form_->rect().bottom();
        };
        EXPECT_TRUE(WaitUntil(placed)) << "frame " << form_->frameGeometry().y() << "+"
                                       << form_->frameGeometry().height() << ", available bottom "
                                       << Available().bottom() << ", on the X server at "
                                       << form_->mapToGlobal(QPoint(0, 0)).y();
        const QRect frame = form_->frameGeometry();
        EXPECT_TRUE(Available().contains(frame)) << "off the work area";
        EXPECT_EQ(frame.right(), Available().right() - 15);
        const QRect button(form_->MessageDeleteButton->mapToGlobal(QPoint(0, 0)), form_->MessageDeleteButton->size());
        EXPECT_TRUE(Available().contains(button)) << "the Delete button is off the screen or on the panel";
    }

    // A summary of count messages, with its records.
    QString Summary(int count)
    {
        shown_.clear();
        QString text = QStringLiteral("%1 Messages:\r").arg(count);
        for (int n = 1; n <= count; ++n) {
            TMailInfo message;
            message.MessageId = QStringLiteral("<%1@x>").arg(n);
            message.SenderName = QStringLiteral("Ann");
            message.Subject = QStringLiteral("Hello %1").arg(n);
            shown_ << message;
            text += QStringLiteral("Ann , Hello %1\r").arg(n);
        }
        return text;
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

TEST_F(BaloonFrame, AShowingAgainIsPlacedByItsFrameAtOnce)
{
    form_->ShowSummary(Summary(2));
    ExpectFullyOnScreenAbovePanel();
    const QRect frame = form_->frameGeometry();
    const QRect inside = form_->geometry();
    const QMargins margins(inside.left() - frame.left(), inside.top() - frame.top(), frame.right() - inside.right(),
                           frame.bottom() - inside.bottom());

    // Shown anew, X11 reports no frame for a while: the window is placed for
    // the frame it will have, not for none, before any event of the window
    // manager's comes.
    for (const int count : {3, 12}) {
        SCOPED_TRACE(count);
        form_->hide();
        form_->ShowSummary(Summary(count));
        const QRect framed = form_->geometry().marginsAdded(margins);
        EXPECT_TRUE(Available().contains(framed)) << "frame asked for at " << framed.y() << "+" << framed.height()
                                                  << ", the work area ends at " << Available().bottom();
        ExpectFullyOnScreenAbovePanel();
    }
}

TEST_F(BaloonFrame, TheLastRowOfALongListCanBeBroughtIntoView)
{
    for (const int count : {5, 8, 30}) {
        SCOPED_TRACE(count);
        form_->hide();
        form_->ShowSummary(Summary(count));
        ExpectFullyOnScreenAbovePanel();
        QTableView& grid = *form_->MessageGrid;
        grid.setFocus();
        // The last row, brought into view by the keyboard, whole inside the
        // grid and on the screen (where the X server has the window).
        QRect onScreen;
        const auto lastRowInView = [&] {
            QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
            const QRect row = grid.visualRect(grid.currentIndex());
            onScreen = QRect(grid.viewport()->mapToGlobal(row.topLeft()), row.size());
            return grid.currentIndex().row() == count - 1 && grid.viewport()->rect().contains(row)
                && Available().contains(onScreen);
        };
        EXPECT_TRUE(WaitUntil(lastRowInView)) << "the last row at " << onScreen.y() << "+" << onScreen.height()
                                              << ", the screen's work area ends at " << Available().bottom();
        EXPECT_EQ(GridCell(grid, count - 1, 1), QStringLiteral("Hello %1").arg(count));
    }
}

// A second panel along the bottom edge, reserving the given height of the
// screen (counted from its bottom, so it lies above the first panel) through
// _NET_WM_STRUT_PARTIAL; gone when destroyed.
class StrutPanel {
public:
    explicit StrutPanel(int reservedHeight)
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        window_.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
        window_.setGeometry(screen.left(), screen.bottom() + 1 - reservedHeight, screen.width(), reservedHeight);
        window_.show();
        const QString strut
            = QStringLiteral("0,0,0,%1,0,0,0,0,0,0,%2,%3").arg(reservedHeight).arg(screen.left()).arg(screen.right());
        QProcess::execute(QStringLiteral("xprop"),
                          {QStringLiteral("-id"), QString::number(window_.winId()), QStringLiteral("-f"),
                           QStringLiteral("_NET_WM_STRUT_PARTIAL"), QStringLiteral("32c"), QStringLiteral("-set"),
                           QStringLiteral("_NET_WM_STRUT_PARTIAL"), strut});
    }

private:
    QWidget window_;
};

TEST_F(BaloonFrame, APanelThatComesOrGoesWhileTheWindowIsOpenMovesItAgain)
{
    form_->ShowSummary(Summary(11));
    ExpectFullyOnScreenAbovePanel();
    const int bottom = Available().bottom();
    {
        // The window is open and nothing refreshes it: it moves above the
        // new panel by itself.
        const StrutPanel panel(kPanelHeight + 40);
        ASSERT_TRUE(WaitUntil([&] { return Available().bottom() == bottom - 40; })) << "the strut is not counted";
        ExpectFullyOnScreenAbovePanel();
    }
    // The panel gone, the window goes back down to where it was made to sit.
    ASSERT_TRUE(WaitUntil([&] { return Available().bottom() == bottom; }));
    ExpectFullyOnScreenAbovePanel();
}

} // namespace
} // namespace korvel::test
