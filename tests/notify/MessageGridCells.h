#pragma once
// The Messages window's grid as the user sees it: its rows, a cell's text,
// a column's header, and choosing a row.

#include <QAbstractItemModel>
#include <QString>
#include <QTableView>

namespace korvel::test {

inline int GridRows(const QTableView& grid) { return grid.model()->rowCount(); }

inline int GridColumns(const QTableView& grid) { return grid.model()->columnCount(); }

inline QString GridCell(const QTableView& grid, int row, int column)
{
    return grid.model()->index(row, column).data().toString();
}

inline QString GridHeader(const QTableView& grid, int column)
{
    return grid.model()->headerData(column, Qt::Horizontal).toString();
}

inline void ChooseRow(QTableView& grid, int row, int column = 0)
{
    grid.setCurrentIndex(grid.model()->index(row, column));
}

} // namespace korvel::test
