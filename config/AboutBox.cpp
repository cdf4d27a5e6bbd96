#include "config/AboutBox.h"

#include "config/MakerHomePage.h"
#include "config/ProgramIcon.h"
#include "config/WindowPlacement.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

namespace korvel {

namespace {

QLabel* label(QWidget* parent, const QString& text, const QPoint& at, const QFont& font, const QColor& colour)
{
    auto* shown = new QLabel(text, parent);
    shown->setTextFormat(Qt::PlainText);
    shown->setFont(font);
    QPalette palette = shown->palette();
    palette.setColor(QPalette::WindowText, colour);
    shown->setPalette(palette);
    shown->move(at);
    shown->adjustSize();
    return shown;
}

QFont fontOf(const QString& family, int pixelSize, bool bold)
{
    // No family: the desktop's own font.
    QFont chosen = family.isEmpty() ? QFont() : QFont(family);
    chosen.setPixelSize(pixelSize);
    chosen.setBold(bold);
    return chosen;
}

} // namespace

TAboutBox::TAboutBox(const QString& versionText, QWidget* parent)
    // A title but no close box (nor any other border icon).
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QStringLiteral("About Korvel the Drossbane"));
    setFixedSize(kWidth, kHeight);

    // The panel: a raised inner and a lowered outer bevel, a frame inside it.
    // Made first, so the controls lie on top of it at their places in the box.
    auto* panel = new QFrame(this);
    panel->setGeometry(4, 4, kWidth - 8, 138);
    panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    panel->setLineWidth(1);
    panel->setMidLineWidth(1);
    auto* frame = new QFrame(panel);
    frame->setGeometry(6, 4, panel->width() - 12, panel->height() - 8);
    frame->setFrameStyle(QFrame::Box | QFrame::Sunken);

    auto* icon = new QLabel(this);
    icon->setGeometry(14, 13, 60, 65);
    icon->setPixmap(ProgramIconPicture());
    icon->setScaledContents(true);

    const QColor blue(Qt::blue);
    label(this, QStringLiteral("Korvel the Drossbane"), { 78, 16 }, fontOf(QStringLiteral("Arial"), 21, false), blue);
    label(this, QStringLiteral("TM"), { 312, 16 }, fontOf(QStringLiteral("Arial"), 11, true), blue);
    version_ = label(this, QStringLiteral("Version ") + versionText, { 100, 61 }, fontOf(QString(), 16, false),
                     Qt::black);
    version_->setObjectName(QStringLiteral("Version"));
    // A version text too long for its place ("No Version Information
    // Found") moves left, no further than the icon, and takes a smaller
    // font where it still would not fit inside the frame.
    constexpr int kRightOfIcon = 78;
    constexpr int kInsideFrameRight = kWidth - 16;
    constexpr int kSmallestPixelSize = 9;
    QFont versionFont = version_->font();
    while (version_->width() > kInsideFrameRight - kRightOfIcon && versionFont.pixelSize() > kSmallestPixelSize) {
        versionFont.setPixelSize(versionFont.pixelSize() - 1);
        version_->setFont(versionFont);
        version_->adjustSize();
    }
    if (version_->geometry().right() > kInsideFrameRight)
        version_->move(std::max(kRightOfIcon, kInsideFrameRight - version_->width()), version_->y());
    label(this, QStringLiteral("Made by Velmora, makers of small helpful tools"), { 48, 84 },
          fontOf(QString(), 11, false), Qt::black);

    webButton_ = new QPushButton(MakerAddress(), this);
    webButton_->setObjectName(QStringLiteral("WebButton"));
    webButton_->setGeometry(54, 111, 230, 25);
    webButton_->setFocusPolicy(Qt::NoFocus);
    webButton_->setAutoDefault(false);
    webButton_->setCursor(Qt::UpArrowCursor);

    okButton_ = new QPushButton(QStringLiteral("OK"), this);
    okButton_->setObjectName(QStringLiteral("OKButton"));
    okButton_->setGeometry(131, 146, 75, 23);
    okButton_->setDefault(true);

    connect(webButton_, &QPushButton::clicked, this, [this] { WebButtonClick(); });
    connect(okButton_, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

void TAboutBox::showEvent(QShowEvent* event)
{
    if (!event->spontaneous()) {
        CenterOnScreen(this);
        okButton_->setFocus();
    }
    QDialog::showEvent(event);
}

void TAboutBox::OKButtonClick() { accept(); }

void TAboutBox::WebButtonClick() { OpenMakersHomePage(); }

} // namespace korvel
