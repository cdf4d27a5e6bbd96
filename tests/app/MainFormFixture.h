#pragma once
// A main window made as the program body makes it, in a fresh folder that
// is both its program folder and the working folder, with message boxes
// collected instead of shown and the account emptied around each test.

#include "app/AccountRound.h"
#include "app/MainForm.h"
#include "base/MessageBox.h"
#include "settings/Account.h"
#include "dialup/DialUp.h"
#include "notify/WarningForm.h"
#include "tests/support/TempFolder.h"

#include <QDir>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace korvel::test {

// Answers the speech warning (a window that is not modal) with OK whenever
// it shows: where no speech engine starts, the first start waits for it.
class SpeechWarningAnswerer {
public:
    explicit SpeechWarningAnswerer(const TMainForm& form)
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [&form] {
            if (TWarningForm* warning = form.WarningForm(); warning && warning->isVisible())
                warning->OkButton->click();
        });
        timer_.start();
    }

private:
    QTimer timer_;
};

class MainFormFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        previousFolder_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.Path()));
        previousHandler_ = SetMessageBoxHandler([this](const QString& text, const QString&) { messages_ << text; });
    }
    void TearDown() override
    {
        SetMessageBoxHandler(previousHandler_);
        QDir::setCurrent(previousFolder_);
    }

    // The main window first, then its dialogs.
    std::unique_ptr<TMainForm> Start()
    {
        auto form = std::make_unique<TMainForm>(folder_.Path(), dialUp_);
        form->CreateDialogs();
        return form;
    }

    TempFolder folder_;
    QString previousFolder_;
    MessageBoxHandler previousHandler_;
    QStringList messages_;
    NoDialUp dialUp_;
};

} // namespace korvel::test
