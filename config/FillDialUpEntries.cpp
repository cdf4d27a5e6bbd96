#include "config/FillDialUpEntries.h"

#include "dialup/DialUp.h"

#include <QComboBox>
#include <QStringList>

namespace korvel {

void FillDialUpEntries(DialUp& dialUp, QComboBox& list)
{
    if (!dialUp.IsDialUpInstalled())
        return;
    QStringList names;
    if (!dialUp.ListEntries(names))
        return;
    list.addItems(names);
    list.setCurrentIndex(0);
}

} // namespace korvel
