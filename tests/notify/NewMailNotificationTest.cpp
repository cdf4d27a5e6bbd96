// The desktop notification's words and decisions, with a plain fake in
// place of the notification server.

#include "notify/NewMailNotice.h"
#include "notify/NewMailNotifier.h"
#include "notify/NotificationServer.h"
#include "settings/SettingsOptions.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

// Checks in two layers what a new-mail notification says and when it is sent. The first tests call
// NewMailNoticeText() directly and compare its summary and body. The later ones pass messages
// through a NewMailNotifier into FakeServer, which records each request and keeps the two
// handlers, so a test can play the user by calling invoke or close with an id. Messages() and
// Lines() number senders and subjects alike, which lets expected bodies be built for a given
// range.
TMailInfo Message(const QString& sender, const QString& subject)
{
    TMailInfo message;
    message.SenderName = sender;
    message.Subject = subject;
    return message;
}

// Numbering starts at 1, and a count of 0 gives an empty list, which Arrive(0) relies on.
TMailList Messages(int count)
{
    TMailList messages;
    for (int k = 1; k <= count; ++k)
        messages << Message(QStringLiteral("Sender %1").arg(k), QStringLiteral("Subject %1").arg(k));
    return messages;
}

// Both ends are included: Lines(1, 2) is "Sender 1: Subject 1", a line break and "Sender 2:
// Subject 2", with no break at the end. The single arg() fills both places marked %1.
QString Lines(int from, int to)
{
    QStringList lines;
    for (int k = from; k <= to; ++k)
        lines << QStringLiteral("Sender %1: Subject %1").arg(k);
    return lines.join(u'\n');
}

// A lone message is summed up by its sender's name; with no name the summary falls back to
// counting, while the body line keeps its colon. Above five messages the five lines stay and a
// further line counts the rest: 200 messages give 200 - 5 = "and 195 more". Each control character
// becomes one blank, so "\r\n" turns into two and "Ann\r\nLee" into "Ann  Lee".
TEST(NewMailNotice, SummaryNamesTheOneSenderOrCountsAndTheBodyListsAtMostFive)
{
    const struct {
        const char* name;
        TMailList messages;
        int count;
        QString summary;
        QString body;
    } cases[] = {
        {"one",
         {Message(QStringLiteral("Ann Lee"), QStringLiteral("Lunch"))},
         1,
         QStringLiteral("Ann Lee"),
         QStringLiteral("Ann Lee: Lunch")},
        {"blanks around the sender as a header gives them",
         {Message(QStringLiteral(" Ann Lee "), QStringLiteral("Lunch "))},
         1,
         QStringLiteral("Ann Lee"),
         QStringLiteral("Ann Lee: Lunch")},
        {"one without a sender",
         {Message({}, QStringLiteral("Lunch"))},
         1,
         QStringLiteral("1 new message"),
         QStringLiteral(": Lunch")},
        {"two", Messages(2), 2, QStringLiteral("2 new messages"), Lines(1, 2)},
        {"five", Messages(kMaxNoticeMessageLines), kMaxNoticeMessageLines, QStringLiteral("5 new messages"),
         Lines(1, 5)},
        {"six", Messages(kMaxNoticeMessageLines + 1), kMaxNoticeMessageLines + 1, QStringLiteral("6 new messages"),
         Lines(1, 5) + QStringLiteral("\nand 1 more")},
        {"two hundred", Messages(200), 200, QStringLiteral("200 new messages"),
         Lines(1, 5) + QStringLiteral("\nand 195 more")},
        // A header's line breaks must not break the one line per message.
        {"line breaks",
         {Message(QStringLiteral("Ann\r\nLee"), QStringLiteral("a\tb\nc"))},
         1,
         QStringLiteral("Ann  Lee"),
         QStringLiteral("Ann  Lee: a b c")},
    };
    for (const auto& c : cases) {
        // Markup is on for all cases; their texts hold no character that escaping would change.
        const NewMailNotice notice = NewMailNoticeText(c.messages, c.count, true);
        EXPECT_EQ(notice.summary, c.summary) << c.name;
        EXPECT_EQ(notice.body, c.body) << c.name;
    }
}

TEST(NewMailNotice, TheBodyIsEscapedOnlyForAServerThatReadsMarkupAndTheSummaryNever)
{
    const TMailList messages {Message(QStringLiteral("<b>Ann</b> & Co"), QStringLiteral("<i>Sale</i> & more"))};
    // The last argument says whether the server reads markup. The summary keeps its raw "<b>" even
    // when that is true, and with false the body stays raw as well.
    const NewMailNotice markup = NewMailNoticeText(messages, 1, true);
    EXPECT_EQ(markup.summary, QStringLiteral("<b>Ann</b> & Co"));
    EXPECT_EQ(markup.body, QStringLiteral("&lt;b&gt;Ann&lt;/b&gt; &amp; Co: &lt;i&gt;Sale&lt;/i&gt; &amp; more"));
    EXPECT_EQ(NewMailNoticeText(messages, 1, false).body, QStringLiteral("<b>Ann</b> & Co: <i>Sale</i> & more"));
}

TEST(NewMailNotice, AnEncodedSubjectIsShownDecodedAndItsMarkupStillEscaped)
{
    // The sender name arrives decoded from the header reader; the subject as received.
    const TMailList messages {Message(QStringLiteral("J\u00fcrgen M\u00fcller"),
                                      QStringLiteral("=?UTF-8?Q?Gr=C3=BC=C3=9Fe_<b>&?= =?ISO-8859-1?Q?_K=F6ln?="))};
    // The subject consists of two encoded words in different charsets. An underscore stands for a
    // blank, and the blank between two adjacent encoded words is dropped, so the one before "Köln"
    // comes from the second word's underscore. The "<b>&" inside the first word must still come
    // out escaped.
    EXPECT_EQ(NewMailNoticeText(messages, 1, true).body,
              QStringLiteral("J\u00fcrgen M\u00fcller: Gr\u00fc\u00dfe &lt;b&gt;&amp; K\u00f6ln"));
}

TEST(NewMailNotice, ALineAndTheSenderAreCutAtTheLimitWithoutSplittingACharacter)
{
    const QString prefix = QStringLiteral("S: ");
    // The limit covers the whole line, so the three characters of "S: " count too and this subject
    // fills the line exactly. One more character, the y below, is dropped with no mark of the cut.
    const QString atLimit = QString(kMaxNoticeLineChars - prefix.size(), u'x');
    EXPECT_EQ(NewMailNoticeText({Message(QStringLiteral("S"), atLimit)}, 1, false).body, prefix + atLimit);
    EXPECT_EQ(NewMailNoticeText({Message(QStringLiteral("S"), atLimit + u'y')}, 1, false).body, prefix + atLimit);

    // A character outside the basic plane straddling the limit goes whole.
    const QString emoji = QStringLiteral("\U0001F600");
    // The emoji takes two UTF-16 units. Here the first would land on the last permitted position
    // and the second just past it, so both go and the line ends one unit short of the limit.
    const QString straddling = QString(kMaxNoticeLineChars - prefix.size() - 1, u'x') + emoji;
    EXPECT_EQ(NewMailNoticeText({Message(QStringLiteral("S"), straddling)}, 1, false).body,
              prefix + QString(kMaxNoticeLineChars - prefix.size() - 1, u'x'));

    // The summary has the same limit, applied to the sender alone: a name of exactly that length
    // stays whole, and a longer one loses its end.
    const QString sender(kMaxNoticeLineChars, u's');
    EXPECT_EQ(NewMailNoticeText({Message(sender, {})}, 1, false).summary, sender);
    EXPECT_EQ(NewMailNoticeText({Message(sender + u't', {})}, 1, false).summary, sender);
}

// With several accounts each line starts with its message's account; the
// line's bound and the escaping take the account's name in too.
TEST(NewMailNotice, SeveralAccountsNameTheAccountOfEachLine)
{
    const TMailList messages {Message(QStringLiteral("Ann Lee"), QStringLiteral("Lunch")),
                              Message(QStringLiteral("Bob"), QStringLiteral("Plans"))};
    // Account names are matched to messages by position, "home" to Ann's and the other to Bob's.
    // The summary does not mention them.
    const NewMailNotice notice = NewMailNoticeText(messages, 2, true, {"home", "R&D <lab>"});
    EXPECT_EQ(notice.summary, QStringLiteral("2 new messages"));
    EXPECT_EQ(notice.body, QStringLiteral("[home] Ann Lee: Lunch\n[R&amp;D &lt;lab&gt;] Bob: Plans"));

    const QString longName(kMaxNoticeLineChars, u'n');
    // The opening bracket takes one place, which leaves the limit less one for the name. The
    // closing bracket, sender and subject no longer fit.
    EXPECT_EQ(NewMailNoticeText(messages.first(1), 1, false, {longName}).body,
              u'[' + longName.left(kMaxNoticeLineChars - 1));
}

// Stands in for the server by keeping what it is given. Ids start at 41, a number the tests use to
// tell Korvel's notification from a foreign one such as 7.
class FakeServer : public NotificationServer {
public:
    // No value means that no server answers; an empty list means a server that answers but offers
    // no extras. The tests rely on this difference.
    std::optional<QStringList> Capabilities() override { return capabilities; }
    uint Notify(const NotificationRequest& request) override
    {
        requests << request;
        // A replacement keeps the id it replaces and leaves lastId alone; a new notification takes
        // the next one.
        return request.replacesId ? request.replacesId : ++lastId;
    }
    void SetHandlers(ActionHandler actionInvoked, ClosedHandler closed) override
    {
        invoke = std::move(actionInvoked);
        close = std::move(closed);
    }

    std::optional<QStringList> capabilities = QStringList {QStringLiteral("actions"), QStringLiteral("body-markup")};
    QList<NotificationRequest> requests;
    uint lastId = 40;
    ActionHandler invoke;
    ClosedHandler close;
};

// The notifier comes last because its constructor receives the server and the options, and members
// are built in order of declaration. It is therefore also destroyed before them. The two callbacks
// just count how often showing and stopping were asked for.
class NewMailNotifierTest : public ::testing::Test {
protected:
    // The list's length and the count passed always agree here; speaking tells the notifier that a
    // summary is being read aloud.
    void Arrive(int count = 2, bool speaking = false) { notifier.NewMailArrived(Messages(count), count, speaking); }

    FakeServer server;
    PlainSettingsOptions options;
    int shown = 0;
    int stopped = 0;
    NewMailNotifier notifier {server, options, {[this] { ++shown; }, [this] { ++stopped; }}};
};

TEST_F(NewMailNotifierTest, OneNotificationThatTheNextOneReplaces)
{
    Arrive();
    ASSERT_EQ(server.requests.size(), 1);
    const NotificationRequest& first = server.requests[0];
    EXPECT_EQ(first.appName, QStringLiteral("Korvel"));
    EXPECT_EQ(first.appIcon, QStringLiteral("korvel"));
    // Zero stands for "replaces nothing", as on a first notification.
    EXPECT_EQ(first.replacesId, 0u);
    EXPECT_EQ(first.summary, QStringLiteral("2 new messages"));
    EXPECT_EQ(first.body, Lines(1, 2));
    // The list alternates between an action's key and its label, so two entries make one action.
    EXPECT_EQ(first.actions, (QStringList {QStringLiteral("default"), QStringLiteral("Show")}));
    EXPECT_EQ(first.hints.value(QStringLiteral("category")).toString(), QStringLiteral("email.arrived"));
    EXPECT_EQ(first.hints.value(QStringLiteral("desktop-entry")).toString(), QStringLiteral("korvel"));

    Arrive(1, true);
    ASSERT_EQ(server.requests.size(), 2);
    // The fake gave the first request id 41, and the notifier must have kept it to name it here.
    // The extra stop action below appears because this arrival has speaking set.
    EXPECT_EQ(server.requests[1].replacesId, 41u);
    EXPECT_EQ(server.requests[1].actions,
              (QStringList {QStringLiteral("default"), QStringLiteral("Show"), QStringLiteral("stop-speaking"),
                            QStringLiteral("Stop speaking")}));

    // Once the user closed it, the next one is a new notification.
    server.close(41);
    Arrive();
    EXPECT_EQ(server.requests.last().replacesId, 0u);
}

TEST_F(NewMailNotifierTest, WithSeveralAccountsTheLinesNameThem)
{
    // The function returns one name per message, so both lines of the body get "[work]".
    notifier.SetMessageAccounts([](const TMailList& messages) { return QStringList(messages.size(), "work"); });
    Arrive();
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_EQ(server.requests[0].body, QStringLiteral("[work] Sender 1: Subject 1\n[work] Sender 2: Subject 2"));
}

TEST_F(NewMailNotifierTest, NothingWithoutNewMailWithTheOptionOffOrWithoutAServer)
{
    // Three reasons to stay silent, one at a time. The option is switched back on before the
    // server is taken away, so the last arrival fails for want of a server alone.
    Arrive(0);
    options.displayDesktopNotification = false;
    Arrive();
    options.displayDesktopNotification = true;
    server.capabilities = std::nullopt;
    Arrive();
    EXPECT_FALSE(notifier.ServerAnswers());
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(NewMailNotifierTest, ActionsAndMarkupOnlyWhereTheServerOffersThem)
{
    // An empty list still counts as an answering server: the notification goes out, but without
    // actions even though speech is running, and with a raw "&" in the body.
    server.capabilities = QStringList {};
    EXPECT_TRUE(notifier.ServerAnswers());
    notifier.NewMailArrived({Message(QStringLiteral("Ann"), QStringLiteral("a & b"))}, 1, true);
    ASSERT_EQ(server.requests.size(), 1);
    EXPECT_TRUE(server.requests[0].actions.isEmpty());
    EXPECT_EQ(server.requests[0].body, QStringLiteral("Ann: a & b"));

    // Only the first kMaxServerCapabilities names count.
    QStringList many(kMaxServerCapabilities - 1, QStringLiteral("x-other"));
    server.capabilities = many + QStringList {QStringLiteral("actions")};
    Arrive();
    EXPECT_FALSE(server.requests.last().actions.isEmpty());
    server.capabilities = many + QStringList {QStringLiteral("x-other"), QStringLiteral("actions")};
    Arrive();
    EXPECT_TRUE(server.requests.last().actions.isEmpty());
}

TEST_F(NewMailNotifierTest, ActionsCountOnlyForKorvelsNotificationWhileItIsShown)
{
    // No mail has arrived yet, so this also requires that the handlers were set when the notifier
    // was built.
    server.invoke(41, QStringLiteral("default"));
    EXPECT_EQ(shown, 0) << "before any notification";

    Arrive(2, true);
    // The first call has a foreign id and the second a key Korvel does not offer; neither may
    // reach a callback.
    server.invoke(7, QStringLiteral("default"));
    server.invoke(41, QStringLiteral("x-unknown"));
    EXPECT_EQ(shown + stopped, 0) << "another program's notification, or no action of ours";
    server.invoke(41, QStringLiteral("default"));
    // Invoking the default action did not end the notification, so a second action on the same id
    // still counts.
    server.invoke(41, QStringLiteral("stop-speaking"));
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(stopped, 1);

    server.close(7);
    server.invoke(41, QStringLiteral("default"));
    EXPECT_EQ(shown, 2) << "another notification's closing changes nothing";
    // Once its own id is reported closed the notifier forgets it, and a late action on 41 leaves
    // the count at 2.
    server.close(41);
    server.invoke(41, QStringLiteral("default"));
    EXPECT_EQ(shown, 2);
}

} // namespace
} // namespace korvel
