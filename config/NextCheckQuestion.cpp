/*
 * Builds a two-button message box, runs it modally and turns the answer into a bool.
 */
#include "config/NextCheckQuestion.h"

#include "chrome/MessageBoxLook.h"

#include <QMessageBox>

namespace korvel {

bool ConfirmChangesApplyFromNextCheck(QWidget* parent)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Korvel"),
                    QStringLiteral("Changes won't take effect until the next check"),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setTextFormat(Qt::PlainText);
    GiveMessageBoxItsLook(box, MessageKind::Question);
    box.setDefaultButton(QMessageBox::Ok);
    // Dismissing the box with Escape counts as Cancel, so the caller gets false.
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

} // namespace korvel
