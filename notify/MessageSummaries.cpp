/*
 * Turns the mail lists into spoken and displayed summaries, sent through the outlet according to
 * the options and two permissions kept in MailView. A new-mail alert allows the next full summary
 * to speak. The full summary refreshes the shown list before using it, then resets both
 * permissions for the next round.
 */
#include "notify/MessageSummaries.h"

#include "mail/MailView.h"
#include "notify/SummaryTexts.h"
#include "settings/SettingsOptions.h"

#include <QFileInfo>

namespace korvel {

// All but the speech flags' wrapper are kept as references, the sound path included, so they must
// outlive this object. Option changes take effect at the next summary.
MessageSummaries::MessageSummaries(MailView& mail, const MailboxDeletions& deletes, const SettingsOptions& options,
                                   SpeechFlags speech, const QString& soundFile, SummaryOutlet& outlet)
    : mail_(mail)
    , deletes_(deletes)
    , options_(options)
    , speech_(speech)
    , soundFile_(soundFile)
    , outlet_(outlet)
{
}

void MessageSummaries::SummarizeNewMessages(int count)
{
    if (count <= 0)
        return;
    const QString text = NewMessagesSpokenText(mail_.NewMessages, count, AccountsOf(mail_.NewMessages));
    // The sound plays to its end before the speech starts.
    if (options_.PlayASound()) {
        if (QFileInfo(soundFile_).isFile())
            outlet_.PlaySoundFile(soundFile_);
        else
            outlet_.Beep();
    }
    if (options_.ReadMessageSummaryAloud() && speech_.speechAvailable)
        Speak(text);
    // Set even when nothing was spoken here.
    mail_.MaySpeakSummary = true;
}

void MessageSummaries::SummarizeAllMessages()
{
    mail_.RefreshShownMessages(deletes_);
    // "Read Message Summary" gates only the new-mail alert.
    if (speech_.speechAvailable && mail_.MaySpeakSummary)
        Speak(AllMessagesSpokenText(mail_.AllMessages, AccountsOf(mail_.AllMessages)));
    // A false value therefore silences one full summary only.
    mail_.MaySpeakSummary = true;
    if (options_.DisplayMessageSummary() && mail_.ShowSummaryWindow)
        ShowWindow(AllMessagesDisplayText(mail_.AllMessages));
    // A request for the window lasts for one summary, and is used up even when the option kept the
    // window closed.
    mail_.ShowSummaryWindow = false;
}

void MessageSummaries::ShowAllMessages()
{
    mail_.RefreshShownMessages(deletes_);
    ShowWindow(AllMessagesDisplayText(mail_.AllMessages));
}

QStringList MessageSummaries::AccountsOf(const TMailList& messages) const
{
    return accounts_ ? accounts_(messages) : QStringList {};
}

void MessageSummaries::ShowWindow(const QString& displayText)
{
    // A window already open is hidden first, so it is shown afresh with the new text.
    if (outlet_.MessagesWindowVisible())
        outlet_.HideMessagesWindow();
    outlet_.ShowMessagesWindow(displayText);
}

void MessageSummaries::Speak(const QString& text)
{
    // Set before the hand-over, so an end reported during SpeakText is not overwritten. The flag
    // is a reference, so the main window sees the change.
    speech_.speaking = true;
    outlet_.SpeakText(text);
}

} // namespace korvel
