/*
 * Drives modal dialogs from within the test that opens them. The call that shows a dialog does not
 * return until it closes, so WhenShown sets up a watch beforehand and its action runs inside the
 * dialog's own event loop. Windows and their children are found by object name, and windows count
 * only while visible. VoiceInAboutBox nests two such watches and closes the inner window before
 * the outer one.
 */
#include "tests/speech/SpeechDialogs.h"

#include "speech/sayloom.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace korvel::test {

int ShownCount(const char* objectName)
{
    int count = 0;
    for (QWidget* window : QApplication::topLevelWidgets())
        count += window->objectName() == QLatin1String(objectName) && window->isVisible();
    return count;
}

QWidget* FindShown(const char* objectName)
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->objectName() == QLatin1String(objectName) && window->isVisible())
            return window;
    return nullptr;
}

void WhenShown(const char* objectName, std::function<void(QWidget*)> action)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, objectName, action] {
        if (QWidget* window = FindShown(objectName)) {
            // Stopped before the action runs: an action may enter another event loop, where a live
            // timer would fire again and repeat it.
            poll->stop();
            poll->deleteLater();
            action(window);
        }
    });
    poll->start();
}

void PressEscape(QWidget* window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(window, &press);
}

void Click(QWidget* window, const char* button)
{
    auto* found = window->findChild<QPushButton*>(QLatin1String(button));
    // A failed assertion leaves only this function; the caller carries on.
    ASSERT_NE(found, nullptr) << button;
    found->click();
}

QString LabelText(QWidget* window, const char* name)
{
    auto* label = window->findChild<QLabel*>(QLatin1String(name));
    if (!label)
        return QStringLiteral("<no label %1>").arg(QLatin1String(name));
    EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
    return label->text();
}

std::string VoiceInAboutBox()
{
    QString voice;
    WhenShown(kModeDialog, [&](QWidget* dialog) {
        // Set before the click, since the click itself may run the about box's loop.
        WhenShown(kAboutDialog, [&](QWidget* about) {
            voice = LabelText(about, "voice");
            EXPECT_FALSE(LabelText(about, "languages").isEmpty());
            EXPECT_TRUE(LabelText(about, "engine").startsWith(QLatin1String("espeak-ng ")));
            PressEscape(about);
        });
        Click(dialog, "GeneralDlg");
        EXPECT_EQ(ShownCount(kModeDialog), 1) << "the settings dialog stays open";
        PressEscape(dialog);
    });
    EXPECT_EQ(SelectTTSEngineMode(), 0);
    return voice.toStdString();
}

} // namespace korvel::test
