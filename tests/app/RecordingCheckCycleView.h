#pragma once
// A CheckCycleView that records what the check cycle shows and answers the
// error dialog as the test says; as a MailTeller, what a round tells.

#include "app/CheckCycleView.h"
#include "mail/MailTeller.h"

#include <QStringList>

#include <functional>

namespace korvel::test {

class RecordingCheckCycleView : public CheckCycleView, public MailTeller {
public:
    QStringList statusLines;
    QStringList everyStatusLine; // statusLines, never cleared
    QStringList errorTexts;
    bool continueChecking = true; // the answer to the error dialog
    std::function<void()> whileAsking; // runs while the error dialog would wait
    bool idleLook = true;
    bool trayIconShown = false;
    bool notCheckingIconShown = false;
    int intervalRow = 0;
    QList<int> checkedCounts; // the new messages of each completed check
    QList<int> toldCounts; // the new messages of each round told

    void ShowStatus(const QString& text) override
    {
        statusLines << text;
        everyStatusLine << text;
    }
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
    void MailboxChecked(int newMessageCount) override { checkedCounts << newMessageCount; }
    void HideMessagesWindow() override { }
    // The outcome of a round: its new messages.
    void UpdateTrayIcon() override { }
    void SummarizeNewMessages(int newMessageCount) override { toldCounts << newMessageCount; }
    void SummarizeAllMessages() override { }
    bool MessagesWindowVisible() const override { return false; }
    void StopSpeaking() override { }
};

} // namespace korvel::test
