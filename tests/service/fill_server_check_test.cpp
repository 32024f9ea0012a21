// The fill servers' Test through real sockets: a loopback news server that
// greets and answers the login as told, plain and behind TLS with the test
// CA. What the user reads names the outcome (logged in, login refused,
// connection refused, certificate not trusted, no answer in time) and never
// the password.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "loopback_peer.h"
#include "service/fill_server_check.h"
#include "tls_peer.h"

namespace varnel::test {
namespace {

constexpr const char* kPassword = "s3cret-Pa55";

// Greets with greeting, answers AUTHINFO USER with user and AUTHINFO PASS
// with pass; keeps every line it was sent.
struct TLoginScript {
    std::string Greeting = "200 fill ready";
    std::string User = "381 password please";
    std::string Pass = "281 welcome";
    std::mutex Lock;
    std::string Received;

    void Serve(TPeerSocket& s) {
        if (!s.SendAll(Greeting + "\r\n")) return;
        for (;;) {
            const std::string line = s.ReadUntil("\n", 10s);
            if (line.empty()) return;
            {
                const std::lock_guard lock(Lock);
                Received += line;
            }
            const std::string reply = line.starts_with("AUTHINFO USER")   ? User
                                      : line.starts_with("AUTHINFO PASS") ? Pass
                                                                          : "500 what?";
            if (!s.SendAll(reply + "\r\n")) return;
        }
    }
    std::string Lines() {
        const std::lock_guard lock(Lock);
        return Received;
    }
};

TFillServer Server(int port, std::string user = "me") {
    return {.Address = "127.0.0.1", .Port = port, .User = std::move(user), .Password = kPassword};
}

struct TLoginCase {
    const char* Name;
    std::string Greeting;
    std::string UserReply;
    std::string PassReply;
    std::string User;
    bool Ready;
    std::string Starts;  // the text begins so; a success's time follows
    std::string Sent;    // what the server read, the login's lines
};

class FillServerCheckLogin : public testing::TestWithParam<TLoginCase> {};

TEST_P(FillServerCheckLogin, SaysTheOutcomeInWords) {
    const TLoginCase& c = GetParam();
    TLoginScript script;
    script.Greeting = c.Greeting;
    script.User = c.UserReply;
    script.Pass = c.PassReply;
    TLoopbackNewsServer server([&](TPeerSocket& s) { script.Serve(s); });
    TFillServerCheck check(Server(server.Port(), c.User), {});
    const TFillCheckResult result = check.Run();
    EXPECT_EQ(result.Ready, c.Ready) << result.Text;
    EXPECT_TRUE(result.Text.starts_with(c.Starts)) << result.Text;
    EXPECT_EQ(result.Text.find(kPassword), std::string::npos) << result.Text;
    // The check drops its connection once it knows: the session ends.
    ASSERT_TRUE(server.WaitFinished(1));
    EXPECT_EQ(script.Lines(), c.Sent);
}

const std::string kPlace = "to 127.0.0.1:";
const std::string kLogin = std::string("AUTHINFO USER me\r\nAUTHINFO PASS ") + kPassword + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, FillServerCheckLogin,
    testing::Values(
        TLoginCase{"LoggedIn", "200 fill ready", "381 more", "281 ok", "me", true,
                   "Connected and logged in " + kPlace, kLogin},
        TLoginCase{"UserAloneSuffices", "201 no posting", "281 ok", "", "me", true,
                   "Connected and logged in " + kPlace, "AUTHINFO USER me\r\n"},
        TLoginCase{"NoUserNoLogin", "200 fill ready", "", "", "", true, "Connected " + kPlace, ""},
        TLoginCase{"PasswordRefused", "200 fill ready", "381 more", "481 Authentication failed", "me", false,
                   "Login refused: 481 Authentication failed", kLogin},
        TLoginCase{"UserRefused", "200 fill ready", "482 Authentication commands issued out of sequence", "",
                   "me", false, "Login refused: 482 Authentication commands issued out of sequence",
                   "AUTHINFO USER me\r\n"},
        TLoginCase{"GreetingRefused", "502 no permission", "", "", "me", false,
                   "The server refused the connection: 502 no permission", ""}),
    [](const auto& named) { return std::string(named.param.Name); });

TEST(FillServerCheck, SuccessSaysHowLongItTookAndThatNoLoginWasAsked) {
    TLoginScript script;
    TLoopbackNewsServer server([&](TPeerSocket& s) { script.Serve(s); });
    const TFillCheckResult result = TFillServerCheck(Server(server.Port(), ""), {}).Run();
    const std::string place = "127.0.0.1:" + std::to_string(server.Port());
    EXPECT_TRUE(result.Text.starts_with("Connected to " + place + " in 0.")) << result.Text;
    EXPECT_TRUE(result.Text.ends_with(" s (no user name: no login)")) << result.Text;
}

TEST(FillServerCheck, ConnectionAndNameFailuresSayCouldNotConnect) {
    EXPECT_EQ(TFillServerCheck(Server(UnusedPort()), {}).Run().Text, "Could not connect: connection refused");
    const TResolver nowhere = [](const std::string&, int) { return TLookupResult{{}, "name not found"}; };
    TFillServer named = Server(119);
    named.Address = "fill.invalid";
    EXPECT_EQ(TFillServerCheck(named, {}, nowhere).Run().Text, "Could not connect: name not found");
    named.Address.clear();
    EXPECT_EQ(TFillServerCheck(named, {}, nowhere).Run().Text, "No address to connect to");
}

// A server that accepts and never greets: the time runs out, or the user
// cancels, and the words say which.
TEST(FillServerCheck, ASilentServerRunsOutOfTimeOrIsCancelled) {
    TLoopbackNewsServer server([&](TPeerSocket& s) { s.ClosedWithoutBytes(10s); });
    EXPECT_EQ(TFillServerCheck(Server(server.Port()), {}).Run(1s).Text,
              "No answer in 1 s (waiting for the greeting)");

    TFillServerCheck check(Server(server.Port()), {});
    std::thread canceller([&] {
        // Once the check is connected, waiting for the greeting.
        if (server.WaitAccepted(2)) check.Cancel();
    });
    EXPECT_EQ(check.Run().Text, "Test cancelled");
    canceller.join();
}

TEST(FillServerCheck, TlsVerifiesAsTheMainServerDoes) {
    const TTestCertificates& certificates = TTestCertificates::Get();
    TTempFolder folder;
    const std::string caFile = folder.Write("ca.pem", certificates.CaPem);
    TLoginScript script;
    TTlsNewsServer trusted([&](TPeerSocket& s) { script.Serve(s); }, certificates.Valid);
    TTlsNewsServer selfSigned([&](TPeerSocket& s) { script.Serve(s); }, certificates.SelfSigned);

    TFillServer server = Server(trusted.Port());
    server.UseTls = true;
    server.TlsCaFile = caFile;
    const TFillCheckResult withCa = TFillServerCheck(server, {}).Run();
    EXPECT_TRUE(withCa.Ready) << withCa.Text;
    EXPECT_TRUE(withCa.Text.starts_with(
        "Connected and logged in to 127.0.0.1:" + std::to_string(trusted.Port()) + " over TLS in "))
        << withCa.Text;

    server.Port = selfSigned.Port();
    EXPECT_EQ(TFillServerCheck(server, {}).Run().Text,
              "Certificate not trusted: no trusted authority signed it (its TLS CA File may)");
    // The place's pin, as the main window stores it, lets it through.
    const std::map<std::string, std::string> pins{{"127.0.0.1:" + std::to_string(selfSigned.Port()),
                                                   PemFingerprint(certificates.SelfSigned.CertificatePem)}};
    EXPECT_TRUE(TFillServerCheck(server, pins).Run().Ready);

    server.TlsCaFile = folder.Path().string() + "/missing.pem";
    EXPECT_EQ(TFillServerCheck(server, {}).Run().Text, "TLS CA File not found: " + server.TlsCaFile);
}

}  // namespace
}  // namespace varnel::test
