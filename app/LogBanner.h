#pragma once
// The banners that open and close KORVEL.LOG for one run of the program.

#include <QDateTime>

namespace korvel {

// Deletes KORVEL.LOG and writes the welcome banner.
void StartApplicationLog(const QDateTime& now);
// Appends the farewell banner.
void EndApplicationLog(const QDateTime& now);

} // namespace korvel
