// Filling the settings dialog's connection list from the dial-up service.

#include "config/FillDialUpEntries.h"

#include "tests/config/FakeDialUp.h"

#include <QComboBox>

#include <gtest/gtest.h>

#include <ostream>

namespace korvel {
namespace {

// One service state and one list, before and after. An index of -1 means that nothing is selected.
struct FillCase {
    const char* name;
    bool installed;
    bool listingWorks;
    QStringList phoneBook;
    QStringList before;
    int indexBefore;
    QStringList expectedItems;
    int expectedIndex;
};

void PrintTo(const FillCase& c, std::ostream* out) { *out << c.name; }

class FillDialUpEntriesTest : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillDialUpEntriesTest, AppendsTheEntriesAndSelectsTheFirstItemOnlyWhenTheListingWorked)
{
    const FillCase& c = GetParam();
    test::FakeDialUp dialUp(c.phoneBook);
    dialUp.installed = c.installed;
    dialUp.listingWorks = c.listingWorks;
    QComboBox list;
    list.addItems(c.before);
    // Set after the items are added, because a combo box selects its first item by itself when it
    // is filled from empty.
    list.setCurrentIndex(c.indexBefore);

    FillDialUpEntries(dialUp, list);

    QStringList items;
    for (int i = 0; i < list.count(); ++i)
        items << list.itemText(i);
    // The whole list is compared in order, so cleared, doubled or misplaced items all fail.
    EXPECT_EQ(items, c.expectedItems);
    EXPECT_EQ(list.currentIndex(), c.expectedIndex);
}

const QStringList kPhoneBook{QStringLiteral("Home"), QStringLiteral("Office")};
const QStringList kKept{QStringLiteral("Kept"), QStringLiteral("Also kept")};

// In AppendsWithoutClearing the list starts with two items and index 1, and ends with four and
// index 0: the selection moves to the first item of all, not the first new one. The last two cases
// keep index 1, which shows that a failure leaves the selection alone as well.
INSTANTIATE_TEST_SUITE_P(
    Services, FillDialUpEntriesTest,
    ::testing::Values(
        FillCase{"FillsAnEmptyList", true, true, kPhoneBook, {}, -1, kPhoneBook, 0},
        FillCase{"AppendsWithoutClearing", true, true, kPhoneBook, kKept, 1, kKept + kPhoneBook, 0},
        FillCase{"EmptyPhoneBookSelectsNothing", true, true, {}, {}, -1, {}, -1},
        FillCase{"NoServiceTouchesNothing", false, true, kPhoneBook, kKept, 1, kKept, 1},
        FillCase{"FailedListingTouchesNothing", true, false, kPhoneBook, kKept, 1, kKept, 1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace korvel
