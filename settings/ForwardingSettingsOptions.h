#pragma once
// Settings options that answer from another SettingsOptions once it exists
// (the saved options are made after the windows that read them), and with
// the defaults of a missing settings file before that.

#include "settings/SettingsOptions.h"

namespace korvel {

class ForwardingSettingsOptions final : public SettingsOptions {
public:
    void SetTarget(const SettingsOptions* target) { target_ = target; }

    bool ReadMessageSummaryAloud() const override { return current().ReadMessageSummaryAloud(); }
    bool PlayASound() const override { return current().PlayASound(); }
    bool DisplayMessageSummary() const override { return current().DisplayMessageSummary(); }
    bool DisplayDesktopNotification() const override { return current().DisplayDesktopNotification(); }
    bool DockTheApplication() const override { return current().DockTheApplication(); }
    bool ConnectUsingLAN() const override { return current().ConnectUsingLAN(); }
    bool DisableCheckingWhenDisconnected() const override { return current().DisableCheckingWhenDisconnected(); }
    bool AutomaticallyDisconnectAfterChecking() const override
    {
        return current().AutomaticallyDisconnectAfterChecking();
    }
    int DialUpEntryIndex() const override { return current().DialUpEntryIndex(); }
    QString DialUpEntryText() const override { return current().DialUpEntryText(); }

private:
    const SettingsOptions& current() const { return target_ ? *target_ : defaults_; }

    const SettingsOptions* target_ = nullptr;
    PlainSettingsOptions defaults_;
};

} // namespace korvel
