#include "config/ErrorResponseDialog.h"

#include "config/WindowPlacement.h"

#include <QPalette>
#include <QPushButton>
#include <QShowEvent>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

namespace korvel {

namespace {

constexpr int kTextTop = 16;
constexpr int kOneLineTextHeight = 24;
// Space below the text for the buttons, as in the one-line layout.
constexpr int kButtonsBelowText = 14;
constexpr int kButtonWidth = 144;
constexpr int kButtonHeight = 30;
constexpr int kContinueLeft = 31;
constexpr int kCancelLeft = 210;
// The least room between the two buttons.
constexpr int kButtonGap = 35;

} // namespace

TErrorResponseDialogBox::TErrorResponseDialogBox(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ErrorResponseDialogBox"));
    setWindowTitle(QStringLiteral("Korvel the Drossbane - Error checking mail"));

    ErrorEditBox = new QTextEdit(this);
    ErrorEditBox->setObjectName(QStringLiteral("ErrorEditBox"));
    ErrorEditBox->setReadOnly(true);
    // Plain text only, and never anything the text itself could turn into markup.
    ErrorEditBox->setAcceptRichText(false);
    ErrorEditBox->setFrameShape(QFrame::NoFrame);
    ErrorEditBox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A long host name or certificate reason has no blank to break at.
    ErrorEditBox->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    ErrorEditBox->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    ErrorEditBox->setFocusPolicy(Qt::ClickFocus);
    // Looks like part of the window, not like a field to type into.
    QPalette palette = ErrorEditBox->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    ErrorEditBox->setPalette(palette);

    ContinueBtn = new QPushButton(QStringLiteral("Continue Checking"), this);
    ContinueBtn->setObjectName(QStringLiteral("ContinueBtn"));
    ContinueBtn->setDefault(true);

    CancelBtn = new QPushButton(QStringLiteral("Stop Checking"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    // Auto-default (a dialog button's own setting): Enter on the focused
    // "Stop Checking" stops; elsewhere Enter continues.

    // The designed buttons hold their captions at the desktop's usual font;
    // a larger font widens them, and the dialog with them.
    buttonSize_ = QSize(std::max({kButtonWidth, ContinueBtn->sizeHint().width(), CancelBtn->sizeHint().width()}),
                        std::max(kButtonHeight, ContinueBtn->sizeHint().height()));
    cancelLeft_ = std::max(kCancelLeft, kContinueLeft + buttonSize_.width() + kButtonGap);
    width_ = std::max(kWidth, cancelLeft_ + buttonSize_.width() + kContinueLeft);
    FitToText();

    connect(ContinueBtn, &QPushButton::clicked, this, [this] { done(kContinueChecking); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kStopChecking); });
}

int TErrorResponseDialogBox::AskWithErrorText(const QString& errorText)
{
    ErrorEditBox->setPlainText(errorText);
    FitToText();
    // The start says what went wrong.
    ErrorEditBox->moveCursor(QTextCursor::Start);
    ContinueBtn->setFocus();
    return exec();
}

void TErrorResponseDialogBox::FitToText()
{
    QTextDocument* document = ErrorEditBox->document();
    // The box has no frame and, while the text fits, no scroll bar: its
    // text is as wide as the dialog (the viewport is not laid out before the
    // first showing).
    document->setTextWidth(width_);
    const int needed = int(std::ceil(document->size().height())) + 2 * ErrorEditBox->frameWidth();
    const int textHeight = std::clamp(needed, kOneLineTextHeight, kMaxTextHeight);
    ErrorEditBox->setVerticalScrollBarPolicy(needed > kMaxTextHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    ErrorEditBox->setGeometry(0, kTextTop, width_, textHeight);

    const int buttonTop = kTextTop + textHeight + kButtonsBelowText;
    ContinueBtn->setGeometry(QRect(QPoint(kContinueLeft, buttonTop), buttonSize_));
    CancelBtn->setGeometry(QRect(QPoint(cancelLeft_, buttonTop), buttonSize_));
    setFixedSize(width_, std::max(kMinHeight, buttonTop + buttonSize_.height() + 6));
}

void TErrorResponseDialogBox::reject()
{
    done(kStopChecking);
}

void TErrorResponseDialogBox::showEvent(QShowEvent* event)
{
    if (!event->spontaneous())
        CenterOnScreen(this);
    QDialog::showEvent(event);
}

} // namespace korvel
