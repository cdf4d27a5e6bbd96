// The hang-up and state decisions, on plain lists without any bus.

#include "dialup/DialUpDecisions.h"

#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <utility>

namespace korvel {
namespace {

// The defaulted comparison covers text and caption, so whole lists of boxes can be compared, order
// included.
struct Box {
    QString text, caption;
    bool operator==(const Box&) const = default;
};

// Writes down what the decisions tell the user, in order.
struct BoxRecorder {
    QList<Box> boxes;
    // The lambda holds this recorder's address. A copy of the recorder would go on writing into
    // the list of the original, so pass tell on and leave the recorder in place.
    const TellUser tell = [this](const QString& text, const QString& caption) { boxes.append({text, caption}); };
};

constexpr auto Up = ConnectionState::Connected;
constexpr auto Down = ConnectionState::Disconnected;
constexpr auto Busy = ConnectionState::Other;
const QString kPpp = QStringLiteral("ppp"); // a dial-up line

TEST(DialUpDecisions, NetworkManagerStatesMapToConnectedDisconnectedOrNeither)
{
    // Only 2 gives connected and only 4 gives disconnected. The numbers around them, and one out
    // of range such as 99, give neither.
    const std::pair<unsigned, ConnectionState> cases[] = {
        {0, Busy}, {1, Busy}, {2, Up}, {3, Busy}, {4, Down}, {99, Busy}};
    for (const auto& [nmState, expected] : cases)
        EXPECT_EQ(ConnectionStateFromNetworkManager(nmState), expected) << nmState;
}

TEST(DialUpDecisions, OnlyDialUpTypesCount)
{
    // VPN and WireGuard count as dial-up here, while wired, Wi-Fi and virtual links do not. The
    // match is exact in case, so "PPPoE" fails where "pppoe" passes, and an empty type is no
    // dial-up.
    const std::pair<const char*, bool> cases[] = {
        {"ppp", true},          {"pppoe", true},           {"gsm", true},
        {"cdma", true},         {"bluetooth", true},       {"vpn", true},
        {"wireguard", true},    {"802-3-ethernet", false}, {"802-11-wireless", false},
        {"loopback", false},    {"bridge", false},         {"bond", false},
        {"vlan", false},        {"tun", false},            {"generic", false},
        {"PPPoE", false},       {"", false}};
    for (const auto& [type, dialUp] : cases)
        EXPECT_EQ(IsDialUpConnectionType(QString::fromLatin1(type)), dialUp) << type;

    const QList<ActiveConnection> connections = {
        {QStringLiteral("1"), QStringLiteral("Wired"), Up, QStringLiteral("802-3-ethernet")},
        {QStringLiteral("2"), QStringLiteral("Mobile"), Busy, QStringLiteral("gsm")},
        {QStringLiteral("3"), QStringLiteral("lo"), Up, QStringLiteral("loopback")},
        {QStringLiteral("4"), QStringLiteral("DSL"), Up, QStringLiteral("pppoe")}};
    // The filter looks at the type and not at the state: Mobile stays although it is not
    // connected, lo goes although it is. The order of the input is kept.
    const QList<ActiveConnection> dialUp = DialUpConnections(connections);
    ASSERT_EQ(dialUp.size(), 2);
    EXPECT_EQ(dialUp[0].name, QStringLiteral("Mobile"));
    EXPECT_EQ(dialUp[1].name, QStringLiteral("DSL"));
}

TEST(DialUpDecisions, AnyConnectedLooksAtEveryConnection)
{
    QList<ActiveConnection> connections;
    EXPECT_FALSE(AnyConnected(connections));
    // Nine entries that are neither up nor down come before the connected one, so a scan that
    // stopped early would miss it.
    for (int i = 0; i < 9; ++i)
        connections.append({QString::number(i), QStringLiteral("Entry %1").arg(i), Busy, kPpp});
    EXPECT_FALSE(AnyConnected(connections));
    connections.append({QStringLiteral("last"), QStringLiteral("Last"), Up, kPpp});
    EXPECT_TRUE(AnyConnected(connections));
}

TEST(DialUpDecisions, HangUpTouchesOnlyTheConnectedEntryOfThatExactName)
{
    // Six connections: the list is not of a fixed length.
    const QList<ActiveConnection> connections = {
        {QStringLiteral("/a"), QStringLiteral("Home"), Up, kPpp},
        {QStringLiteral("/b"), QStringLiteral("Office"), Busy, kPpp},
        {QStringLiteral("/c"), QStringLiteral("Modem"), Up, kPpp},
        {QStringLiteral("/d"), QStringLiteral("Work"), Up, kPpp},
        {QStringLiteral("/e"), QStringLiteral("Spare"), Up, kPpp},
        {QStringLiteral("/f"), QStringLiteral("Office"), Up, kPpp},
    };
    // Two entries are named Office, and only "/f" is connected, so "/b" must not be touched.
    // Another case, a trailing blank, an unknown name and an empty name match nothing.
    const std::pair<QString, QStringList> cases[] = {
        {QStringLiteral("Office"), {QStringLiteral("/f")}},
        {QStringLiteral("Home"), {QStringLiteral("/a")}},
        {QStringLiteral("office"), {}},
        {QStringLiteral("Office "), {}},
        {QStringLiteral("Elsewhere"), {}},
        {QString(), {}},
    };
    for (const auto& [entry, expected] : cases) {
        BoxRecorder recorder;
        QStringList hungUp;
        // The callback gets the handle, not the name, and answers with an error text. An empty
        // string means that the hang-up worked.
        const int result = HangUpMatching(connections, entry, [&](const QString& handle) {
            hungUp.append(handle);
            return QString();
        }, recorder.tell);
        // The result is 0 as well when no entry matched, so it does not tell whether anything was
        // hung up.
        EXPECT_EQ(result, 0) << qPrintable(entry);
        EXPECT_EQ(hungUp, expected) << qPrintable(entry);
        EXPECT_TRUE(recorder.boxes.isEmpty()) << qPrintable(entry);
    }
}

TEST(DialUpDecisions, DisconnectedConnectionsAndFailuresAreToldInOrder)
{
    // In list order, "/a" is down and is told although its name is not the one asked for, "/b" is
    // hung up and fails, and "/c" is down and is told.
    const QList<ActiveConnection> connections = {
        {QStringLiteral("/a"), QStringLiteral("Other"), Down, kPpp},
        {QStringLiteral("/b"), QStringLiteral("Office"), Up, kPpp},
        {QStringLiteral("/c"), QStringLiteral("Office"), Down, kPpp},
    };
    BoxRecorder recorder;
    const int result = HangUpMatching(connections, QStringLiteral("Office"), [](const QString&) {
        return QStringLiteral("Not authorized to control networking.");
    }, recorder.tell);
    // The one failure makes the result 1 but does not end the walk: the box for "/c" still follows
    // the error.
    EXPECT_EQ(result, 1);
    const QList<Box> expected = {
        {QStringLiteral("Disconnected"), QString()},
        {QStringLiteral("Not authorized to control networking."), QStringLiteral("Connection Error")},
        {QStringLiteral("Disconnected"), QString()},
    };
    EXPECT_EQ(recorder.boxes, expected);
}

TEST(DialUpDecisions, ErrorTextFallsBackSoTheTextIsNeverEmpty)
{
    // The message wins over the error name, and the name stands in when the message is empty. With
    // both empty some text still comes back, so a box always has something to show.
    EXPECT_EQ(DialUpErrorText(QStringLiteral("org.x.Failed"), QStringLiteral("No carrier")),
              QStringLiteral("No carrier"));
    EXPECT_EQ(DialUpErrorText(QStringLiteral("org.x.Failed"), QString()), QStringLiteral("org.x.Failed"));
    EXPECT_FALSE(DialUpErrorText(QString(), QString()).isEmpty());

    BoxRecorder recorder;
    // An empty text means no error, so no box is shown at all.
    TellDialUpError(QString(), recorder.tell);
    EXPECT_TRUE(recorder.boxes.isEmpty());
}

} // namespace
} // namespace korvel
