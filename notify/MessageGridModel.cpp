/*
 * Presents MailView's shown messages as a table, fetching the text of a cell from the live list
 * when a view asks. The row count, account names and new-message flags are snapshots, so Refresh
 * must follow every rebuild of the list. Until it does, recordAt checks a row against both the
 * snapshot and the live list.
 */
#include "notify/MessageGridModel.h"

#include "mail/DisplayedHeader.h"
#include "mail/MailView.h"

#include <QFont>

#include <algorithm>

namespace korvel {

MessageGridModel::MessageGridModel(const MailView& mail, QObject* parent)
    : QAbstractTableModel(parent)
    , mail_(mail)
{
}

void MessageGridModel::Refresh(bool withAccounts, QHash<int, QString> accountNames)
{
    // Everything the view depends on changes between begin and end, since the reset makes views
    // discard their old indexes and selection.
    beginResetModel();
    rows_ = mail_.ShownMessages.size();
    withAccounts_ = withAccounts;
    accountNames_ = std::move(accountNames);
    newRows_ = mail_.NewAmongShown();
    endResetModel();
}

void MessageGridModel::RefreshNewRows()
{
    newRows_ = mail_.NewAmongShown();
    // An empty list has no record to restyle, and its last row would be -1. With 3 records and two
    // columns the range runs from (0, 0) to (2, 1).
    if (rows_ > 0)
        emit dataChanged(index(0, 0), index(int(rows_) - 1, columnCount() - 1), {Qt::FontRole});
}

int MessageGridModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, as a flat table requires. 0 records still give 1 row, the blank one.
    return parent.isValid() ? 0 : int(std::max<qsizetype>(1, rows_));
}

int MessageGridModel::columnCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    return withAccounts_ ? 3 : 2;
}

const TMailInfo* MessageGridModel::recordAt(int row) const
{
    // If the list shrank from 5 to 3 before Refresh, rows 3 and 4 yield nullptr. If it grew to 8,
    // rows 5 to 7 stay hidden until then.
    if (row < 0 || row >= rows_ || row >= mail_.ShownMessages.size())
        return nullptr;
    return &mail_.ShownMessages.at(row);
}

QVariant MessageGridModel::data(const QModelIndex& index, int role) const
{
    const TMailInfo* message = recordAt(index.row());
    if (!message)
        return {};
    if (role == Qt::FontRole) {
        // Flags go by position, and a row beyond their end counts as not new.
        if (size_t(index.row()) >= newRows_.size() || !newRows_[size_t(index.row())])
            return {};
        QFont bold;
        bold.setBold(true);
        return bold;
    }
    if (role != Qt::DisplayRole)
        return {};
    switch (index.column()) {
    case FromColumn:
        return message->SenderName;
    case SubjectColumn:
        return DisplayedSubject(message->Subject);
    case AccountColumn:
        return AccountName(message->Mailbox);
    default:
        return {};
    }
}

QVariant MessageGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case FromColumn:
        return QStringLiteral("From");
    case SubjectColumn:
        return QStringLiteral("Subject");
    case AccountColumn:
        return QStringLiteral("Account");
    default:
        return {};
    }
}

Qt::ItemFlags MessageGridModel::flags(const QModelIndex& index) const
{
    // The blank row stays enabled but cannot be selected, so it never passes for a message.
    if (!recordAt(index.row()))
        return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace korvel
