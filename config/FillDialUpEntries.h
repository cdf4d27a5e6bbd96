#pragma once
// Puts the dial-up service's phone-book entry names into the settings
// dialog's connection list.

class QComboBox;

namespace korvel {

class DialUp;

// Appends the entry names, in the service's order, to list (whatever it
// already holds stays) and selects item 0, which selects nothing when no
// entry came. Does nothing at all when no dial-up service is installed or
// the listing fails.
void FillDialUpEntries(DialUp& dialUp, QComboBox& list);

} // namespace korvel
