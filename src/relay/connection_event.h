#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "base/byte_string.h"
#include "relay/connect_failure.h"
#include "transcode/block_check.h"

namespace varnel {

// What one article reply cost, for its line in the log and the console.
struct TArticleReport {
    std::string Command;     // "ARTICLE", "HEAD" or "BODY"
    std::string Article;     // "<part1of3.abc@poster>", "1234" or empty
    std::int64_t Bytes = 0;  // as the server sent it
    double Seconds = 0;      // from its status line to its "." line
    bool Decoded = false;    // a yEnc block in it ended: Check is its verdict
    // The news server said MissingCode (430, or 423 to a request by number)
    // and this fill server had it; both empty otherwise.
    std::string MissingOn;
    std::string FilledFrom;
    int MissingCode = 430;
    TBlockCheck Check;
};

// What a connection is doing, for its row.
enum class TConnectionActivity {
    Connecting,  // the name lookup, the connect, the handshake
    Idle,        // relaying, nothing moved in the last interval
    Moving,      // relaying, at a rate
};

// What happened on one connection, or at the listener (Connection 0). The
// first eight kinds are news that is never lost; the rest are the latest
// state of something the row shows, where only the newest value matters
// (see TEventChannel). Each kind has its payload below, in this order.
enum class TConnectionEventKind {
    Opened,
    Closed,
    BlockChecked,
    Article,
    Note,
    ConnectFailed,  // Closed follows
    Refused,        // the listener's
    TurnedAway,     // the listener's
    Name,
    Progress,
    State,
    Lights,
    Bytes,
};

// True for the kinds whose latest value replaces an earlier one.
constexpr bool IsLatestValue(TConnectionEventKind kind) {
    return kind >= TConnectionEventKind::Name;
}

struct TOpenedEvent {};
struct TClosedEvent {
    std::string Reason;  // why it failed; empty when it simply ended
};
struct TBlockCheckedEvent {
    TBlockCheck Check;
    bool OnArticleLine = false;  // its line is the article's, which follows
};
struct TArticleEvent {
    TArticleReport Report;  // the reply's line, with the block that ended in it
};
struct TNoteEvent {
    std::string Text;  // a line about the connection
    // A STAT the news server answered 430 and this fill server answered in
    // its place (an article reply's event carries its own); empty otherwise.
    std::string FilledFrom{};
};
struct TConnectFailedEvent {
    TConnectFailure Failure;  // the server could not be reached
};
struct TRefusedEvent {
    std::string Address;  // of a newsreader the allowed clients do not include
};
struct TTurnedAwayEvent {
    std::string Reason;  // why a newsreader was turned away, for the user
};
struct TNameEvent {
    TByteString Name;  // the block's display name; empty: none
};
struct TProgressEvent {
    int Position = 0;  // 0..100
};
struct TStateEvent {
    TConnectionActivity Activity = TConnectionActivity::Connecting;
    double BytesPerSecond = 0;  // while Moving
    std::string Host;           // the server's, while Connecting; a fill server's, while Moving from it
};
struct TLightsEvent {
    bool Send = false;
    bool Receive = false;
};
struct TBytesEvent {
    std::int64_t FromServer = 0;  // moved since the last Bytes event
    std::int64_t ToNewsreader = 0;
};

// A payload kept on the heap, copied whole: the three kinds that carry a
// block check or a certificate are several times the size of the others,
// and held inline they would set the size of every event in a channel.
template <class T>
class TBoxed {
public:
    // Implicit: an event is made from its kind's struct, boxed or not.
    TBoxed(T value) : FValue(std::make_unique<T>(std::move(value))) {}
    TBoxed(const TBoxed& other) : FValue(std::make_unique<T>(*other.FValue)) {}
    TBoxed(TBoxed&&) noexcept = default;
    TBoxed& operator=(const TBoxed& other) {
        if (this != &other) FValue = std::make_unique<T>(*other.FValue);
        return *this;
    }
    TBoxed& operator=(TBoxed&&) noexcept = default;
    ~TBoxed() = default;
    const T& Get() const { return *FValue; }
    T& Get() { return *FValue; }

private:
    std::unique_ptr<T> FValue;
};

// In the order of TConnectionEventKind: the index is the kind.
using TConnectionEventPayload =
    std::variant<TOpenedEvent, TClosedEvent, TBoxed<TBlockCheckedEvent>, TBoxed<TArticleEvent>, TNoteEvent,
                 TBoxed<TConnectFailedEvent>, TRefusedEvent, TTurnedAwayEvent, TNameEvent, TProgressEvent,
                 TStateEvent, TLightsEvent, TBytesEvent>;

template <class T, class TVariant>
inline constexpr bool kHoldsAlternative = false;
template <class T, class... TAlternatives>
inline constexpr bool kHoldsAlternative<T, std::variant<TAlternatives...>> =
    (std::is_same_v<T, TAlternatives> || ...);
template <class T>
inline constexpr bool kIsBoxed = kHoldsAlternative<TBoxed<T>, TConnectionEventPayload>;

// One event, posted by value from the relay to the GUI thread.
struct TConnectionEvent {
    int Connection = 0;  // numbered from 1 in the order the listener accepted them
    std::chrono::system_clock::time_point Time{};
    TConnectionEventPayload Payload;

    TConnectionEventKind Kind() const { return static_cast<TConnectionEventKind>(Payload.index()); }
    // The payload of kind T; the event must be of that kind.
    template <class T>
    const T& Get() const {
        if constexpr (kIsBoxed<T>) {
            return std::get<TBoxed<T>>(Payload).Get();
        } else {
            return std::get<T>(Payload);
        }
    }
    template <class T>
    T& Get() {
        if constexpr (kIsBoxed<T>) {
            return std::get<TBoxed<T>>(Payload).Get();
        } else {
            return std::get<T>(Payload);
        }
    }
};

static_assert(std::variant_size_v<TConnectionEventPayload> ==
              static_cast<std::size_t>(TConnectionEventKind::Bytes) + 1);
static_assert(std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(TConnectionEventKind::State),
                                                        TConnectionEventPayload>,
                             TStateEvent>);

// Where a connection's events go, on the GUI thread (the window, the
// console, the indicator rows, the activity log).
class TConnectionEventSink {
public:
    virtual ~TConnectionEventSink() = default;
    virtual void ConnectionEvent(const TConnectionEvent& event) = 0;
};

// Hands each event to every subscriber, in the order they subscribed. GUI
// thread only; subscribers outlive it or unsubscribe first.
class TConnectionEventFanout final : public TConnectionEventSink {
public:
    void Subscribe(TConnectionEventSink& sink) { FSinks.push_back(&sink); }
    void ConnectionEvent(const TConnectionEvent& event) override {
        for (TConnectionEventSink* sink : FSinks) sink->ConnectionEvent(event);
    }

private:
    std::vector<TConnectionEventSink*> FSinks;
};

}  // namespace varnel
