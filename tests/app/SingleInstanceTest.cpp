#include "app/SingleInstance.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstLetsGo)
{
    const QString name = QStringLiteral("korvel test ") + QUuid::createUuid().toString();
    SingleInstance first(name);
    SingleInstance second(name);
    ASSERT_TRUE(first.Acquire());
    EXPECT_FALSE(second.Acquire());
    first.Release();
    EXPECT_TRUE(second.Acquire());
}

} // namespace
} // namespace korvel
