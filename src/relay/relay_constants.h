#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstddef>

namespace varnel {

// One read from the news server. The kernel's copies and calls cost most
// of a relayed byte on loopback, and a call of 128 KiB costs about half of
// one of 32 KiB per byte (see bench/relay, console_goals_bench). Each KiB
// here is paid ten times over at ten connections, and only while replies
// are large: a read touches no more of the buffer than it gets.
inline constexpr std::size_t kServerReadSize = 128 * 1024;
// One read from the newsreader: commands are short, but a posting or a
// burst of pipelined commands comes in a few reads instead of hundreds.
inline constexpr std::size_t kNewsreaderReadSize = 16 * 1024;
// The room in which the relay gathers text for the newsreader: it sends
// when the next read's text might not fit, and at once when the server has
// nothing more to read right now, so a large reply goes out in sends of a
// read's text (about 180 KiB from a full read of yEnc) and a pause of the
// server holds nothing back.
inline constexpr std::size_t kReplyBatchLimit = 200 * 1024;

inline constexpr int kConnectionLimit = 10;
// Connections the kernel queues until the accept thread takes them. A
// burst of newsreaders opening all their connections at once would
// overflow a short queue, and a connection the kernel drops waits for its
// SYN to be sent again, a second or more, before it is even seen; the
// kernel's own bound (net.core.somaxconn) still applies.
inline constexpr int kListenBacklog = SOMAXCONN;

// Ports below 1024 need administrator rights on Linux; this one is the local
// port a normal user starts with and the one a refused listen suggests.
inline constexpr int kUnprivilegedNewsPort = 1119;
inline constexpr int kFirstUnprivilegedPort = 1024;

// The relay stops reading from the newsreader while this much waits for
// the server, so TCP holds a fast sender back.
inline constexpr std::size_t kRequestBufferLimit = 1024 * 1024;

// A connection with no byte in either direction for this long is closed:
// a newsreader that forgot it would otherwise hold a slot for ever. The
// stored "Idle Minutes" replaces it.
inline constexpr std::chrono::minutes kIdleLimit{30};
// With every slot taken, a newsreader that connects takes the place of the
// connection idle longest, once it has had nothing outstanding and nothing
// moving for this long: a newsreader that keeps ten silent connections
// open cannot lock out another one for the whole idle limit.
inline constexpr std::chrono::seconds kGiveWayIdle{60};
// After the newsreader has closed its sending side, the replies to what it
// sent still flow until the server closes, or until it has sent nothing for
// this long. The same bound holds for a newsreader that stops reading the
// last replies of a closing connection.
inline constexpr std::chrono::seconds kDrainLimit{60};
// Connections whose newsreader has closed its side but whose replies still
// flow hold no slot, yet each holds a thread and a connection at the
// provider. A reply under way is never cut short for a newcomer, so past
// this many the newcomers are turned away instead, until some finish.
inline constexpr int kDrainingLimit = 2 * kConnectionLimit;
// Once everything is sent, a closing connection reads and drops what the
// newsreader still sends for at most this long before the socket closes:
// closing with unread bytes would reset the connection and could destroy
// the last reply before the newsreader reads it.
inline constexpr std::chrono::seconds kLingerLimit{2};
// Name lookups under way at once. A resolver that hangs cannot pile up
// threads: a connection that finds them all taken waits its turn within
// its connect time.
inline constexpr int kNameLookupLimit = 4;
// The longest status line Varnel writes to a newsreader (RFC 3977's
// bound for a response line, CR LF included).
inline constexpr std::size_t kStatusLineLimit = 512;

}  // namespace varnel
