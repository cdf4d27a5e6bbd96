#pragma once
// The dialog through which a failed check asks whether to go on: the error
// text on one read-only line, "Continue Checking" (Enter) and "Stop
// Checking" (Escape or the close box).

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace korvel {

class TErrorResponseDialogBox : public QDialog {
    Q_OBJECT
public:
    // The dialog's results; callers treat every result but
    // kContinueChecking as "stop".
    static constexpr int kContinueChecking = 1;
    static constexpr int kStopChecking = 2;

    explicit TErrorResponseDialogBox(QWidget* parent = nullptr);

    // Shows errorText (as plain text, from its start) and runs the dialog
    // modally; returns its result.
    int AskWithErrorText(const QString& errorText);

    // Escape and the close box stop checking, like "Stop Checking".
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* ErrorEditBox = nullptr;
    QPushButton* ContinueBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
};

} // namespace korvel
