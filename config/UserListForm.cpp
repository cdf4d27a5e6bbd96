/*
 * Builds a small fixed-size dialog around a list of account names and hands what the user picks to
 * callbacks, keeping no account data itself. The Add, Edit and Remove handlers check the input,
 * run their callback from actions_ and then call Refresh(), which reads the names back. The row
 * number is what edit and remove receive, so the labels callback has to list the accounts in the
 * order those two count in.
 */
#include "config/UserListForm.h"

#include "base/Util.h"

#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

namespace korvel {

TUserListForm::TUserListForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("UserListForm"));
    setWindowTitle(QStringLiteral("Accounts"));
    setFixedSize(324, 231);
    AccountList = new QListWidget(this);
    AccountList->setGeometry(12, 12, 210, 207);
    AddButton = new QPushButton(QStringLiteral("Add..."), this);
    AddButton->setGeometry(234, 12, 78, 25);
    EditButton = new QPushButton(QStringLiteral("Edit..."), this);
    EditButton->setGeometry(234, 45, 78, 25);
    RemoveButton = new QPushButton(QStringLiteral("Remove"), this);
    RemoveButton->setGeometry(234, 78, 78, 25);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setGeometry(234, 194, 78, 25);

    connect(AddButton, &QPushButton::clicked, this, [this] { AddButtonClick(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditButtonClick(); });
    connect(RemoveButton, &QPushButton::clicked, this, [this] { RemoveButtonClick(); });
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(AccountList, &QListWidget::itemDoubleClicked, this, [this] { EditButtonClick(); });
}

void TUserListForm::SetActions(Actions actions) { actions_ = std::move(actions); }

void TUserListForm::Refresh()
{
    // Read before clear(), which resets the current row.
    const int row = AccountList->currentRow();
    AccountList->clear();
    // Names come from the file the user may have edited: plain text items.
    if (actions_.labels)
        AccountList->addItems(actions_.labels());
    // After the last of three accounts is removed, row 2 becomes 1, the new last one; with nothing
    // selected, -1 becomes 0.
    AccountList->setCurrentRow(std::clamp(row, 0, AccountList->count() - 1));
    RemoveButton->setEnabled(AccountList->count() > 1);
}

void TUserListForm::AddButtonClick()
{
    bool ok = false;
    const QString name = FirstLine(QInputDialog::getText(this, QStringLiteral("Add Account"),
                                                         QStringLiteral("Name of the new account:"), QLineEdit::Normal,
                                                         QString(), &ok))
                             .trimmed();
    // Cancelling stops here; an empty name confirmed with OK still goes to the add callback.
    if (!ok)
        return;
    if (actions_.add)
        actions_.add(name);
    Refresh();
    // Relies on the add callback putting the new account at the end; Refresh() by itself keeps the
    // earlier row.
    AccountList->setCurrentRow(AccountList->count() - 1);
}

void TUserListForm::EditButtonClick()
{
    const int row = AccountList->currentRow();
    // The row is -1 while nothing is selected.
    if (row < 0 || !actions_.edit)
        return;
    actions_.edit(row);
    Refresh();
}

void TUserListForm::RemoveButtonClick()
{
    const int row = AccountList->currentRow();
    if (row < 0 || AccountList->count() <= 1 || !actions_.remove)
        return;
    QMessageBox question(
        QMessageBox::Question, QStringLiteral("Korvel"),
        QStringLiteral("Stop watching the account %1 and forget it?").arg(AccountList->item(row)->text()),
        QMessageBox::Yes | QMessageBox::No, this);
    // The question contains the account's name, which automatic format detection could otherwise
    // render as rich text.
    question.setTextFormat(Qt::PlainText);
    if (question.exec() != QMessageBox::Yes)
        return;
    actions_.remove(row);
    Refresh();
}

} // namespace korvel
