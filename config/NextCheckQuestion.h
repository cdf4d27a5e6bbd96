#pragma once
// The question a dialog's OK asks while checking is switched on: the check
// in progress has already read its options, so changes apply from the next.

class QWidget;

namespace korvel {

// Shows "Changes won't take effect until the next check" with the buttons
// OK and Cancel; true only when the user answers OK.
bool ConfirmChangesApplyFromNextCheck(QWidget* parent);

} // namespace korvel
