#pragma once
// The program's options, as the settings dialog saves them. The rest of the
// program reads them at the moment it needs them; the saved options
// (StoredSettingsOptions) answer from KORVEL.INI, tests answer with plain
// values.

#include <QString>

namespace korvel {

class SettingsOptions {
public:
    virtual ~SettingsOptions() = default;

    virtual bool ReadMessageSummaryAloud() const = 0;
    virtual bool PlayASound() const = 0;
    virtual bool DisplayMessageSummary() const = 0;
    // New mail is announced by a notification of the desktop's notification server.
    virtual bool DisplayDesktopNotification() const = 0;
    virtual bool DockTheApplication() const = 0;
    virtual bool ConnectUsingLAN() const = 0;
    virtual bool DisableCheckingWhenDisconnected() const = 0;
    virtual bool AutomaticallyDisconnectAfterChecking() const = 0;
    // Position of the selected dial-up entry, -1 when none is selected.
    virtual int DialUpEntryIndex() const = 0;
    // Text of the selected dial-up entry, empty when none is selected.
    virtual QString DialUpEntryText() const = 0;
};

// Plain values, with the defaults a missing settings file gives.
struct PlainSettingsOptions : SettingsOptions {
    bool readMessageSummaryAloud = true;
    bool playASound = false;
    bool displayMessageSummary = true;
    bool displayDesktopNotification = true;
    bool dockTheApplication = false;
    bool connectUsingLAN = false;
    bool disableCheckingWhenDisconnected = false;
    bool automaticallyDisconnectAfterChecking = false;
    int dialUpEntryIndex = -1;
    QString dialUpEntryText;

    bool ReadMessageSummaryAloud() const override { return readMessageSummaryAloud; }
    bool PlayASound() const override { return playASound; }
    bool DisplayMessageSummary() const override { return displayMessageSummary; }
    bool DisplayDesktopNotification() const override { return displayDesktopNotification; }
    bool DockTheApplication() const override { return dockTheApplication; }
    bool ConnectUsingLAN() const override { return connectUsingLAN; }
    bool DisableCheckingWhenDisconnected() const override { return disableCheckingWhenDisconnected; }
    bool AutomaticallyDisconnectAfterChecking() const override { return automaticallyDisconnectAfterChecking; }
    int DialUpEntryIndex() const override { return dialUpEntryIndex; }
    QString DialUpEntryText() const override { return dialUpEntryText; }
};

} // namespace korvel
