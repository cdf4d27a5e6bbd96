#pragma once
// A check cycle over the LAN to 127.0.0.1:110 with the account alice /
// secret, run in a fresh working folder (where KORVEL.LOG goes) with a
// fixed clock: 15 December 2026, 15:04:57.

#include "RecordingCheckCycleView.h"
#include "app/CheckCycle.h"
#include "app/CheckScheduler.h"
#include "settings/Account.h"
#include "settings/SettingsOptions.h"
#include "dialup/DialUp.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace korvel::test {

class CheckCycleFixture : public ::testing::Test {
protected:
    static inline const QDateTime kNow { QDate(2026, 12, 15), QTime(15, 4, 57) };

    void SetUp() override
    {
        ::setenv("LC_ALL", "C", 1); // fixed date and time texts
        previousFolder_ = QDir::currentPath();
        ASSERT_TRUE(folder_.IsValid());
        ASSERT_TRUE(QDir::setCurrent(folder_.Path()));
        options_.connectUsingLAN = true;
        account_ = TAccount { QStringLiteral("127.0.0.1"), QStringLiteral("alice"), QStringLiteral("secret") };
        cycle_ = std::make_unique<CheckCycle>(view_, options_, dialUp_, account_);
        cycle_->SetClock([] { return kNow; });
        ScheduleCycle();
    }

    void TearDown() override
    {
        scheduler_.reset();
        cycle_.reset();
        QDir::setCurrent(previousFolder_);
    }

    // A scheduler of one mailbox, the cycle's.
    void ScheduleCycle()
    {
        scheduler_ = std::make_unique<CheckScheduler>(view_, options_);
        scheduler_->Add(*cycle_);
    }

    // The lines of KORVEL.LOG, without their CR LF.
    QStringList LogLines() const
    {
        QFile log(QStringLiteral("KORVEL.LOG"));
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(log.readAll()).split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }

    TempFolder folder_;
    QString previousFolder_;
    RecordingCheckCycleView view_;
    PlainSettingsOptions options_;
    NoDialUp dialUp_;
    TAccount account_;
    std::unique_ptr<CheckCycle> cycle_;
    std::unique_ptr<CheckScheduler> scheduler_;
};

} // namespace korvel::test
