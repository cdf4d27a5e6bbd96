#pragma once
// The list of accounts Korvel watches: Add (asks for a name, then opens the
// account dialog for the new account), Edit (the account dialog of the
// account picked) and Remove (after a question; the last account stays).
// The window only shows and asks; the main window does the work through
// the actions handed in.

#include <QDialog>

#include <functional>

class QListWidget;
class QPushButton;

namespace korvel {

class TUserListForm : public QDialog {
    Q_OBJECT
public:
    struct Actions {
        // The accounts' names, account 1 first.
        std::function<QStringList()> labels;
        std::function<void(const QString& name)> add;
        std::function<void(int row)> edit;
        std::function<void(int row)> remove;
    };

    explicit TUserListForm(QWidget* parent = nullptr);

    void SetActions(Actions actions);
    // Shows the accounts as they are now.
    void Refresh();

    QListWidget* AccountList = nullptr;
    QPushButton* AddButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* RemoveButton = nullptr;
    QPushButton* CloseButton = nullptr;

private:
    void AddButtonClick();
    void EditButtonClick();
    void RemoveButtonClick();

    Actions actions_;
};

} // namespace korvel
