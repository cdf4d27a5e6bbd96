#pragma once
// The two summaries and the switches that gate them. The new-mail alert
// plays the new-mail sound (or beeps when there is no sound file) and then
// speaks the new messages; the summary of all messages speaks and shows
// every message left in the mailbox. QtCore only: the main window hands in
// its outlets (the sound device, the speech library, the Messages window),
// tests a recorder.

#include "notify/MessageAccounts.h"

#include <QString>

#include <utility>

namespace korvel {

class MailboxDeletions;
class MailView;
class SettingsOptions;

// Where the summaries go.
class SummaryOutlet {
public:
    virtual ~SummaryOutlet() = default;

    // Plays a sound file to its end before returning; a file that cannot be
    // played is not reported.
    virtual void PlaySoundFile(const QString& path) = 0;
    // The desktop's default beep.
    virtual void Beep() = 0;
    // Hands text to the speech library (Speaking is already set).
    virtual void SpeakText(const QString& text) = 0;

    virtual bool MessagesWindowVisible() const = 0;
    virtual void HideMessagesWindow() = 0;
    virtual void ShowMessagesWindow(const QString& summaryText) = 0;
};

// The main window's speech flags, which the summaries read and set.
struct SpeechFlags {
    // A speech engine was started; decided once at start.
    bool& speechAvailable;
    // Text was handed over and its end has not been reported yet.
    bool& speaking;
};

class MessageSummaries {
public:
    // mail holds the lists and the two permissions MaySpeakSummary and
    // ShowSummaryWindow; soundFile is the new-mail sound's full path.
    MessageSummaries(MailView& mail, const MailboxDeletions& deletes, const SettingsOptions& options, SpeechFlags speech,
                     const QString& soundFile, SummaryOutlet& outlet);

    // After a check that found count new messages; nothing at all when count <= 0.
    void SummarizeNewMessages(int count);
    // Drops the messages queued for deletion, refreshes the shown list,
    // then speaks when speech is allowed and shows when asked to.
    void SummarizeAllMessages();
    // Refreshes the shown list and shows it in the Messages window, without
    // speech and whatever "Display Message Summary" says: the user asked for
    // the window itself. The two permissions stay as they are.
    void ShowAllMessages();
    // With several accounts: the spoken texts name the account of each
    // message (the Messages window shows it in a column of its own).
    void SetMessageAccounts(MessageAccounts accounts) { accounts_ = std::move(accounts); }

private:
    QStringList AccountsOf(const TMailList& messages) const;
    void Speak(const QString& text);
    void ShowWindow(const QString& displayText);

    MailView& mail_;
    const MailboxDeletions& deletes_;
    const SettingsOptions& options_;
    SpeechFlags speech_;
    const QString& soundFile_;
    SummaryOutlet& outlet_;
    MessageAccounts accounts_;
};

} // namespace korvel
