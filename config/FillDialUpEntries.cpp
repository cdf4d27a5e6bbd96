/*
 * Fills a combo box from the dial-up listing; an absent result returns early, leaving items and
 * selection untouched.
 */
#include "config/FillDialUpEntries.h"

#include "dialup/DialUp.h"

#include <QComboBox>

namespace korvel {

void FillDialUpEntries(DialUp& dialUp, QComboBox& list)
{
    const std::optional<QStringList> names = ListDialUpEntries(dialUp);
    if (!names)
        return;
    list.addItems(*names);
    list.setCurrentIndex(0);
}

} // namespace korvel
