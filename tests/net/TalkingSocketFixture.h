#pragma once
// A socket component whose events are written down in the order they fire,
// and a loopback listener for it to connect to.

#include "net/TTCPTalkingSocket.h"
#include "tests/net/LoopbackPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace korvel::test {

class TalkingSocketTest : public ::testing::Test {
protected:
    TalkingSocketTest() { Record(socket); }

    void Record(TTCPTalkingSocket& component)
    {
        const auto note = [this, &component](const char* name) {
            return [this, &component, name](TTCPTalkingSocket* sender) {
                EXPECT_EQ(sender, &component) << name;
                events.push_back(name);
            };
        };
        component.OnConnect = note("connect");
        component.OnFailConnect = note("failconnect");
        component.OnReadRequest = note("read");
        component.OnWriteRequest = note("write");
        component.OnClose = note("close");
    }

    int Count(const std::string& name) const { return static_cast<int>(std::count(events.begin(), events.end(), name)); }

    bool WaitForEvent(const std::string& name, int times = 1)
    {
        return WaitUntil([&] { return Count(name) >= times; });
    }

    // Connects to the listener; returns the far end once OnConnect and the
    // first OnWriteRequest have run.
    Descriptor ConnectToListener()
    {
        const int connectsBefore = Count("connect");
        const int writesBefore = Count("write");
        EXPECT_TRUE(socket.Connect(QStringLiteral("127.0.0.1"), listener.Port()));
        EXPECT_TRUE(WaitForEvent("connect", connectsBefore + 1));
        EXPECT_TRUE(WaitForEvent("write", writesBefore + 1));
        return listener.Accept();
    }

    std::vector<std::string> events;
    LoopbackListener listener;
    TTCPTalkingSocket socket;
};

using Events = std::vector<std::string>;

} // namespace korvel::test
