// The start-up screen's rotation: which text a start shows and what the
// settings file holds after it, from fresh and stored values.

#include "settings/SplashRotation.h"


#include "tests/support/SettingsFileFolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace korvel {
namespace {

class SplashRotationTest : public ::testing::Test, protected SettingsFileFolder {};

struct RotationCase {
    const char* name;
    QByteArray before; // "<missing>" for no file
    // 0 is the main text and 1 to 6 are the alternatives.
    int textNumber;
    QByteArray after;
};

class SplashRotationCases : public SplashRotationTest, public ::testing::WithParamInterface<RotationCase> {};

TEST_P(SplashRotationCases, ShowsTheTextAndStoresTheNextStep)
{
    // The marker keeps a missing file apart from an existing one, so FreshFolder also shows that
    // the first start creates the file.
    if (GetParam().before != "<missing>")
        writeRaw(GetParam().before);
    IniFile file(path());
    const SplashChoice choice = AdvanceSplashRotation(file);
    EXPECT_TRUE(choice.stored.Succeeded());
    EXPECT_EQ(choice.textNumber, GetParam().textNumber);
    // The whole file is compared, so a start that shows the main text must not add or alter the
    // alternative's key.
    EXPECT_EQ(readRaw(), GetParam().after);
}

// The main key holds what the last start did: 1 or no usable value leads to text 0 and stores 0,
// while 0 leads to an alternative and stores 1. The alternative key holds the number to show next,
// so 6 shows text 6 and stores 7. The wrap happens on reading: 7, like 0, -3 and 9, lies outside 1
// to 6 and is taken as 1, which shows text 1 and stores 2. A missing alternative key also counts
// as 1.
INSTANTIATE_TEST_SUITE_P(
    Starts, SplashRotationCases,
    ::testing::Values(
        RotationCase{"FreshFolder", "<missing>", 0, "[Settings]\nDisplayMainTextInSplashScreen=0\n"},
        RotationCase{"SecondStart", "[Settings]\nDisplayMainTextInSplashScreen=0\n", 1,
                     "[Settings]\nDisplayMainTextInSplashScreen=1\nDisplayAltTextInSplashScreen=2\n"},
        RotationCase{"MainTextLeavesTheAlternativeAlone",
                     "[Settings]\nDisplayAltTextInSplashScreen=4\nDisplayMainTextInSplashScreen=1\n", 0,
                     "[Settings]\nDisplayAltTextInSplashScreen=4\nDisplayMainTextInSplashScreen=0\n"},
        RotationCase{"LastAlternativeStoresSeven",
                     "[Settings]\nDisplayAltTextInSplashScreen=6\nDisplayMainTextInSplashScreen=0\n", 6,
                     "[Settings]\nDisplayAltTextInSplashScreen=7\nDisplayMainTextInSplashScreen=1\n"},
        RotationCase{"SevenWrapsToTheFirst",
                     "[Settings]\nDisplayAltTextInSplashScreen=7\nDisplayMainTextInSplashScreen=0\n", 1,
                     "[Settings]\nDisplayAltTextInSplashScreen=2\nDisplayMainTextInSplashScreen=1\n"},
        RotationCase{"ZeroIsClamped", "[Settings]\nDisplayAltTextInSplashScreen=0\nDisplayMainTextInSplashScreen=0\n",
                     1, "[Settings]\nDisplayAltTextInSplashScreen=2\nDisplayMainTextInSplashScreen=1\n"},
        RotationCase{"NegativeIsClamped",
                     "[Settings]\nDisplayAltTextInSplashScreen=-3\nDisplayMainTextInSplashScreen=0\n", 1,
                     "[Settings]\nDisplayAltTextInSplashScreen=2\nDisplayMainTextInSplashScreen=1\n"},
        RotationCase{"NineIsClamped", "[Settings]\nDisplayAltTextInSplashScreen=9\nDisplayMainTextInSplashScreen=0\n",
                     1, "[Settings]\nDisplayAltTextInSplashScreen=2\nDisplayMainTextInSplashScreen=1\n"},
        RotationCase{"HexadecimalCounts",
                     "[Settings]\nDisplayAltTextInSplashScreen=$5\nDisplayMainTextInSplashScreen=0\n", 5,
                     "[Settings]\nDisplayAltTextInSplashScreen=6\nDisplayMainTextInSplashScreen=1\n"},
        RotationCase{"AWordIsTheDefault", "[Settings]\nDisplayMainTextInSplashScreen=often\n", 0,
                     "[Settings]\nDisplayMainTextInSplashScreen=0\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SplashRotationTest, SuccessiveStartsAlternateTheMainTextWithEachAlternativeInTurn)
{
    IniFile file(path());
    QList<int> shown;
    // Fourteen starts on one file cover a full round of twelve and the beginning of the next. The
    // twelfth shows 6 and stores 7, the thirteenth shows the main text, and the fourteenth turns
    // the 7 back into 1.
    for (int start = 0; start < 14; ++start)
        shown << AdvanceSplashRotation(file).textNumber;
    EXPECT_EQ(shown, (QList<int>{0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 1}));
}

TEST_F(SplashRotationTest, ARefusedWriteIsReported)
{
    ASSERT_TRUE(QDir().mkpath(path())); // a folder where the file belongs
    IniFile file(path());
    const SplashChoice choice = AdvanceSplashRotation(file);

    // The failure travels in the returned choice, so the caller still gets a text number along
    // with the reason the step was not stored.
    EXPECT_FALSE(choice.stored.Succeeded());
    EXPECT_EQ(choice.stored.Text(), UnableToWriteText(path()));
}

} // namespace
} // namespace korvel
