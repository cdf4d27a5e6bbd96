/*
 * Finds the caption in CheckIntervals by intervalRow, which must be a valid row.
 */
#include "RecordingCheckCycleView.h"

#include "base/CheckIntervals.h"

namespace korvel::test {

QString RecordingCheckCycleView::CheckIntervalCaption() const
{
    return QString::fromLatin1(CheckIntervals[intervalRow].Caption);
}

} // namespace korvel::test
