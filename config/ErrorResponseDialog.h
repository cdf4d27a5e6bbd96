#pragma once
// The dialog through which a failed check asks whether to go on: the error
// text, read-only and wrapped, "Continue Checking" (Enter) and "Stop
// Checking" (Escape or the close box).

#include <QDialog>

class QTextEdit;
class QPushButton;

namespace korvel {

class TErrorResponseDialogBox : public QDialog {
    Q_OBJECT
public:
    // The dialog's results; callers treat every result but
    // kContinueChecking as "stop".
    static constexpr int kContinueChecking = 1;
    static constexpr int kStopChecking = 2;

    // The smallest size, that of a one-line text.
    static constexpr int kWidth = 385;
    static constexpr int kMinHeight = 90;
    // The text box grows with the text up to this height and scrolls beyond
    // it: a server's whole error line fits many times over, and the dialog
    // stays well inside the smallest screen.
    static constexpr int kMaxTextHeight = 360;

    explicit TErrorResponseDialogBox(QWidget* parent = nullptr);

    // Shows errorText (as plain text, wrapped, from its start) and runs the
    // dialog modally; returns its result.
    int AskWithErrorText(const QString& errorText);

    // Escape and the close box stop checking, like "Stop Checking".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Sizes the text box to its text and the dialog around it.
    void FitToText();

    QTextEdit* ErrorEditBox = nullptr;
    QPushButton* ContinueBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    // The buttons' size and the dialog's width: as designed, or larger for a larger font.
    QSize buttonSize_;
    int cancelLeft_ = 0;
    int width_ = kWidth;
};

} // namespace korvel
