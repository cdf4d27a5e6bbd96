#pragma once
// TSonvale_RectPushBtn: a push button drawn entirely from pictures, one for
// the released look, one for the pressed look and one shown for a single
// paint when the mouse moves over a released button. A bold caption is drawn
// centred over the picture, in the released or pressed caption colour, one
// pixel down and right while pressed.
//
// Looks:   Released (IsUp)  --left press, AlterState-->  Pressed (!IsUp)
//          any look         --left release------------>  the other look
//          Released         --mouse move-------------->  Mouse over, one paint, still Released
//
// Clicks are the platform button's: clicked() comes when the left button is
// released inside the button, or on Space, Enter or Return while it has the
// focus. A right button changes nothing. Enabled and BorderWidth do not
// change the look; a focused button shows a dotted frame so that it can be
// found from the keyboard.

#include <QAbstractButton>
#include <QColor>
#include <QImage>

namespace korvel {

class TSonvale_RectPushBtn : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 90;
    static constexpr int kDefaultHeight = 30;

    explicit TSonvale_RectPushBtn(QWidget* parent = nullptr);

    bool IsUp() const { return isUp_; }
    bool IsHover() const { return isHover_; }

    // The pressed state. Setting it brings the look into line (pressed when
    // true) and paints. Not Qt's setDown, which tracks a click in progress.
    bool Down() const { return down_; }
    void SetDown(bool value);

    const QImage& UpImage() const { return upImage_; }
    const QImage& DownImage() const { return downImage_; }
    const QImage& MouseMoveImage() const { return mouseMoveImage_; }
    void SetUpImage(const QImage& image);
    void SetDownImage(const QImage& image);
    void SetMouseMoveImage(const QImage& image);

    QColor ButtonUpCaptionColor() const { return upCaptionColor_; }
    QColor ButtonDownCaptionColor() const { return downCaptionColor_; }
    void SetButtonUpCaptionColor(const QColor& color) { upCaptionColor_ = color; }
    void SetButtonDownCaptionColor(const QColor& color) { downCaptionColor_ = color; }

    // Kept for the skin's sake; nothing is drawn from it.
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int width);

    // Whether a press shows the pressed look at once. Without it a press
    // shows nothing and each release flips the look (a toggle).
    bool AlterState() const { return alterState_; }
    void SetAlterState(bool value) { alterState_ = value; }

    QString Caption() const { return text(); }
    // Paints only when the text changes.
    void SetCaption(const QString& caption);

    // Paints now, not at the next repaint.
    void Paint();

    // Where a text of the given extent starts so that it is centred in room:
    // half the difference, a half rounded to the even neighbour.
    static int CentredStart(int room, int extent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void ApplyRectRegion();
    void ShowPressed();
    void ShowReleased();
    const QImage& ChoosePicture();

    bool isUp_ = true;
    bool isHover_ = false;
    bool down_ = false;
    QImage upImage_;
    QImage downImage_;
    QImage mouseMoveImage_;
    QColor upCaptionColor_ = Qt::white;
    QColor downCaptionColor_ = Qt::blue;
    int borderWidth_ = 2;
    bool alterState_ = true;
    bool keyHeld_ = false;
    // An empty picture draws nothing, so what was on the button stays: the
    // last picture drawn is drawn again in its place.
    const QImage* shownPicture_ = nullptr;
};

} // namespace korvel
