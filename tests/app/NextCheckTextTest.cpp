/*
 * Pins down the text that tells the user when the next mail check comes. A table sends clock times
 * and rows of CheckIntervals through NextCheckAtText; separate tests cover WillRetryText, which
 * puts a caption before that text, and PadLeft, which fills short strings.
 */
#include "base/CheckIntervals.h"
#include "app/NextCheckText.h"
#include "base/Util.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

struct AtTextCase {
    QTime now;
    // Index into CheckIntervals, whose Milliseconds are added to now: row 0 is 10 seconds, row 3
    // five minutes.
    int row;
    const char* expected;
};

class NextCheckAtTextTest : public ::testing::TestWithParam<AtTextCase> { };

TEST_P(NextCheckAtTextTest, GivesTheClockTimeOfTheNextCheck)
{
    const auto& c = GetParam();
    EXPECT_EQ(NextCheckAtText(c.now, CheckIntervals[c.row].Milliseconds).toStdString(), c.expected);
}

// Row 0 from 23:59:55 passes midnight and gives 00:00:05 AM: midnight's hour is 00, noon keeps 12,
// and 13 becomes 01.
INSTANTIATE_TEST_SUITE_P(Table, NextCheckAtTextTest,
    ::testing::Values(AtTextCase { QTime(15, 4, 57), 0, " At : 03:05:07 PM" },
                      AtTextCase { QTime(11, 59, 55), 0, " At : 12:00:05 PM" },
                      AtTextCase { QTime(23, 59, 55), 0, " At : 00:00:05 AM" },
                      AtTextCase { QTime(12, 30, 0), 0, " At : 12:30:10 PM" },
                      AtTextCase { QTime(13, 5, 0), 3, " At : 01:10:00 PM" },
                      AtTextCase { QTime(9, 55, 30), 4, " At : 10:05:30 AM" },
                      // Milliseconds of the clock are ignored.
                      AtTextCase { QTime(0, 0, 0, 999), 1, " At : 00:00:30 AM" }));

TEST(WillRetryText, JoinsCaptionAndAtText)
{
    EXPECT_EQ(WillRetryText(QStringLiteral("10 Seconds"), QTime(15, 4, 57), 10000),
              QStringLiteral("Will retry after 10 Seconds At : 03:05:07 PM"));
}

TEST(PadLeft, PadsShortTextsOnlyUpToTheWidth)
{
    EXPECT_EQ(PadLeft(QStringLiteral("7"), QLatin1Char('0'), 2), QStringLiteral("07"));
    EXPECT_EQ(PadLeft(QStringLiteral("9:05:07"), QLatin1Char('0'), 8), QStringLiteral("09:05:07"));
    // Eleven characters already exceed the width of 8, so nothing is added or cut.
    EXPECT_EQ(PadLeft(QStringLiteral("12:05:07 PM"), QLatin1Char('0'), 8), QStringLiteral("12:05:07 PM"));
    EXPECT_EQ(PadLeft(QString(), QLatin1Char(' '), 3), QStringLiteral("   "));
}

} // namespace
} // namespace korvel
