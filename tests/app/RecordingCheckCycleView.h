#pragma once
// A CheckCycleView that records what the check cycle shows and answers the
// error dialog as the test says.

#include "app/CheckCycleView.h"

#include <QStringList>

#include <functional>

namespace korvel::test {

class RecordingCheckCycleView : public CheckCycleView {
public:
    QStringList statusLines;
    QStringList errorTexts;
    bool continueChecking = true; // the answer to the error dialog
    std::function<void()> whileAsking; // runs while the error dialog would wait
    bool idleLook = true;
    bool trayIconShown = false;
    bool notCheckingIconShown = false;
    int intervalRow = 0;

    void ShowStatus(const QString& text) override { statusLines << text; }
    void ClearStatus() override { statusLines.clear(); }
    bool AskErrorResponse(const QString& text) override
    {
        errorTexts << text;
        if (whileAsking)
            whileAsking();
        return continueChecking;
    }
    void SetMainFormsControlsStatus(bool idle) override { idleLook = idle; }
    int CheckIntervalRow() const override { return intervalRow; }
    QString CheckIntervalCaption() const override;
    void DockToTray() override { }
    void ShowTrayIcon() override { trayIconShown = true; }
    void RemoveTrayIcon() override { trayIconShown = false; }
    void ShowNotCheckingIcon() override { notCheckingIconShown = true; }
    void UpdateTrayIcon() override { }
    void SummarizeNewMessages(int) override { }
    void SummarizeAllMessages() override { }
    bool MessagesWindowVisible() const override { return false; }
    void HideMessagesWindow() override { }
    void StopSpeaking() override { }
};

} // namespace korvel::test
