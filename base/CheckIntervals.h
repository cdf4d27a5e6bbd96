#pragma once
// The five check intervals the user chooses from, in the order the
// interval box lists them.

#include <array>

namespace korvel {

struct CheckInterval {
    const char* Caption;
    int Milliseconds;
};

inline constexpr std::array<CheckInterval, 5> CheckIntervals { {
    { "10 Seconds", 10000 },
    { "30 Seconds", 30000 },
    { "60 Seconds", 60000 },
    { "5 Minutes", 300000 },
    { "10 Minutes", 600000 },
} };

// The milliseconds of a row; 0 for a row outside the table.
constexpr int CheckIntervalMilliseconds(int row)
{
    return row >= 0 && row < static_cast<int>(CheckIntervals.size()) ? CheckIntervals[row].Milliseconds : 0;
}

} // namespace korvel
