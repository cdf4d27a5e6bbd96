#pragma once
// The rows of the Messages window: MailView's shown list read in place, one
// row per record, its texts made only when a cell is drawn. The list is
// never copied, so a mailbox of 10,000 messages costs the window no more
// than the rows on the screen. Columns: From, Subject and, with several
// accounts, Account. A message the last round found new is drawn bold.
// With an empty list there is one blank row, which cannot be selected.

#include "mail/MailInfo.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

#include <vector>

namespace korvel {

class MailView;

class MessageGridModel final : public QAbstractTableModel {
public:
    enum Column { FromColumn, SubjectColumn, AccountColumn };

    explicit MessageGridModel(const MailView& mail, QObject* parent = nullptr);

    // Reads the shown list anew, after it was rebuilt. With accounts there
    // is an Account column, accountNames naming each mailbox of the list.
    void Refresh(bool withAccounts, QHash<int, QString> accountNames);
    // The same rows; which of them are new is read anew.
    void RefreshNewRows();
    bool WithAccounts() const { return withAccounts_; }
    // The name of the account of the mailbox numbered mailbox; empty without
    // an Account column or for a mailbox with no name.
    QString AccountName(int mailbox) const { return accountNames_.value(mailbox); }
    const QHash<int, QString>& AccountNames() const { return accountNames_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    // The record of row, or nullptr for the blank row and for a row past the
    // list (it was rebuilt and Refresh is still to come).
    const TMailInfo* recordAt(int row) const;

    const MailView& mail_;
    qsizetype rows_ = 0; // the shown list's length at the last Refresh
    bool withAccounts_ = false;
    QHash<int, QString> accountNames_;
    std::vector<bool> newRows_;
};

} // namespace korvel
