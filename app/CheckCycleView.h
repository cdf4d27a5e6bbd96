#pragma once
// What a mailbox's check cycle asks of the main window and of the round
// that tells the outcome. The round implements it for each mailbox, passing
// on to the main window's controls; tests implement it with a recorder.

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

    // A check of the mailbox completed and found newMessageCount new
    // messages; its store holds what it read. The round tells the outcome
    // once every mailbox has had its turn.
    virtual void MailboxChecked(int newMessageCount) = 0;

    // Tray icon, speech and the Messages window.
    virtual void ShowTrayIcon() = 0;
    virtual void RemoveTrayIcon() = 0;
    virtual void ShowNotCheckingIcon() = 0;
    virtual void HideMessagesWindow() = 0;
    virtual void StopSpeaking() = 0;
};

} // namespace korvel
