// The hang-up and state decisions, on plain lists without any bus.

#include "dialup/DialUpDecisions.h"

#include "base/MessageBox.h"
#include "tests/support/QStringPrinting.h"

#include <gtest/gtest.h>

#include <utility>

namespace korvel {
namespace {

struct Box {
    QString text, caption;
    bool operator==(const Box&) const = default;
};

class BoxRecorder {
public:
    BoxRecorder()
        : previous_(SetMessageBoxHandler(
              [this](const QString& text, const QString& caption) { boxes.append({text, caption}); }))
    {
    }
    ~BoxRecorder() { SetMessageBoxHandler(std::move(previous_)); }
    QList<Box> boxes;

private:
    MessageBoxHandler previous_;
};

constexpr auto Up = ConnectionState::Connected;
constexpr auto Down = ConnectionState::Disconnected;
constexpr auto Busy = ConnectionState::Other;

TEST(DialUpDecisions, NetworkManagerStatesMapToConnectedDisconnectedOrNeither)
{
    const std::pair<unsigned, ConnectionState> cases[] = {
        {0, Busy}, {1, Busy}, {2, Up}, {3, Busy}, {4, Down}, {99, Busy}};
    for (const auto& [nmState, expected] : cases)
        EXPECT_EQ(ConnectionStateFromNetworkManager(nmState), expected) << nmState;
}

TEST(DialUpDecisions, AnyConnectedLooksAtEveryConnection)
{
    QList<ActiveConnection> connections;
    EXPECT_FALSE(AnyConnected(connections));
    for (int i = 0; i < 9; ++i)
        connections.append({QString::number(i), QStringLiteral("Entry %1").arg(i), Busy});
    EXPECT_FALSE(AnyConnected(connections));
    connections.append({QStringLiteral("last"), QStringLiteral("Last"), Up});
    EXPECT_TRUE(AnyConnected(connections));
}

TEST(DialUpDecisions, HangUpTouchesOnlyTheConnectedEntryOfThatExactName)
{
    // Six connections, more than the old fixed list of four held.
    const QList<ActiveConnection> connections = {
        {QStringLiteral("/a"), QStringLiteral("Home"), Up},
        {QStringLiteral("/b"), QStringLiteral("Office"), Busy},
        {QStringLiteral("/c"), QStringLiteral("Modem"), Up},
        {QStringLiteral("/d"), QStringLiteral("Work"), Up},
        {QStringLiteral("/e"), QStringLiteral("Spare"), Up},
        {QStringLiteral("/f"), QStringLiteral("Office"), Up},
    };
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
        const int result = HangUpMatching(connections, entry, [&](const QString& handle) {
            hungUp.append(handle);
            return QString();
        });
        EXPECT_EQ(result, 0) << qPrintable(entry);
        EXPECT_EQ(hungUp, expected) << qPrintable(entry);
        EXPECT_TRUE(recorder.boxes.isEmpty()) << qPrintable(entry);
    }
}

TEST(DialUpDecisions, DisconnectedConnectionsAndFailuresShowTheirBoxesInOrder)
{
    const QList<ActiveConnection> connections = {
        {QStringLiteral("/a"), QStringLiteral("Other"), Down},
        {QStringLiteral("/b"), QStringLiteral("Office"), Up},
        {QStringLiteral("/c"), QStringLiteral("Office"), Down},
    };
    BoxRecorder recorder;
    const int result = HangUpMatching(connections, QStringLiteral("Office"), [](const QString&) {
        return QStringLiteral("Not authorized to control networking.");
    });
    EXPECT_EQ(result, 1);
    const QList<Box> expected = {
        {QStringLiteral("Disconnected"), QString()},
        {QStringLiteral("Not authorized to control networking."), QStringLiteral("Connection Error")},
        {QStringLiteral("Disconnected"), QString()},
    };
    EXPECT_EQ(recorder.boxes, expected);
}

TEST(DialUpDecisions, ErrorTextFallsBackSoTheBoxIsNeverEmpty)
{
    EXPECT_EQ(DialUpErrorText(QStringLiteral("org.x.Failed"), QStringLiteral("No carrier")),
              QStringLiteral("No carrier"));
    EXPECT_EQ(DialUpErrorText(QStringLiteral("org.x.Failed"), QString()), QStringLiteral("org.x.Failed"));
    EXPECT_FALSE(DialUpErrorText(QString(), QString()).isEmpty());

    BoxRecorder recorder;
    ShowDialUpError(QString());
    EXPECT_TRUE(recorder.boxes.isEmpty());
}

} // namespace
} // namespace korvel
