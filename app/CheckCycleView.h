#pragma once
// What the check cycle asks of the main window and the notification side.
// The main window implements it with its controls; tests with a recorder.

#include <QString>

namespace korvel {

class CheckCycleView {
public:
    virtual ~CheckCycleView() = default;

    // The connection-status pane: shown when its switch is on, then one line appended.
    virtual void ShowStatus(const QString& text) = 0;
    virtual void ClearStatus() = 0;
    // The error dialog; true for "Continue Checking".
    virtual bool AskErrorResponse(const QString& text) = 0;
    // Idle look (Start Checking shown) or checking look (Stop Checking shown).
    virtual void SetMainFormsControlsStatus(bool idle) = 0;
    // The selected row of the check-interval box and its caption.
    virtual int CheckIntervalRow() const = 0;
    virtual QString CheckIntervalCaption() const = 0;
    // Hide the program's windows while checking (only the tray icon stays).
    virtual void DockToTray() = 0;

    // Tray icon, summaries, speech and the Messages window.
    virtual void ShowTrayIcon() = 0;
    virtual void RemoveTrayIcon() = 0;
    virtual void ShowNotCheckingIcon() = 0;
    virtual void UpdateTrayIcon() = 0;
    virtual void SummarizeNewMessages(int newMessageCount) = 0;
    virtual void SummarizeAllMessages() = 0;
    virtual bool MessagesWindowVisible() const = 0;
    virtual void HideMessagesWindow() = 0;
    virtual void StopSpeaking() = 0;
};

} // namespace korvel
