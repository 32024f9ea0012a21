// The relay as the newsreader's TLS: certificates checked, refusals told,
// pins honoured, and the stream through TLS the same as through plain TCP.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <future>
#include <iterator>

#include "relay/tls_client.h"
#include "relay_fixture.h"
#include "tls_peer.h"
#include "tls_setup.h"

namespace varnel::test {
namespace {

// Reads the whole test data file as bytes; a file that cannot be opened yields an empty string,
// which the caller asserts against.
std::string Slurp(const std::string& name) {
    std::ifstream in(std::string(VARNEL_TESTDATA) + "/yenc/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Each server script sends this greeting, and the tests compare the newsreader's first line with
// it, so the relay must pass it on byte for byte.
const std::string kGreeting = "200 secure ready\r\n";

// A server that greets and keeps the connection until the relay closes it.
void GreetThenWait(TPeerSocket& s) {
    // ReadToClose keeps the server's side open until the relay closes it, so a test sees the
    // greeting and not an early close.
    s.SendAll(kGreeting);
    s.ReadToClose();
}

// A server that greets, answers ARTICLE with the article and keeps what the
// newsreader sent.
struct TArticleScript {
    std::string Article;
    // Shared so that the copy held by the script's lambda and this struct complete the same
    // promise.
    std::shared_ptr<std::promise<std::string>> Received = std::make_shared<std::promise<std::string>>();
    // Declared after Received so it is initialised from an existing promise; get_future may be
    // called once, and share lets the test wait on the result from its own thread.
    std::shared_future<std::string> ReceivedText = Received->get_future().share();

    TLoopbackNewsServer::TScript Script() {
        // The lambda captures the article and the promise by value, so it does not refer to the
        // struct itself.
        return [article = Article, received = Received](TPeerSocket& s) {
            s.SendAll(kGreeting);
            std::string command = s.ReadUntil("\r\n", 10s);
            // An empty command means none arrived in time, and then no article is sent.
            if (!command.empty()) s.SendAll("220 1 <yenc@test> article\r\n" + article + ".\r\n");
            // Records the command and everything after it until close. A second run of the same
            // script would set the promise twice, which throws std::future_error.
            received->set_value(command + s.ReadToClose(10s));
        };
    }
};

// Returns a marker instead of reading on, so a missing greeting shows up as a readable mismatch.
std::string FetchArticle(TRelayHarness& relay) {
    TPeerSocket client = relay.Connect();
    if (client.ReadUntil("\r\n") != kGreeting) return "no greeting";
    client.SendAll("ARTICLE 1\r\n");
    return client.ReadUntil("\r\n.\r\n", 20s);
}

// The parameter is the server's ByteAtATime option.
class RelayTlsStream : public testing::TestWithParam<bool> {};

// The transcoder sees the same bytes whatever TLS did to them on the way:
// the newsreader gets the same UU as over plain TCP, also when every byte
// of the TLS records comes in a read of its own.
TEST_P(RelayTlsStream, YencArticleArrivesAsTheSameUuAsOverPlainTcp) {
    const std::string article = Slurp("00000005.ntx");
    ASSERT_FALSE(article.empty());
    TArticleScript plainScript{article};
    TRelayHarness plain(plainScript.Script());
    // The expected text comes from the plain TCP relay, not from a fixed file.
    const std::string expected = FetchArticle(plain);
    // Without this, two fetches that fail the same way would compare equal and pass.
    ASSERT_NE(expected.find("begin 644 "), std::string::npos) << expected;

    TTlsSetup tls;
    TArticleScript secureScript{article};
    TTlsServerOptions options;
    options.ByteAtATime = GetParam();
    TTlsNewsServer server(secureScript.Script(), TTestCertificates::Get().Valid, options);
    TRelayHarness relay(tls.Settings(server.Port()));
    EXPECT_EQ(FetchArticle(relay), expected);
}

INSTANTIATE_TEST_SUITE_P(Records, RelayTlsStream, testing::Values(false, true),
                         [](const auto& named) { return named.param ? "CutAtEveryByte" : "Whole"; });

TEST(RelayTls, SendsTheServerNameAndChecksTheCertificateAgainstIt) {
    TTlsSetup tls;
    TTlsNewsServer server(
        [](TPeerSocket& s) {
            s.SendAll(kGreeting);
            s.ReadToClose();
        },
        TTestCertificates::Get().Valid);
    // The host name given here goes out as the server name, and the check below shows the server
    // saw it.
    TRelayHarness relay(tls.Settings(server.Port(), "localhost"));
    TPeerSocket client = relay.Connect();
    EXPECT_EQ(client.ReadUntil("\r\n"), kGreeting);
    EXPECT_EQ(server.LastServerName(), "localhost");
}

struct TRefusalCase {
    const char* Name;
    // The certificate is fetched by calling this function inside the test.
    const TTestCertificate& (*Certificate)();
    // Passed to Settings as its third argument; UnknownIssuer pairs the valid certificate with
    // false and expects "not trusted".
    bool WithCa;
    const char* Reason;
    // The reason recorded in the row; it differs from Reason only where it names the host, as in
    // WrongName.
    const char* PlainReason;
};

class RelayTlsRefusal : public testing::TestWithParam<TRefusalCase> {};

// Refused: one 400 line with the reason, the row told with the certificate's
// details, and nothing of the newsreader's reaches the server.
TEST_P(RelayTlsRefusal, NewsreaderGetsTheReasonAndTheServerNothing) {
    const TRefusalCase& test = GetParam();
    TTlsSetup tls;
    // The article is never sent, since the handshake is refused before any command.
    TArticleScript script{"unused\r\n"};
    const TTestCertificate& certificate = test.Certificate();
    TTlsNewsServer server(script.Script(), certificate);
    TRelayHarness relay(tls.Settings(server.Port(), "127.0.0.1", test.WithCa));
    TPeerSocket client = relay.Connect();
    // A credential is sent before the handshake outcome is known; the end of the test checks that
    // it never reached the server.
    client.SendAll("AUTHINFO USER secret\r\n");
    // Exactly one 400 line, naming the server's address and port, and then the close.
    EXPECT_EQ(client.ReadToClose(),
              "400 Varnel: 127.0.0.1:" + std::to_string(server.Port()) + ": " + test.Reason + "\r\n");
    // Waiting for no rows first ensures the failure has been recorded before the figures are read.
    ASSERT_TRUE(relay.WaitRows(0));
    const auto failures = relay.Strip().Figures().Failures;
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].PlainReason, test.PlainReason);
    ASSERT_TRUE(failures[0].Certificate.has_value());
    // The row carries the fingerprint of the very certificate the server presented.
    EXPECT_EQ(failures[0].Certificate->Fingerprint, PemFingerprint(certificate.CertificatePem));
    EXPECT_NE(failures[0].Certificate->Subject.find("CN="), std::string::npos);
    EXPECT_FALSE(failures[0].Certificate->NotAfter.empty());
    // Stopping the relay lets the server script's ReadToClose end and report what it received.
    relay.Stop();
    auto received = script.ReceivedText;
    // Asserted only if the script reported within the wait; otherwise nothing is checked here.
    if (received.wait_for(10s) == std::future_status::ready) {
        EXPECT_EQ(received.get().find("AUTHINFO"), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, RelayTlsRefusal,
    testing::Values(
        TRefusalCase{"Expired", []() -> const TTestCertificate& { return TTestCertificates::Get().Expired; },
                     true, "certificate expired", "certificate expired"},
        TRefusalCase{"WrongName",
                     []() -> const TTestCertificate& { return TTestCertificates::Get().WrongName; }, true,
                     "certificate not valid for this name", "certificate not valid for 127.0.0.1"},
        TRefusalCase{"SelfSigned",
                     []() -> const TTestCertificate& { return TTestCertificates::Get().SelfSigned; }, true,
                     "certificate not trusted", "certificate not trusted"},
        TRefusalCase{"UnknownIssuer",
                     []() -> const TTestCertificate& { return TTestCertificates::Get().Valid; }, false,
                     "certificate not trusted", "certificate not trusted"}),
    [](const auto& named) { return std::string(named.param.Name); });

TEST(RelayTls, PinnedSelfSignedCertificateIsAcceptedAndAChangedOneRefused) {
    TTlsSetup tls;
    TTlsNewsServer pinned(GreetThenWait, TTestCertificates::Get().SelfSigned);
    const std::string place = "127.0.0.1:" + std::to_string(pinned.Port());
    // The pin is keyed by host and port, so each test server's own port gives a separate place.
    tls.Pins().Trust(place, PemFingerprint(TTestCertificates::Get().SelfSigned.CertificatePem));
    {
        TRelayHarness relay(tls.Settings(pinned.Port()));
        EXPECT_EQ(relay.Connect().ReadUntil("\r\n"), kGreeting);
    }
    // Same place, another certificate: the pin no longer matches.
    TTlsNewsServer changed(GreetThenWait, TTestCertificates::Get().OtherSelfSigned);
    const std::string changedPlace = "127.0.0.1:" + std::to_string(changed.Port());
    // The new place is pinned with the first certificate's fingerprint, so the server's other
    // certificate does not match it.
    tls.Pins().Trust(changedPlace, PemFingerprint(TTestCertificates::Get().SelfSigned.CertificatePem));
    TRelayHarness relay(tls.Settings(changed.Port()));
    EXPECT_EQ(relay.Connect().ReadToClose(),
              "400 Varnel: " + changedPlace + ": certificate changed since it was trusted\r\n");
}

// Host names know no case: a pin stored as "LOCALHOST:port" serves
// "localhost", and trusting under another spelling replaces it.
TEST(RelayTls, PinIsFoundWhateverTheCaseOfTheHostName) {
    TTlsSetup tls;
    TTlsNewsServer server(GreetThenWait, TTestCertificates::Get().SelfSigned);
    const std::string port = std::to_string(server.Port());
    // Stored in upper case while the relay connects as "localhost".
    tls.Pins().Trust("LOCALHOST:" + port, PemFingerprint(TTestCertificates::Get().SelfSigned.CertificatePem));
    {
        // The third argument is false, as in the UnknownIssuer case, so the pin alone lets this
        // self-signed certificate through.
        TRelayHarness relay(tls.Settings(server.Port(), "localhost", false));
        EXPECT_EQ(relay.Connect().ReadUntil("\r\n"), kGreeting);
    }
    tls.Pins().Trust("LocalHost:" + port,
                     PemFingerprint(TTestCertificates::Get().OtherSelfSigned.CertificatePem));
    // Looking up under the first spelling returns the new fingerprint, so the two spellings share
    // one entry.
    EXPECT_EQ(tls.Pins().Find("LOCALHOST:" + port),
              PemFingerprint(TTestCertificates::Get().OtherSelfSigned.CertificatePem));
    TRelayHarness relay(tls.Settings(server.Port(), "localhost", false));
    // The server still presents the first certificate, which now differs from the pin.
    EXPECT_EQ(relay.Connect().ReadToClose(),
              "400 Varnel: localhost:" + port + ": certificate changed since it was trusted\r\n");
}

struct THandshakeCase {
    const char* Name;
    std::function<void(TPeerSocket&)> Script;
    const char* Reason;
};

class RelayTlsHandshake : public testing::TestWithParam<THandshakeCase> {};

TEST_P(RelayTlsHandshake, FailsWithAReasonInsteadOfHanging) {
    TTlsSetup tls;
    TLoopbackNewsServer server(GetParam().Script);
    TConnectionSettings settings = tls.Settings(server.Port());
    // Short enough that the Stall case ends well within the 10 s read below.
    settings.HandshakeTimeout = 300ms;
    TRelayHarness relay(settings);
    bool timedOut = false;
    // timedOut tells a close by the relay apart from the test's own wait running out.
    EXPECT_EQ(relay.Connect().ReadToClose(10s, &timedOut),
              "400 Varnel: 127.0.0.1:" + std::to_string(server.Port()) + ": " + GetParam().Reason + "\r\n");
    EXPECT_FALSE(timedOut);
}

INSTANTIATE_TEST_SUITE_P(
    Servers, RelayTlsHandshake,
    testing::Values(THandshakeCase{"PlainNntpOnTheTlsPort",
                                   [](TPeerSocket& s) {
                                       // A plain greeting where the TLS handshake reply is
                                       // expected.
                                       s.SendAll("200 plain news server ready\r\n");
                                       s.ReadToClose(10s);
                                   },
                                   "TLS handshake failed: the server does not speak TLS on this port"},
                    THandshakeCase{"Stall", [](TPeerSocket& s) { s.ReadToClose(10s); },
                                   "TLS handshake timed out"},
                    THandshakeCase{"ClosesAtOnce", [](TPeerSocket&) {},
                                   "TLS handshake failed: the server closed the connection"}),
    [](const auto& named) { return std::string(named.param.Name); });

// The handshake timeout is five minutes and the server never answers, so only Stop can end the
// connection within the test's limits.
TEST(RelayTls, StopDuringAHandshakeReturnsWithoutWaitingForIt) {
    TTlsSetup tls;
    TLoopbackNewsServer server([](TPeerSocket& s) { s.ReadToClose(30s); });
    TConnectionSettings settings = tls.Settings(server.Port());
    settings.HandshakeTimeout = std::chrono::minutes(5);
    TRelayHarness relay(settings);
    TPeerSocket client = relay.Connect();
    // Waits until the server has accepted the relay's connection before stopping.
    ASSERT_TRUE(server.WaitAccepted(1));
    // Stop runs on its own thread so that a Stop that hangs fails the check below instead of
    // blocking the test.
    auto stopped = std::async(std::launch::async, [&] { relay.Stop(); });
    EXPECT_EQ(stopped.wait_for(10s), std::future_status::ready) << "Stop waited for the handshake";
    // The future from std::async blocks in its destructor anyway; waiting here makes the end of
    // Stop explicit before the client is checked.
    stopped.wait();
    // On Stop the newsreader gets no 400 line, only the close.
    EXPECT_TRUE(client.ClosedWithoutBytes());
}

class RelayTlsServerClose : public testing::TestWithParam<bool> {};

// With or without TLS's close notice, a close mid-article ends the relay as a
// plain close does: the whole lines go on, the partial one is dropped.
TEST_P(RelayTlsServerClose, MidArticleDeliversTheWholeLinesAndCloses) {
    TTlsSetup tls;
    TTlsServerOptions options;
    // Chooses whether the server sends TLS's close notice before closing.
    options.CloseNotify = GetParam();
    TTlsNewsServer server([](TPeerSocket& s) { s.SendAll("220 1 <a@b> article\r\nline one\r\nline tw"); },
                          TTestCertificates::Get().Valid, options);
    TRelayHarness relay(tls.Settings(server.Port()));
    bool timedOut = false;
    // The partial "line tw" is dropped, as on a plain TCP close.
    EXPECT_EQ(relay.Connect().ReadToClose(10s, &timedOut), "220 1 <a@b> article\r\nline one\r\n");
    EXPECT_FALSE(timedOut);
}

INSTANTIATE_TEST_SUITE_P(Closes, RelayTlsServerClose, testing::Values(true, false), [](const auto& named) {
    return named.param ? "WithCloseNotify" : "WithoutCloseNotify";
});

struct TCaFileCase {
    const char* Name;
    // Creates the unusable file or folder in the temporary folder and returns its path.
    std::string (*Make)(TTempFolder& folder);  // the path to give
    const char* Message;
};

class RelayTlsCaFile : public testing::TestWithParam<TCaFileCase> {};

TEST_P(RelayTlsCaFile, UnusableFileFailsAtStartWithAClearMessage) {
    TTempFolder folder;
    const std::string path = GetParam().Make(folder);
    TGuiThread gui;
    TTranscodeSnapshot options;
    // The listener is built and started on the GUI thread that the harness runs.
    gui.Run([&] {
        TListener listener(gui.Handoff(), nullptr, options);
        TConnectionSettings settings{"127.0.0.1", 563, 0};
        settings.UseTls = true;
        settings.CaFile = path;
        listener.SetConnectionSettings(settings);
        try {
            // Starting must throw TTlsSetupError; reaching the next line means it accepted the
            // file.
            listener.StartListening(0, true);
            ADD_FAILURE() << "started with " << path;
        } catch (const TTlsSetupError& error) {
            // The message is the case's prefix followed by the path exactly as given.
            EXPECT_EQ(error.what(), GetParam().Message + path);
        }
        // A failed start leaves the listener not listening.
        EXPECT_FALSE(listener.Listening());
    });
}

INSTANTIATE_TEST_SUITE_P(
    Files, RelayTlsCaFile,
    testing::Values(TCaFileCase{"Missing", [](TTempFolder& f) { return (f.Path() / "missing.pem").string(); },
                                "TLS CA File not found: "},
                    TCaFileCase{"NoCertificate",
                                [](TTempFolder& f) { return f.Write("ca.pem", "not a certificate\n"); },
                                "TLS CA File holds no certificate: "},
                    // A FIFO without a writer once held the start for good.
                    TCaFileCase{"Fifo",
                                [](TTempFolder& f) {
                                    std::string path = (f.Path() / "ca.fifo").string();
                                    // Under POSIX, opening a FIFO for reading blocks until a
                                    // writer opens it; the expected message is the
                                    // not-a-regular-file one, not a read failure.
                                    EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
                                    return path;
                                },
                                "TLS CA File is not a regular file: "},
                    TCaFileCase{"Folder", [](TTempFolder& f) { return f.Path().string(); },
                                "TLS CA File is not a regular file: "}),
    [](const auto& named) { return std::string(named.param.Name); });

}  // namespace
}  // namespace varnel::test
