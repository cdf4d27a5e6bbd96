#include "config/ErrorResponseDialog.h"

#include "config/WindowPlacement.h"

#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QShowEvent>

namespace korvel {

TErrorResponseDialogBox::TErrorResponseDialogBox(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ErrorResponseDialogBox"));
    setWindowTitle(QStringLiteral("Korvel the Drossbane - Error checking mail"));
    setFixedSize(385, 90);

    ErrorEditBox = new QLineEdit(this);
    ErrorEditBox->setObjectName(QStringLiteral("ErrorEditBox"));
    ErrorEditBox->setGeometry(0, 16, 385, 24);
    ErrorEditBox->setReadOnly(true);
    ErrorEditBox->setFrame(false);
    // Looks like part of the window, not like a field to type into.
    QPalette palette = ErrorEditBox->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    ErrorEditBox->setPalette(palette);

    ContinueBtn = new QPushButton(QStringLiteral("Continue Checking"), this);
    ContinueBtn->setObjectName(QStringLiteral("ContinueBtn"));
    ContinueBtn->setGeometry(31, 54, 144, 30);
    ContinueBtn->setDefault(true);

    CancelBtn = new QPushButton(QStringLiteral("Stop Checking"), this);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setGeometry(210, 54, 144, 30);
    // Auto-default (a dialog button's own setting): Enter on the focused
    // "Stop Checking" stops; elsewhere Enter continues.

    connect(ContinueBtn, &QPushButton::clicked, this, [this] { done(kContinueChecking); });
    connect(CancelBtn, &QPushButton::clicked, this, [this] { done(kStopChecking); });
}

int TErrorResponseDialogBox::AskWithErrorText(const QString& errorText)
{
    // A line edit never interprets markup, so the text shows as it came.
    ErrorEditBox->setText(errorText);
    // setText leaves the cursor at the end, which would scroll a long text
    // to its tail; the start says what went wrong.
    ErrorEditBox->setCursorPosition(0);
    return exec();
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
