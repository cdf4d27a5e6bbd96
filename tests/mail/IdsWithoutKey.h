#pragma once
// Message-Ids that give no key, for the tests of keys, detection and
// deletion alike.

#include <gtest/gtest.h>

#include <string>

namespace korvel::test {

// Message-Ids whose key comes out empty, each with a name for a test.
struct IdWithoutKey {
    const char* name;
    const char* messageId;
};
inline constexpr IdWithoutKey kIdsWithoutKey[] = {
    {"None", ""},
    {"BlanksInReversedBrackets", ">           <"},
    {"Short", "short"},
    {"TwelveCharacters", "twelve chars"},
    {"OnlyBlanks", "                    "},
    {"OnlyTabs", "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t"},
    {"EmptyBrackets", "<>"},
    {"BlanksInBrackets", "  < \t >  "},
};
inline std::string IdWithoutKeyName(const ::testing::TestParamInfo<IdWithoutKey>& info) { return info.param.name; }

} // namespace korvel::test
