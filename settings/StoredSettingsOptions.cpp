/*
 * Answers option questions from a cache filled on first use. The getters go through values(),
 * which lists the dial-up entries once and reads the INI file whenever Reload has emptied values_.
 */
#include "settings/StoredSettingsOptions.h"

#include "settings/IniFile.h"

namespace korvel {

StoredSettingsOptions::StoredSettingsOptions(QString iniPath, std::function<std::optional<QStringList>()> dialUpEntries,
                                             std::function<bool()> notificationServerAnswers)
    : iniPath_(std::move(iniPath))
    , dialUpEntries_(std::move(dialUpEntries))
    , notificationServerAnswers_(std::move(notificationServerAnswers))
{
}

// The reference points into values_, so it must not be kept across a Reload.
const SettingsFormValues& StoredSettingsOptions::values() const
{
    // Comes first because an empty list decides the LAN fallback below.
    if (!entries_)
        entries_ = dialUpEntries_ ? dialUpEntries_().value_or(QStringList()) : QStringList();
    if (!values_) {
        // A callback that was not set counts as no server.
        const bool serverAnswers = notificationServerAnswers_ && notificationServerAnswers_();
        // Nothing to dial: until the user chooses, the connection is a LAN.
        values_ = ReadSettingsFormValues(IniFile(iniPath_), serverAnswers, entries_->isEmpty());
    }
    return *values_;
}

int StoredSettingsOptions::DialUpEntryIndex() const
{
    return DialUpSelection(values().dialUpConnectionToUse, int(entries_->size()));
}

QString StoredSettingsOptions::DialUpEntryText() const
{
    const int index = DialUpEntryIndex();
    // The index is negative only for an empty list, so at() stays in range.
    return index < 0 ? QString() : entries_->at(index);
}

} // namespace korvel
