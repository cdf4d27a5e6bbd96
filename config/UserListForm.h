#pragma once
// "List of Allowed People": a window made at start with the others and never
// shown. Korvel keeps no list of allowed senders and filters no mail by
// sender; the window only keeps its place among the program's windows.

#include <QDialog>

namespace korvel {

class TUserListForm : public QDialog {
    Q_OBJECT
public:
    explicit TUserListForm(QWidget* parent = nullptr);
};

} // namespace korvel
