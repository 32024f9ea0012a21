// A connection's events on their way to a GUI thread that may not keep up:
// the queue stays bounded, nothing that must be told is lost, and the relay
// never waits for the GUI thread.

#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "loopback_peer.h"
#include "relay/event_channel.h"
#include "relay/listener.h"
#include "service/gui_handoff.h"
#include "yenc_writer.h"

namespace varnel::test {
namespace {

using TKind = TConnectionEventKind;

class TEventLog final : public TConnectionEventSink {
public:
    void ConnectionEvent(const TConnectionEvent& event) override { Events.push_back(event); }
    int Count(TKind kind) const {
        return static_cast<int>(
            std::count_if(Events.begin(), Events.end(), [kind](const auto& e) { return e.Kind() == kind; }));
    }
    int LatestValues() const {
        return static_cast<int>(std::count_if(Events.begin(), Events.end(),
                                              [](const auto& e) { return IsLatestValue(e.Kind()); }));
    }
    std::vector<TConnectionEvent> Events;
};

// An event of the kind, carrying value where the kind has room for one.
TConnectionEvent Event(TKind kind, int value = 0) {
    const std::string text = std::to_string(value);
    switch (kind) {
        case TKind::Progress:
            return {.Payload = TProgressEvent{value}};
        case TKind::Name:
            return {.Payload = TNameEvent{text}};
        case TKind::Lights:
            return {.Payload = TLightsEvent{}};
        case TKind::Bytes:
            return {.Payload = TBytesEvent{.FromServer = 1}};
        case TKind::State:
            return {.Payload = TStateEvent{.Host = text}};
        case TKind::Note:
            return {.Payload = TNoteEvent{text}};
        default:
            ADD_FAILURE() << "no event of kind " << static_cast<int>(kind) << " is made here";
            return {};
    }
}

bool Signalled(const TWakeEvent& wake) {
    pollfd fd{wake.Fd(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1;
}

// The latest-value kinds: between two kept events at most one of each waits.
constexpr int kLatestKinds = 5;

// The GUI thread (this one) never drains while a worker sends a storm of
// latest values between kept events: the queue holds one of each kind per
// gap, the kept events stay in order, and once they reach the limit the
// channel is full until the GUI thread takes them and signals the room.
TEST(EventChannel, StaysBoundedWhileTheGuiThreadDoesNotDrain) {
    TGuiHandoff handoff;
    TEventLog log;
    TWakeEvent room;
    TEventChannel channel(handoff, &log);
    channel.SetRoomSignal(&room);
    constexpr int kKept = static_cast<int>(TEventChannel::kKeptLimit);
    std::thread relay([&] {
        for (int note = 0; note < kKept; ++note) {
            for (int i = 0; i < 100; ++i) {
                channel.Send(Event(TKind::Progress, i));
                channel.Send(Event(TKind::Name, i));
                channel.Send(Event(TKind::Lights, i));
                channel.Send(Event(TKind::Bytes));
                channel.Send(Event(TKind::State, i));
            }
            EXPECT_FALSE(channel.Full());
            channel.Send(Event(TKind::Note, note));
        }
        channel.Send(Event(TKind::Progress, 7));
    });
    relay.join();
    EXPECT_TRUE(channel.Full());
    EXPECT_LE(channel.Waiting(), static_cast<std::size_t>(kKept + (kKept + 1) * kLatestKinds));
    EXPECT_FALSE(Signalled(room));

    EXPECT_EQ(handoff.Drain(), 1u) << "one delivery for the connection, however many events";
    EXPECT_FALSE(channel.Full());
    EXPECT_TRUE(Signalled(room));
    ASSERT_EQ(log.Count(TKind::Note), kKept);
    int note = 0;
    for (const auto& event : log.Events) {
        if (event.Kind() == TKind::Note) {
            EXPECT_EQ(event.Get<TNoteEvent>().Text, std::to_string(note++));
        } else if (event.Kind() == TKind::Progress && note < kKept) {
            EXPECT_EQ(event.Get<TProgressEvent>().Position, 99);  // the latest value of each gap
        } else if (event.Kind() == TKind::Bytes) {
            EXPECT_EQ(event.Get<TBytesEvent>().FromServer, 100);  // and the bytes of all of it
        }
    }
    EXPECT_EQ(log.Events.back().Get<TProgressEvent>().Position, 7);
    EXPECT_EQ(log.LatestValues(), (kKept * kLatestKinds) + 1);
}

// Joins texts without "literal" + std::string temporaries (GCC 12's false
// -Wrestrict at -O3).
template <typename... Parts>
std::string Cat(const Parts&... parts) {
    std::string text;
    (text.append(parts), ...);
    return text;
}

// A listener in front of a loopback news server whose GUI thread (this
// one) serves nothing until the test says so.
struct TUndrainedRelay {
    explicit TUndrainedRelay(TLoopbackNewsServer::TScript script) : Server(std::move(script)) {
        Listener.SetConnectionSettings({"127.0.0.1", Server.Port(), 0});
        Listener.StartListening(0, true);
    }
    TPeerSocket Connect() const { return TPeerSocket::Connect(Listener.ListeningPort()); }

    TLoopbackNewsServer Server;
    TGuiHandoff Handoff;
    TTranscodeSnapshot Options;
    TEventLog Log;
    TListener Listener{Handoff, &Log, Options};
};

// A reply of many blocks, with a bar and a name for each.
std::string ManyBlocks(int blocks, std::size_t blockBytes) {
    std::string reply = "222 0 <many@blocks> body\r\n";
    const std::string data(blockBytes, 'v');
    for (int b = 0; b < blocks; ++b) {
        reply += Cat("=ybegin line=128 size=", std::to_string(blockBytes), " name=f", std::to_string(b),
                     ".bin\r\n");
        for (const std::string& line : YEncDataLines(data)) reply += Cat(line, "\r\n");
        reply += Cat("=yend size=", std::to_string(blockBytes), " crc32=", CrcText(data), "\r\n");
    }
    return reply + ".\r\n";
}

// A download through a relay whose GUI thread never drains: every byte
// reaches the newsreader, and what waits for the GUI thread is one
// delivery holding a bounded number of events.
TEST(EventChannel, ARelayWhoseGuiThreadNeverDrainsRelaysOn) {
    constexpr int kBlocks = 300;
    const std::string reply = ManyBlocks(kBlocks, 8000);
    TUndrainedRelay relay([&](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        if (s.ReadUntil("\r\n", 10s).empty()) return;
        s.SendAll(reply);
        s.ReadToClose(10s);
    });
    const TEventLog& log = relay.Log;
    {
        TPeerSocket client = relay.Connect();
        ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
        client.SendAll("BODY 1\r\n");
        const std::string text = client.ReadUntil("\r\n.\r\n", 20s);
        ASSERT_TRUE(text.ends_with("\r\n.\r\n")) << "the relay stalled after " << text.size() << " bytes";
        int begins = 0;
        for (std::size_t at = 0; (at = text.find("\r\nbegin 644 f", at)) != std::string::npos; ++at) ++begins;
        EXPECT_EQ(begins, kBlocks) << "every block as UU";
        // Before the close, while the connection is still open.
        EXPECT_EQ(relay.Handoff.Queued(), 1u) << "one delivery for the connection";
        relay.Handoff.Drain();
    }
    // Opened, a check per block, the article: the rest are latest values,
    // at most one of each kind between two of those (and a last few that
    // the relay sent while the delivery ran, in a second one).
    const int kept = 1 + kBlocks + 1;
    EXPECT_EQ(static_cast<int>(log.Events.size()) - log.LatestValues(), kept);
    EXPECT_LE(log.LatestValues(), (kept + 2) * kLatestKinds);
    relay.Listener.StopListening();
    EXPECT_EQ(log.Events.back().Kind(), TKind::Closed);
}

// Past the limit of kept events the relay reads no more from its server,
// yet keeps its loop: once the GUI thread takes the events the rest
// follows, and every article has its event.
TEST(EventChannel, AFullChannelHoldsTheServerBackUntilTheGuiThreadTakesItsEvents) {
    // Two reads' worth fills the channel; as much again waits behind it.
    constexpr int kArticles = 3000;
    std::string requests, replies;
    for (int i = 1; i <= kArticles; ++i) {
        requests += Cat("BODY <", std::to_string(i), "@x>\r\n");
        replies += Cat("222 0 <", std::to_string(i), "@x> body\r\n", std::string(150, 'b'), "\r\n.\r\n");
    }
    const std::string last = Cat("<", std::to_string(kArticles), "@x>\r\n");
    TUndrainedRelay relay([&](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        if (s.ReadUntil(last, 10s).empty()) return;
        s.SendAll(replies);
        s.ReadToClose(20s);
    });
    TPeerSocket client = relay.Connect();
    ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
    client.SendAll(requests);
    std::string received = client.ReadUntil(replies.substr(replies.size() - 200), 1s);
    EXPECT_LT(received.size(), replies.size()) << "the server was read past the limit";
    EXPECT_GE(received.size(), TEventChannel::kKeptLimit * 150);

    std::atomic<bool> done{false};
    std::thread reader([&] {
        received += client.ReadUntil(replies.substr(replies.size() - 200), 20s);
        done = true;
        relay.Handoff.Nudge();
    });
    relay.Handoff.WaitServing([&] { return done.load(); });
    reader.join();
    EXPECT_EQ(received, replies);
    client.Close();
    relay.Listener.StopListening();
    EXPECT_EQ(relay.Log.Count(TKind::Article), kArticles);
}

}  // namespace
}  // namespace varnel::test
