/*
 * Draws a button from pictures and keeps its own pressed look beside the click tracking of
 * QAbstractButton. The mouse, key and focus handlers flip isUp_ and down_, then call Paint(),
 * which runs paintEvent at once; that takes its picture from ChoosePicture() and the caption's
 * colour and offset from isUp_. Once a method returns, down_ is the opposite of isUp_. The look is
 * flipped, not set, so a press that flips it needs exactly one matching release.
 */
#include "Sonvale_RectPushBtn.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

namespace korvel {

namespace {

bool IsPressKey(int key) { return key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

TSonvale_RectPushBtn::TSonvale_RectPushBtn(QWidget* parent)
    : QAbstractButton(parent)
{
    resize(kDefaultWidth, kDefaultHeight);
    // Moves over the button are seen without a button held, as the mouse-over look needs.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    ApplyRectRegion();
}

void TSonvale_RectPushBtn::SetDown(bool value)
{
    down_ = value;
    // Equal values mean the look is out of line: SetDown(true) on a released button finds isUp_
    // true and turns it false.
    if (isUp_ == value) {
        isUp_ = !isUp_;
        Paint();
    }
    Paint();
}

void TSonvale_RectPushBtn::SetUpImage(const QImage& image)
{
    upImage_ = image;
    Paint();
}

void TSonvale_RectPushBtn::SetDownImage(const QImage& image)
{
    downImage_ = image;
    Paint();
}

void TSonvale_RectPushBtn::SetMouseMoveImage(const QImage& image)
{
    mouseMoveImage_ = image;
    Paint();
}

void TSonvale_RectPushBtn::SetBorderWidth(int width)
{
    if (width == borderWidth_)
        return;
    borderWidth_ = width;
    update();
}

void TSonvale_RectPushBtn::SetCaption(const QString& caption)
{
    if (caption == text())
        return;
    setText(caption);
    Paint();
}

// Must not be called from paintEvent, which repaint() would enter again.
void TSonvale_RectPushBtn::Paint() { repaint(); }

// For example, 90 and 59 leave 31, whose half floors to 15 and goes up to 16; 90 and 61 leave 29,
// which stays at 14. A text wider than its room starts at a negative place: 30 and 33 give -2.
int TSonvale_RectPushBtn::CentredStart(int room, int extent)
{
    const int twice = room - extent;
    // Floor of the half, then a half that fell on an odd number goes up to the even one.
    int half = twice >= 0 ? twice / 2 : -((-twice + 1) / 2);
    if ((twice & 1) && (half & 1))
        ++half;
    return half;
}

// Reading the mouse-over flag also clears it, so call this once per paint. The result refers to a
// member, which lets paintEvent keep its address.
const QImage& TSonvale_RectPushBtn::ChoosePicture()
{
    if (isHover_) {
        isHover_ = false;
        return mouseMoveImage_;
    }
    return isUp_ ? upImage_ : downImage_;
}

void TSonvale_RectPushBtn::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QImage& chosen = ChoosePicture();
    if (!chosen.isNull())
        shownPicture_ = &chosen;
    // shownPicture_ points at a member, not at a copy, so a setter may have emptied that picture
    // since; hence the second null test.
    if (shownPicture_ && !shownPicture_->isNull())
        painter.drawImage(0, 0, *shownPicture_);

    const QString caption = text();
    if (!caption.isEmpty()) {
        QFont bold = font();
        bold.setBold(true);
        painter.setFont(bold);
        const QFontMetrics metrics(bold);
        int x = CentredStart(width(), metrics.horizontalAdvance(caption));
        int y = CentredStart(height(), metrics.height());
        if (!isUp_) {
            ++x;
            ++y;
        }
        painter.setPen(isUp_ ? upCaptionColor_ : downCaptionColor_);
        painter.drawText(x, y + metrics.ascent(), caption);
    }

    if (hasFocus()) {
        painter.setPen(QPen(isUp_ ? upCaptionColor_ : downCaptionColor_, 1, Qt::DotLine));
        painter.drawRect(rect().adjusted(2, 2, -3, -3));
    }
}

void TSonvale_RectPushBtn::ShowPressed()
{
    isUp_ = !isUp_;
    down_ = !isUp_;
    Paint();
}

void TSonvale_RectPushBtn::ShowReleased()
{
    isUp_ = !isUp_;
    down_ = !down_;
    Paint();
}

void TSonvale_RectPushBtn::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && alterState_)
        ShowPressed();
    // The platform button tracks the click: captured on the press, reported
    // when the release comes inside.
    QAbstractButton::mousePressEvent(event);
}

void TSonvale_RectPushBtn::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ShowReleased();
    QAbstractButton::mouseReleaseEvent(event);
}

void TSonvale_RectPushBtn::mouseMoveEvent(QMouseEvent* event)
{
    if (isUp_) {
        isHover_ = true;
        Paint();
    }
    QAbstractButton::mouseMoveEvent(event);
}

void TSonvale_RectPushBtn::keyPressEvent(QKeyEvent* event)
{
    if (!IsPressKey(event->key())) {
        QAbstractButton::keyPressEvent(event);
        return;
    }
    // With Space held, Enter is ignored; whichever is released first makes the click, and the
    // other release finds keyHeld_ false.
    if (!event->isAutoRepeat() && !keyHeld_) {
        keyHeld_ = true;
        if (alterState_)
            ShowPressed();
    }
}

void TSonvale_RectPushBtn::keyReleaseEvent(QKeyEvent* event)
{
    if (!IsPressKey(event->key())) {
        QAbstractButton::keyReleaseEvent(event);
        return;
    }
    if (event->isAutoRepeat() || !keyHeld_)
        return;
    // Cleared before click(), whose handlers may move the focus: focusOutEvent would then still
    // see a held key and could flip the look again.
    keyHeld_ = false;
    ShowReleased();
    click();
}

void TSonvale_RectPushBtn::focusOutEvent(QFocusEvent* event)
{
    // A key held while the focus leaves is no press: the look comes back up, no click.
    if (keyHeld_) {
        keyHeld_ = false;
        // Without AlterState the key press flipped nothing, so there is nothing to undo.
        if (alterState_)
            ShowReleased();
    }
    QAbstractButton::focusOutEvent(event);
}

void TSonvale_RectPushBtn::resizeEvent(QResizeEvent* event)
{
    QAbstractButton::resizeEvent(event);
    ApplyRectRegion();
    Paint();
}

void TSonvale_RectPushBtn::ApplyRectRegion() { setMask(QRegion(0, 0, width(), height())); }

} // namespace korvel
