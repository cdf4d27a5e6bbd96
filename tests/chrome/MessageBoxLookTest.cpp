// The message boxes' look: the icon theme's picture for the kind of box, or
// none and no room kept for it where the theme has no such picture; buttons
// with words only.

#include "chrome/MessageBoxLook.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

#include <QAbstractButton>
#include <QDir>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace korvel::test {
namespace {

// Points QIcon at a small icon theme written to a temporary folder, then measures real message
// boxes after GiveMessageBoxItsLook has styled them. The theme settings belong to the whole
// process, so the fixture swaps them before the test and puts the old ones back afterwards.
class MessageBoxLook : public ::testing::Test {
protected:
    // A desktop whose icon theme holds dialog-warning only.
    void SetUp() override
    {
        // Saved before the first assertion, because TearDown runs even when SetUp fails and would
        // otherwise restore empty values.
        previousPaths_ = QIcon::themeSearchPaths();
        previousTheme_ = QIcon::themeName();
        const QString folder = themes_.FilePath(QStringLiteral("korveltest/48x48/status"));
        ASSERT_TRUE(QDir().mkpath(folder));
        // The Directories entry must match the folder made above, or the theme lookup does not
        // find the picture.
        ASSERT_TRUE(themes_.WriteFile(QStringLiteral("korveltest/index.theme"),
                                      "[Icon Theme]\nName=korveltest\nDirectories=48x48/status\n\n"
                                      "[48x48/status]\nSize=48\nType=Fixed\n"));
        QImage warning(48, 48, QImage::Format_ARGB32);
        warning.fill(Qt::yellow);
        ASSERT_TRUE(warning.save(folder + QStringLiteral("/dialog-warning.png")));
        QIcon::setThemeSearchPaths({themes_.Path()});
        QIcon::setThemeName(QStringLiteral("korveltest"));
    }
    void TearDown() override
    {
        QIcon::setThemeName(previousTheme_);
        QIcon::setThemeSearchPaths(previousPaths_);
    }

    TempFolder themes_;
    QStringList previousPaths_;
    QString previousTheme_;
};

TEST_F(MessageBoxLook, TheThemesPictureOrNoneAndNoRoomForIt)
{
    int textBesidePicture = 0;
    int iconWidth = 0;
    // Warning has to come first: its measurements are the yardstick for Question, which would
    // otherwise be compared with 0.
    for (const MessageKind kind : {MessageKind::Warning, MessageKind::Question}) {
        const bool themed = kind == MessageKind::Warning;
        SCOPED_TRACE(themed ? "warning" : "question");
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvel"), QStringLiteral("Something happened"),
                        QMessageBox::Ok | QMessageBox::Cancel);
        GiveMessageBoxItsLook(box, kind);
        box.show();
        // A child label counts as visible only while its box is shown, so the checks below wait
        // for that.
        ASSERT_TRUE(WaitUntil([&] { return box.isVisible(); }));
        EXPECT_EQ(box.iconPixmap().isNull(), !themed);
        // Qt's internal object names for the labels, not public API; a null result ends the test
        // here.
        const QLabel* icon = box.findChild<QLabel*>(QStringLiteral("qt_msgboxex_icon_label"));
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->isVisible(), themed);
        const QLabel* text = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(text, nullptr);
        if (themed) {
            EXPECT_GE(text->x(), icon->geometry().right()) << "the text beside the picture";
            textBesidePicture = text->x();
            iconWidth = icon->width();
        } else {
            // With the warning's text at 70 and an icon 48 wide, this text must start left of 70 -
            // 24 = 46.
            EXPECT_LT(text->x(), textBesidePicture - iconWidth / 2) << "room kept for a picture that is not there";
        }
        for (const QAbstractButton* button : box.buttons())
            EXPECT_TRUE(button->icon().isNull()) << button->text().toStdString();
        box.close();
    }
}

} // namespace
} // namespace korvel::test
