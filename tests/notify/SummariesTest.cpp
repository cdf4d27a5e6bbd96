// The summaries' texts, the switches that gate the sound, the speech and
// the Messages window, and the order in which a finished check hands over.

#include "notify/MessageSummaries.h"
#include "mail/DeletionQueue.h"
#include "mail/MailStore.h"
#include "mail/MailTeller.h"
#include "mail/MailView.h"
#include "notify/SummaryTexts.h"
#include "settings/SettingsOptions.h"
#include "tests/support/QStringPrinting.h"
#include "tests/support/TempFolder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>


namespace korvel {
namespace {

// Checks the wording of the spoken and displayed summaries, the switches that let them out, and
// the order of their effects. The text tests compare whole literal sentences. The Summaries
// fixture then joins a real MessageSummaries to a mail view, a deletion queue and options, and has
// RecordingOutlet write sound, speech and window calls into one list, so that one comparison
// covers both what happened and in which order. The last test starts a step earlier, with a
// MailStore finishing a check, and lets ForwardingHost pass the outcome on to the same summaries.
TMailInfo Message(const QString& id, const QString& sender, const QString& subject)
{
    return TMailInfo { id, sender, subject, {}, {}, {} };
}

// The sample messages have different ids, so queueing one for deletion leaves the others listed.
const TMailInfo kAnn = Message(QStringLiteral("<1@x>"), QStringLiteral("Ann Lee"), QStringLiteral("Lunch"));
const TMailInfo kBob = Message(QStringLiteral("<2@x>"), QStringLiteral("bob@example.org"), QStringLiteral("Re: plans"));
// The subject as received: the texts carry it as people read it.
const TMailInfo kJuergen = Message(QStringLiteral("<3@x>"), QStringLiteral("Jürgen Müller"),
                                   QStringLiteral("=?ISO-8859-1?Q?Gr=FC=DFe_aus_K=F6ln?="));

// One message and several use different sentences. In the plural form each "Message number"
// sentence ends with a blank, the last one too, while the singular ends right after its full stop.
// These blanks are part of the expected text.
TEST(SummaryTexts, NewMessages)
{
    const struct {
        TMailList messages;
        int count;
        // Held as UTF-8 bytes and converted at the comparison, so that names such as "Jürgen
        // Müller" match the decoded text.
        const char* spoken;
    } cases[] = {
        {{kAnn}, 1, "You have one new message in your mailbox from Ann Lee, with subject, Lunch."},
        {{kAnn, kBob},
         2,
         "You have 2 new messages in your mailbox. Message number 1 is from Ann Lee, with subject, Lunch. "
         "Message number 2 is from bob@example.org, with subject, Re: plans. "},
        {{kJuergen}, 1, "You have one new message in your mailbox from Jürgen Müller, with subject, Grüße aus Köln."},
        // Empty senders and subjects leave their places empty.
        {{Message({}, {}, {})}, 1, "You have one new message in your mailbox from , with subject, ."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NewMessagesSpokenText(c.messages, c.count), QString::fromUtf8(c.spoken));
}

// Differs from the new-mail wording in small ways that the literals pin down: here the singular
// sentence does end with a blank. The display text separates its lines with "\r", not "\n"; the
// empty and the plural form end with one, the single-message form does not.
TEST(SummaryTexts, AllMessages)
{
    const struct {
        TMailList messages;
        const char* spoken;
        const char* display;
    } cases[] = {
        // "mail box" in two words, and a leading blank in the title.
        {{}, "You have no messages in your mail box.", " No Messages.\r"},
        // One message: no CR after the only line.
        {{kAnn},
         "You have one message in your mailbox from Ann Lee, with subject, Lunch. ",
         "One Message :\rAnn Lee, Lunch"},
        {{kAnn, kBob},
         "You have 2 messages in your mailbox. Message number 1 is from Ann Lee, with subject, Lunch. "
         "Message number 2 is from bob@example.org, with subject, Re: plans. ",
         "2 Messages:\rAnn Lee, Lunch\rbob@example.org, Re: plans\r"},
        {{kJuergen},
         "You have one message in your mailbox from Jürgen Müller, with subject, Grüße aus Köln. ",
         "One Message :\rJürgen Müller, Grüße aus Köln"},
    };
    for (const auto& c : cases) {
        const AllMessagesTexts texts = AllMessagesSummaryTexts(c.messages);
        EXPECT_EQ(texts.spoken, QString::fromUtf8(c.spoken));
        EXPECT_EQ(texts.display, QString::fromUtf8(c.display));
    }
}

// With several accounts the spoken texts name them: one message is in its
// account, more are told account by account. The display text stays as it
// is (the Messages window has a column for the account).
TEST(SummaryTexts, SeveralAccountsAreNamedInTheSpokenTexts)
{
    // Runs parallel to the three messages of its case: the first belongs to "home", the other two
    // to "work".
    const QStringList homeWorkWork {"home", "work", "work"};
    // An account is announced once, before the first message of its run, and message numbers carry
    // on across accounts: number 3 follows number 2 within "work" without a second heading. The
    // plural "mailboxes" is used even when all messages come from a single account.
    const struct {
        const char* name;
        TMailList messages;
        QStringList accounts;
        const char* newSpoken;
        const char* allSpoken;
    } cases[] = {
        {"one",
         {kAnn},
         {"work"},
         "You have one new message in account work from Ann Lee, with subject, Lunch.",
         "You have one message in account work from Ann Lee, with subject, Lunch. "},
        {"two accounts",
         {kAnn, kBob, kJuergen},
         homeWorkWork,
         "You have 3 new messages in your mailboxes. In account home: Message number 1 is from Ann Lee, with "
         "subject, Lunch. In account work: Message number 2 is from bob@example.org, with subject, Re: plans. "
         "Message number 3 is from Jürgen Müller, with subject, Grüße aus Köln. ",
         "You have 3 messages in your mailboxes. In account home: Message number 1 is from Ann Lee, with subject, "
         "Lunch. In account work: Message number 2 is from bob@example.org, with subject, Re: plans. "
         "Message number 3 is from Jürgen Müller, with subject, Grüße aus Köln. "},
        // All from one of the accounts: that one is still named.
        {"one account of several",
         {kAnn, kBob},
         {"work", "work"},
         "You have 2 new messages in your mailboxes. In account work: Message number 1 is from Ann Lee, with "
         "subject, Lunch. Message number 2 is from bob@example.org, with subject, Re: plans. ",
         "You have 2 messages in your mailboxes. In account work: Message number 1 is from Ann Lee, with "
         "subject, Lunch. Message number 2 is from bob@example.org, with subject, Re: plans. "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(NewMessagesSpokenText(c.messages, int(c.messages.size()), c.accounts),
                  QString::fromUtf8(c.newSpoken));
        // The all-messages text takes no count; it goes by the list itself.
        EXPECT_EQ(AllMessagesSpokenText(c.messages, c.accounts), QString::fromUtf8(c.allSpoken));
    }
    // With no message there is no account to name, so the sentence equals the one for a single
    // account.
    EXPECT_EQ(AllMessagesSpokenText({}, {}), QStringLiteral("You have no messages in your mail box."));
}

// Records where the summaries went, in one list, in order.
class RecordingOutlet : public SummaryOutlet {
public:
    // Keeps a reference to the flag, not a copy, so SpeakText() sees its value at the moment of
    // the call. The flag must therefore outlive the outlet.
    explicit RecordingOutlet(const bool& speaking) : speaking_(speaking) { }

    QStringList events;
    // Set by the tests alone. Hiding or showing records an event but leaves this as it is.
    bool windowVisible = false;

    void PlaySoundFile(const QString&) override { events << QStringLiteral("sound"); }
    void Beep() override { events << QStringLiteral("beep"); }
    // Requires the speaking flag to be raised before the text is handed over. If it came later,
    // the event would carry the other prefix and no expected list would match.
    void SpeakText(const QString& text) override
    {
        events << (speaking_ ? QStringLiteral("speak: ") : QStringLiteral("speak while not Speaking: ")) + text;
    }
    bool MessagesWindowVisible() const override { return windowVisible; }
    void HideMessagesWindow() override { events << QStringLiteral("hide"); }
    void ShowMessagesWindow(const QString& text) override { events << QStringLiteral("show: ") + text; }

private:
    const bool& speaking_;
};

// The order of the members matters: summaries is built last, from all those above it, and outlet
// needs speaking. Tests change the options, the flags and soundFile after construction and expect
// summaries to follow, so these must stay shared and not become copies.
class Summaries : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.IsValid());
        // The content is of no interest, since the outlet plays nothing; the file merely has to
        // exist for the sound to be chosen over the beep.
        ASSERT_TRUE(folder.WriteFile(QStringLiteral("CHIMES.WAV"), "RIFF"));
        soundFile = folder.FilePath(QStringLiteral("CHIMES.WAV"));
    }

    test::TempFolder folder;
    QString soundFile;
    MailView mail;
    DeletionQueue deletes;
    PlainSettingsOptions options;
    bool speechAvailable = true;
    bool speaking = false;
    RecordingOutlet outlet { speaking };
    MessageSummaries summaries { mail, deletes, options, SpeechFlags { speechAvailable, speaking }, soundFile,
                                 outlet };
};

TEST_F(Summaries, NewMailAlertPlaysTheSoundFirstThenSpeaksAsTheSwitchesAllow)
{
    const QString spoken = QStringLiteral("speak: ") + NewMessagesSpokenText({ kAnn }, 1);
    // The two outputs are gated separately. Sound needs its own option and falls back to a beep
    // when the file is missing; speech needs both the reading option and an available engine. With
    // both on, the sound comes first.
    const struct {
        bool playASound, soundFileThere, readAloud, speechAvailable;
        QStringList events;
    } cases[] = {
        { true, true, true, true, { "sound", spoken } },
        { true, false, true, true, { "beep", spoken } },
        { false, true, true, true, { spoken } },
        // "Read Message Summary" off: new mail is still announced by the sound.
        { true, true, false, true, { "sound" } },
        { true, true, true, false, { "sound" } },
        { false, true, false, true, {} },
    };
    for (const auto& c : cases) {
        if (!c.soundFileThere)
            soundFile = folder.FilePath(QStringLiteral("missing.wav"));
        options.playASound = c.playASound;
        options.readMessageSummaryAloud = c.readAloud;
        speechAvailable = c.speechAvailable;
        // Reset for each case because a spoken summary leaves the flag raised and nothing in this
        // test ends the speech.
        speaking = false;
        // Starts false so that the check after the call shows the summary raising it, even in the
        // case where neither sound nor speech came out.
        mail.MaySpeakSummary = false;
        mail.NewMessages = { kAnn };
        outlet.events.clear();

        summaries.SummarizeNewMessages(1);
        EXPECT_EQ(outlet.events, c.events);
        // The flag may be up just when something was really spoken; a sound alone must not raise
        // it.
        EXPECT_EQ(speaking, c.events.contains(spoken));
        EXPECT_TRUE(mail.MaySpeakSummary);
        // Restores the path for the cases that follow the one with the missing file.
        soundFile = folder.FilePath(QStringLiteral("CHIMES.WAV"));
    }
}

TEST_F(Summaries, NoNewMailChangesNothing)
{
    options.playASound = true;
    mail.NewMessages = { kAnn };
    // Sound is on and a new message is waiting, so the count alone holds the summary back. A
    // negative count is treated like zero.
    for (int count : { 0, -1 }) {
        summaries.SummarizeNewMessages(count);
        EXPECT_TRUE(outlet.events.isEmpty());
        EXPECT_FALSE(mail.MaySpeakSummary);
        EXPECT_FALSE(speaking);
    }
}

TEST_F(Summaries, AllMessagesSpeakAndShowAsTheirPermissionsAllow)
{
    const AllMessagesTexts texts = AllMessagesSummaryTexts({ kAnn });
    const QString spoken = QStringLiteral("speak: ") + texts.spoken;
    const QString shown = QStringLiteral("show: ") + texts.display;
    // Speech needs an engine and the one-time permission in maySpeak. The window needs both the
    // display option and the request in showWindow. Neither side waits on the other, so a case may
    // give speech, a window or both.
    const struct {
        bool speechAvailable, maySpeak, display, showWindow, windowVisible;
        QStringList events;
    } cases[] = {
        { true, true, true, true, false, { spoken, shown } },
        // An open window is hidden first, then shown with the new text.
        { true, true, true, true, true, { spoken, "hide", shown } },
        // Before the first completed check, or right after new mail was read out.
        { true, false, true, true, false, { shown } },
        { false, true, true, true, false, { shown } },
        // "Display Message Summary" off: spoken, never shown.
        { true, true, false, true, false, { spoken } },
        { true, true, true, false, false, { spoken } },
    };
    for (const auto& c : cases) {
        speechAvailable = c.speechAvailable;
        speaking = false;
        options.displayMessageSummary = c.display;
        // "Read Message Summary" does not gate this summary.
        options.readMessageSummaryAloud = false;
        mail.AllMessages = { kAnn };
        mail.MaySpeakSummary = c.maySpeak;
        mail.ShowSummaryWindow = c.showWindow;
        outlet.windowVisible = c.windowVisible;
        outlet.events.clear();

        summaries.SummarizeAllMessages();
        EXPECT_EQ(outlet.events, c.events);
        // The permission is up again afterwards even where it started false, so silence lasts for
        // one summary.
        EXPECT_TRUE(mail.MaySpeakSummary);
        // The request to show is used up by the call, also when the display option kept the window
        // closed.
        EXPECT_FALSE(mail.ShowSummaryWindow);
        // The list of shown messages is updated in each case, whether or not a window appeared.
        // Nothing is queued for deletion here, so it equals the full list.
        EXPECT_EQ(mail.ShownMessages, mail.AllMessages);
    }
}

TEST_F(Summaries, AMessageQueuedForDeletionIsLeftOutAtOnce)
{
    mail.AllMessages = { kAnn, kBob };
    mail.ShowSummaryWindow = true;
    // kAnn stays in AllMessages; the summary leaves her out while building the list it shows.
    deletes.QueueDelete(kAnn);
    summaries.SummarizeAllMessages();
    EXPECT_EQ(mail.ShownMessages, TMailList { kBob });
    // The text is made from what remains, so it reads "One Message :" and not "2 Messages:". There
    // is no speech event because MaySpeakSummary was not set.
    EXPECT_EQ(outlet.events, QStringList { QStringLiteral("show: ") + AllMessagesSummaryTexts({ kBob }).display });
}

TEST_F(Summaries, ShowingAllMessagesAtTheUsersAskNeitherSpeaksNorAsksTheDisplaySwitch)
{
    // With the option off and speech permitted, SummarizeAllMessages() would speak and show
    // nothing. ShowAllMessages() has to do the opposite, while still leaving out queued deletions
    // and hiding an open window first.
    options.displayMessageSummary = false;
    mail.AllMessages = {kAnn, kBob};
    mail.MaySpeakSummary = true;
    deletes.QueueDelete(kAnn);
    outlet.windowVisible = true;
    summaries.ShowAllMessages();
    EXPECT_EQ(mail.ShownMessages, TMailList {kBob});
    EXPECT_EQ(
        outlet.events,
        (QStringList {QStringLiteral("hide"), QStringLiteral("show: ") + AllMessagesSummaryTexts({kBob}).display}));
    EXPECT_TRUE(mail.MaySpeakSummary) << "the permissions stay as they were";
    // The request flag was not set beforehand, and showing by hand must not leave one behind for
    // the next check.
    EXPECT_FALSE(mail.ShowSummaryWindow);
}

TEST_F(Summaries, WithSeveralAccountsBothSpokenSummariesNameThem)
{
    QList<TMailList> asked;
    // Keeps each list it is asked about, so that the test can also see which messages the names
    // were fetched for.
    summaries.SetMessageAccounts([&asked](const TMailList& messages) {
        asked << messages;
        return QStringList(messages.size(), QStringLiteral("work"));
    });
    options.readMessageSummaryAloud = true;
    options.displayMessageSummary = false;
    mail.NewMessages = {kBob};
    mail.AllMessages = {kAnn, kBob};
    summaries.SummarizeNewMessages(1);
    summaries.SummarizeAllMessages();
    EXPECT_EQ(outlet.events,
              (QStringList {QStringLiteral("speak: ") + NewMessagesSpokenText({kBob}, 1, {"work"}),
                            QStringLiteral("speak: ") + AllMessagesSpokenText({kAnn, kBob}, {"work", "work"})}));
    // Asked once per summary, with exactly the messages being told: first the one new message,
    // then both.
    EXPECT_EQ(asked, (QList<TMailList> {{kBob}, {kAnn, kBob}}));

    // One account saved: the texts name none.
    summaries.SetMessageAccounts([](const TMailList&) { return QStringList {}; });
    outlet.events.clear();
    summaries.SummarizeNewMessages(1);
    EXPECT_EQ(outlet.events, QStringList {QStringLiteral("speak: ") + NewMessagesSpokenText({kBob}, 1)});
}

// The finishing step of a check and the telling of its round, handing over
// to the real summaries.
class ForwardingHost : public CheckJournal, public MailTeller {
public:
    // The event list is the outlet's own, so the tray update falls into the same sequence as the
    // sound, speech and window events.
    ForwardingHost(MessageSummaries& summaries, QStringList& events) : summaries_(summaries), events_(events) { }
    void ShowStatus(const QString&) override { }
    void WriteLog(const QString&) override { }
    // A fixed time keeps the outcome independent of the clock.
    QDateTime Now() const override { return QDateTime(QDate(2024, 3, 9), QTime(9, 5, 7)); }
    void UpdateTrayIcon() override { events_ << QStringLiteral("tray"); }
    void SummarizeNewMessages(int count) override { summaries_.SummarizeNewMessages(count); }
    void SummarizeAllMessages() override { summaries_.SummarizeAllMessages(); }
    bool MessagesWindowVisible() const override { return false; }

private:
    MessageSummaries& summaries_;
    QStringList& events_;
};

TEST_F(Summaries, ACheckWithTwoNewMessagesChimesSpeaksThemThenShowsAllSilently)
{
    options.playASound = true;
    const TMailInfo old = Message(QStringLiteral("<0@x>"), QStringLiteral("Cy"), QStringLiteral("Old"));
    MailStore mailbox;
    // One of the three messages below has been seen before, which leaves two as new: 3 - 1 = 2.
    mailbox.SeenIds = { QStringLiteral("<0@x>") };
    mailbox.CheckMessages = { old, kAnn, kBob };
    ForwardingHost host(summaries, outlet.events);

    // The calls build on each other. Finishing the check works out the new messages and their
    // count, the emptied view then takes over the store's result, and TellOutcome() reports from
    // the view.
    mailbox.FinishMailCheck(host, QStringLiteral("mail.example.org"), 3, deletes);
    mail.Clear();
    mail.Add(mailbox, mailbox.NewMessageCount);
    mail.TellOutcome(host);

    // The new messages are read out, but the full list, old message included, is just shown.
    // Speaking it too would repeat the mail that was announced a moment ago.
    EXPECT_EQ(outlet.events,
              (QStringList { QStringLiteral("tray"), QStringLiteral("sound"),
                             QStringLiteral("speak: ") + NewMessagesSpokenText({ kAnn, kBob }, 2),
                             QStringLiteral("show: ") + AllMessagesSummaryTexts({ old, kAnn, kBob }).display }));
    // The next summary asked for is spoken again.
    EXPECT_TRUE(mail.MaySpeakSummary);
    // The window request was met during this round, so none is left over for the next.
    EXPECT_FALSE(mail.ShowSummaryWindow);
}

} // namespace
} // namespace korvel
