#include "service/fill_server_check.h"

#include <poll.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <utility>

#include "relay/connect_failure.h"
#include "relay/fill_connection.h"

namespace varnel {

namespace {

using TClock = std::chrono::steady_clock;
using TStage = TFillConnection::TStage;
using TOutcome = TFillConnection::TOutcome;

// The connection's reasons are lowercase, made to follow a place in a log
// line; alone in the dialog they begin a sentence.
std::string Sentence(std::string text) {
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

// What was under way when the time ran out.
const char* StageText(TStage stage) {
    switch (stage) {
        case TStage::Lookup:
            return "looking up the name";
        case TStage::Connecting:
            return "connecting";
        case TStage::Handshaking:
            return "in the TLS handshake";
        case TStage::Greeting:
            return "waiting for the greeting";
        default:
            return "logging in";
    }
}

// A failure in the words of the stage it ended: the stage tells a refused
// connection from a refused login. A step that connects may go on through
// the whole TLS handshake when the server answers at once, so TLS's
// failures are told by their own words: the handshake's say "TLS", the
// certificate check's speak of the certificate.
std::string FailureText(TStage stage, const std::string& reason) {
    if (reason.starts_with("TLS")) return reason;
    if (reason == "certificate not trusted")
        return "Certificate not trusted: no trusted authority signed it (its TLS CA File may)";
    if (reason.starts_with("certificate") || reason == "the server sent no certificate")
        return "Certificate not trusted: " + reason;
    if (stage == TStage::Lookup || stage == TStage::Connecting) return "Could not connect: " + reason;
    return Sentence(reason);
}

std::string SecondsText(TClock::duration taken) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.2f s", std::chrono::duration<double>(taken).count());
    return text.data();
}

}  // namespace

TFillServerCheck::TFillServerCheck(const TFillServer& server, const std::map<std::string, std::string>& pins,
                                   TResolver resolver)
    : FServer{.Host = server.Address,
              .Port = server.Port,
              .UseTls = server.UseTls,
              .CaFile = server.TlsCaFile,
              .User = server.User,
              .Password = server.Password,
              .Connections = server.Connections},
      FPins(pins),
      FResolver(std::move(resolver)) {}

TFillCheckResult TFillServerCheck::Run(std::chrono::milliseconds time) {
    const TClock::time_point started = TClock::now();
    const TClock::time_point deadline = started + time;
    if (FServer.Host.empty()) return {.Ready = false, .Text = "No address to connect to"};
    if (FServer.UseTls) {
        try {
            FServer.Tls = TTlsClientContext::Create(FServer.CaFile);
        } catch (const TTlsSetupError& error) {
            return {.Ready = false, .Text = error.what()};
        }
    }
    TFillConnection connection(FServer, FResolver, &FPins);
    TStage stage = connection.Stage();
    TOutcome outcome = connection.Start(deadline);
    std::array<char, 4096> scratch{};
    while (outcome == TOutcome::Working) {
        const TClock::time_point now = TClock::now();
        if (now >= deadline) {
            return {
                .Ready = false,
                .Text = "No answer in " + DurationText(time) + " (" + StageText(connection.Stage()) + ")"};
        }
        short revents = 0;
        // Bytes TLS read already wait for no poll.
        if (!connection.Buffered()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
            std::array<pollfd, 2> fds{{{connection.Fd(), connection.Events(), 0}, {FWake.Fd(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0) {
                if (errno == EINTR) continue;
                return {.Ready = false, .Text = "Could not wait for the server: " + ErrorReason(errno)};
            }
            if (fds[1].revents != 0) return {.Ready = false, .Text = "Test cancelled"};
            if (fds[0].revents == 0) continue;
            revents = fds[0].revents;
        }
        stage = connection.Stage();
        outcome = connection.Step(revents, scratch.data(), scratch.size());
    }
    if (outcome == TOutcome::Failed)
        return {.Ready = false, .Text = FailureText(stage, connection.Failure())};
    std::string text = FServer.User.empty() ? "Connected to " : "Connected and logged in to ";
    text += ServerPlace(FServer.Host, FServer.Port);
    if (FServer.UseTls) text += " over TLS";
    text += " in " + SecondsText(TClock::now() - started);
    if (FServer.User.empty()) text += " (no user name: no login)";
    return {.Ready = true, .Text = text};
}

}  // namespace varnel
