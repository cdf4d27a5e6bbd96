#include "config/UserListForm.h"

namespace korvel {

TUserListForm::TUserListForm(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("UserListForm"));
    setWindowTitle(QStringLiteral("List of Allowed People"));
}

} // namespace korvel
