// A module that is missing, or is not one of Korvel's, gives no entry and a
// sentence that names it; a module beside the program is found.

#include "base/OptionalModule.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(OptionalModuleTest, AMissingModuleIsNamedInTheError)
{
    QString error;
    EXPECT_EQ(ModuleEntry("libkorvel_no_such_part.so", "korvel_create", &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("libkorvel_no_such_part.so"))) << error.toStdString();
}

TEST(OptionalModuleTest, AModuleBesideTheProgramIsFoundAndAMissingEntryNamed)
{
    // The test module is built beside this program, as Korvel's modules are
    // beside korvel.
    QString error;
    void* entry = ModuleEntry("libkorvel_test_module.so", "korvel_test_module_answer", &error);
    ASSERT_NE(entry, nullptr) << error.toStdString();
    EXPECT_EQ(reinterpret_cast<int (*)()>(entry)(), 42);

    EXPECT_EQ(ModuleEntry("libkorvel_test_module.so", "korvel_create_tls", &error), nullptr);
    EXPECT_TRUE(error.contains(QStringLiteral("korvel_create_tls"))) << error.toStdString();
}

} // namespace
} // namespace korvel
