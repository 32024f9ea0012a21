// The console mode as a user runs it: the real program as a child process.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "loopback_peer.h"
#include "settings/settings_command.h"
#include "settings/settings_key.h"
#include "settings/settings_values.h"
#include "tls_peer.h"
#include "transcode/block_check.h"
#include "varnel/version_record.h"

extern char** environ;

namespace varnel::test {
namespace {

// A settings folder of its own for each test, so no test reads or changes
// the user's settings.
class TConfigHome {
public:
    TConfigHome() {
        std::string pattern = (std::filesystem::temp_directory_path() / "varnel-console-XXXXXX").string();
        FPath = ::mkdtemp(pattern.data());
    }
    ~TConfigHome() { std::filesystem::remove_all(FPath); }
    TConfigHome(const TConfigHome&) = delete;
    TConfigHome& operator=(const TConfigHome&) = delete;
    const std::filesystem::path& Path() const { return FPath; }
    std::filesystem::path Database() const {
        std::filesystem::create_directories(FPath / "Varnel");
        return FPath / "Varnel" / "settings.sqlite";
    }

private:
    std::filesystem::path FPath;
};

// The program running with its output in pipes. Killed if a test leaves it.
class TVarnelProcess {
public:
    explicit TVarnelProcess(std::vector<std::string> args) : TVarnelProcess(std::move(args), FOwnHome) {}
    TVarnelProcess(std::vector<std::string> args, const TConfigHome& home) {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable)
            if (std::string_view(*variable).substr(0, 16) != "XDG_CONFIG_HOME=")
                environment.emplace_back(*variable);
        environment.push_back("XDG_CONFIG_HOME=" + home.Path().string());
        std::vector<char*> envp;
        envp.reserve(environment.size() + 1);
        for (auto& variable : environment) envp.push_back(variable.data());
        envp.push_back(nullptr);
        int out[2], err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        args.insert(args.begin(), VARNEL_BINARY);
        std::vector<char*> argv;
        argv.reserve(args.size() + 1);
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&FPid, VARNEL_BINARY, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        FOut = out[0];
        FErr = err[0];
    }
    ~TVarnelProcess() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
        ::close(FOut);
        ::close(FErr);
    }
    TVarnelProcess(const TVarnelProcess&) = delete;
    TVarnelProcess& operator=(const TVarnelProcess&) = delete;

    // Standard output until it holds text (or time runs out).
    bool WaitOutput(const std::string& text, std::chrono::milliseconds timeout = 5s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (FOutText.find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !ReadMore(FOut, FOutText, 50)) return false;
        }
        return true;
    }
    void Signal(int signal) { ::kill(FPid, signal); }
    pid_t Pid() const { return FPid; }
    // Exit code, or -1 when it did not end in time.
    int Wait(std::chrono::milliseconds timeout = 5s) {
        auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            ReadMore(FOut, FOutText, 0);
            ReadMore(FErr, FErrText, 0);
            int status = 0;
            if (::waitpid(FPid, &status, WNOHANG) == FPid) {
                FPid = -1;
                while (ReadMore(FOut, FOutText, 0)) {
                }
                while (ReadMore(FErr, FErrText, 0)) {
                }
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(5ms);
        }
        return -1;
    }
    // The reader of standard output goes away, as with "| head -1".
    void CloseOutput() {
        ::close(FOut);
        FOut = -1;
    }
    // Standard output fills after one page nobody reads.
    void ShrinkOutput() { ::fcntl(FOut, F_SETPIPE_SZ, 4096); }
    const std::string& Output() const { return FOutText; }
    const std::string& Errors() const { return FErrText; }

private:
    static bool ReadMore(int fd, std::string& text, int timeoutMs) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return timeoutMs > 0;  // keep waiting
        char buffer[4096];
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) return false;
        text.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    TConfigHome FOwnHome;
    pid_t FPid = -1;
    int FOut = -1, FErr = -1;
    std::string FOutText, FErrText;
};

TEST(ConsoleMode, CommandLineErrorShowsUsageAndExitsTwo) {
    TVarnelProcess varnel({"/console", "/rport:0"});
    EXPECT_EQ(varnel.Wait(), 2);
    EXPECT_NE(varnel.Errors().find("Invalid remote port number: /rport:0\r\n\r\nUsage: varnel "),
              std::string::npos)
        << varnel.Errors();
}

TEST(ConsoleMode, NoServerAddressExitsOneAndSaysWhatToType) {
    TVarnelProcess varnel({"/console", "/lport:" + std::to_string(UnusedPort())});
    EXPECT_EQ(varnel.Wait(), 1);
    EXPECT_EQ(varnel.Errors(),
              "No server to connect to\nGive one: varnel /console /address:news.example.com\n");
    EXPECT_EQ(varnel.Output(), "");
}

// --help and --version answer on standard output and exit 0 before any mode
// starts: no window, no listening, no settings read; an error still wins.
struct TInfoCase {
    const char* Name;
    std::vector<std::string> Args;
    int ExitCode;
    std::string OutputStart;  // empty: nothing on standard output
    std::string ErrorStart;   // empty: nothing on standard error
};

class ConsoleInfo : public testing::TestWithParam<TInfoCase> {};

TEST_P(ConsoleInfo, AnswersAndExits) {
    const TInfoCase& c = GetParam();
    TVarnelProcess varnel(c.Args);
    EXPECT_EQ(varnel.Wait(), c.ExitCode);
    EXPECT_EQ(varnel.Output().substr(0, c.OutputStart.size()), c.OutputStart) << varnel.Output();
    if (c.OutputStart.empty()) {
        EXPECT_EQ(varnel.Output(), "");
    } else {
        EXPECT_EQ(varnel.Output().back(), '\n');
    }
    EXPECT_EQ(varnel.Errors().substr(0, c.ErrorStart.size()), c.ErrorStart) << varnel.Errors();
    if (c.ErrorStart.empty()) {
        EXPECT_EQ(varnel.Errors(), "");
    }
}

const std::string kUsageStart =
    "Usage: varnel [/address:NNTPServerAddress] [/rport:remoteport] [/lport:localport]\n";
const std::string kVersionLine = std::string("Varnel ") + kVersionRecord.ProductVersion +
                                 (kVersionRecord.Prerelease ? " beta" : "") + "\n" +
                                 kVersionRecord.Copyright + "\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleInfo,
    testing::Values(
        TInfoCase{"Help", {"--help"}, 0, kUsageStart, ""},
        TInfoCase{"HelpWithConsoleDoesNotListen", {"/console", "/a:127.0.0.1", "--help"}, 0, kUsageStart, ""},
        TInfoCase{"HelpBeforeVersion", {"--version", "--help"}, 0, kUsageStart, ""},
        TInfoCase{"Version", {"--version"}, 0, kVersionLine, ""},
        TInfoCase{"VersionWithSettingsListsNothing", {"/settings", "--version"}, 0, kVersionLine, ""},
        TInfoCase{"ErrorAfterHelpWins",
                  {"--help", "/bogus"},
                  2,
                  "",
                  "Invalid parameter '/bogus'\r\n\r\nUsage: varnel "}),
    [](const auto& testCase) { return std::string(testCase.param.Name); });

TEST(ConsoleMode, ListeningFailureExitsOneWithTheSocketError) {
    TLoopbackNewsServer holder([](TPeerSocket&) {});
    TVarnelProcess varnel({"/console", "/a:127.0.0.1", "/lport:" + std::to_string(holder.Port())});
    EXPECT_EQ(varnel.Wait(), 1);
    EXPECT_NE(varnel.Errors().find("on API 'bind'"), std::string::npos) << varnel.Errors();
}

TEST(ConsoleMode, RelaysAndStopsCleanlyOnSigterm) {
    TLoopbackNewsServer server([](TPeerSocket& s) {
        s.SendAll("200 loopback ready\r\n");
        std::string line = s.ReadUntil("\r\n", 10s);
        s.SendAll("111 " + line);
        s.ReadToClose(10s);
    });
    int port = UnusedPort();
    TVarnelProcess varnel({"/console", "/address:127.0.0.1", "/rport:" + std::to_string(server.Port()),
                           "/lport:" + std::to_string(port)});
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to 127.0.0.1:" + std::to_string(port)))
        << varnel.Output();
    EXPECT_NE(varnel.Output().find("relayed to 127.0.0.1:" + std::to_string(server.Port())),
              std::string::npos);

    TPeerSocket client = TPeerSocket::Connect(port);
    EXPECT_EQ(client.ReadUntil("\r\n"), "200 loopback ready\r\n");
    client.SendAll("DATE\r\n");
    EXPECT_EQ(client.ReadUntil("\r\n"), "111 DATE\r\n");
    EXPECT_TRUE(varnel.WaitOutput("Connection 1 opened"));

    varnel.Signal(SIGTERM);  // with the connection still open
    EXPECT_EQ(varnel.Wait(), 0);
    EXPECT_NE(varnel.Output().find("Connection 1 closed"), std::string::npos) << varnel.Output();
    EXPECT_TRUE(client.ReadToClose().empty());
}

// The eleventh newsreader is told why it is closed, and so is the user.
TEST(ConsoleMode, SaysWhenANewsreaderIsTurnedAwayAtTheLimit) {
    TLoopbackNewsServer server([](TPeerSocket& s) {
        s.SendAll("200 loopback ready\r\n");
        s.ReadToClose(10s);
    });
    const int port = UnusedPort();
    TVarnelProcess varnel({"/console", "/address:127.0.0.1", "/rport:" + std::to_string(server.Port()),
                           "/lport:" + std::to_string(port)});
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to")) << varnel.Output();
    std::vector<TPeerSocket> clients;
    for (int i = 0; i < 10; ++i) {
        clients.push_back(TPeerSocket::Connect(port));
        ASSERT_EQ(clients.back().ReadUntil("\r\n"), "200 loopback ready\r\n");
    }
    TPeerSocket eleventh = TPeerSocket::Connect(port);
    EXPECT_EQ(eleventh.ReadToClose(),
              "400 Varnel: too many connections (10 at most); close one and try again\r\n");
    EXPECT_TRUE(varnel.WaitOutput("Connection turned away: too many connections (10 at most)"))
        << varnel.Output();
    clients.clear();
    varnel.Signal(SIGTERM);
    EXPECT_EQ(varnel.Wait(), 0);
}

// The console is for headless machines: no GUI library in the process.
TEST(ConsoleMode, LoadsNoQtLibrary) {
    const int port = UnusedPort();
    TVarnelProcess varnel({"/console", "/address:127.0.0.1", "/rport:1", "/lport:" + std::to_string(port)});
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to")) << varnel.Output();
    std::ifstream maps("/proc/" + std::to_string(varnel.Pid()) + "/maps");
    const std::string mapped((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(mapped.empty());
    EXPECT_EQ(mapped.find("libQt6"), std::string::npos);
    varnel.Signal(SIGTERM);
    EXPECT_EQ(varnel.Wait(), 0);
}

// A newsreader's full conversation through Varnel on port.
void ExpectRelayed(int port, const std::string& what) {
    TPeerSocket client = TPeerSocket::Connect(port);
    ASSERT_EQ(client.ReadUntil("\r\n"), "200 loopback ready\r\n") << what;
    client.SendAll("DATE\r\n");
    EXPECT_EQ(client.ReadUntil("\r\n"), "111 DATE\r\n") << what;
}

void GreetAndAnswer(TPeerSocket& s) {
    s.SendAll("200 loopback ready\r\n");
    std::string line = s.ReadUntil("\r\n", 10s);
    s.SendAll("111 " + line);
    s.ReadToClose(10s);
}

// "varnel /console | head -1": the next status line raised SIGPIPE and every
// connection died with the process.
TEST(ConsoleMode, ClosedOutputKeepsRelaying) {
    TLoopbackNewsServer server(GreetAndAnswer);
    int port = UnusedPort();
    TVarnelProcess varnel({"/console", "/address:127.0.0.1", "/rport:" + std::to_string(server.Port()),
                           "/lport:" + std::to_string(port)});
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to")) << varnel.Output();
    varnel.CloseOutput();
    for (int i = 0; i < 3; ++i) ExpectRelayed(port, "connection " + std::to_string(i));
    varnel.Signal(SIGTERM);
    EXPECT_EQ(varnel.Wait(), 0);
}

// With standard output a full pipe, the status line blocked the thread the
// relays hand their rows to: new connections got no greeting.
TEST(ConsoleMode, UnreadOutputNeverHoldsARelay) {
    TLoopbackNewsServer server(GreetAndAnswer);
    int port = UnusedPort();
    TVarnelProcess varnel({"/console", "/address:127.0.0.1", "/rport:" + std::to_string(server.Port()),
                           "/lport:" + std::to_string(port)});
    varnel.ShrinkOutput();
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to")) << varnel.Output();
    // About 40 bytes of status a connection: the page, then the queue, fill.
    for (int i = 0; i < 600; ++i) {
        ExpectRelayed(port, "connection " + std::to_string(i));
        if (HasFatalFailure()) return;
    }
    varnel.Signal(SIGTERM);
    EXPECT_EQ(varnel.Wait(), 0);
    EXPECT_NE(varnel.Output().find("lines skipped: the output was not read)"), std::string::npos);
}

struct TStoreCase {
    const char* Name;
    void (*Damage)(const TConfigHome& home);
    std::string Errors;  // what the console says before it starts, if at all
    int ExitCode;        // -1: it relays
};

class ConsoleStore : public testing::TestWithParam<TStoreCase> {};

// Without an address on the command line the stored one is used, as the
// window would fill its field; the stored remote port likewise. A value that
// cannot be read is named and the rest loads: the stored address and port
// still lead to the server. Without the TLS settings the console relays
// nothing.
TEST_P(ConsoleStore, StartsFromTheStoredSettingsWhenThatIsSafe) {
    const TStoreCase& c = GetParam();
    TLoopbackNewsServer server([](TPeerSocket& s) {
        s.SendAll("200 stored\r\n");
        s.ReadToClose(10s);
    });
    TConfigHome home;
    {
        TSettingsKey key(home.Database());
        ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, true));
        key.WriteString(AddressValueName(0), "127.0.0.1");
        key.WriteInteger(kAddressesSavedValue, 1);
        key.WriteInteger(kRemotePortValue, server.Port());
        key.CloseKey();
    }
    c.Damage(home);
    int port = UnusedPort();
    TVarnelProcess varnel({"/console", "/lport:" + std::to_string(port)}, home);
    if (c.ExitCode >= 0) {
        EXPECT_EQ(varnel.Wait(), c.ExitCode);
        EXPECT_EQ(varnel.Errors(), c.Errors);
        EXPECT_EQ(varnel.Output(), "");
        return;
    }
    ASSERT_TRUE(varnel.WaitOutput("relayed to 127.0.0.1:" + std::to_string(server.Port())))
        << varnel.Output() << varnel.Errors();
    EXPECT_EQ(TPeerSocket::Connect(port).ReadUntil("\r\n"), "200 stored\r\n");
    varnel.Signal(SIGINT);
    EXPECT_EQ(varnel.Wait(), 0);
    EXPECT_EQ(varnel.Errors(), c.Errors);
}

const std::string kSayWhich = "Say which on the command line: /tls for TLS, /tls:off for plain text\n";

void StoreText(const TConfigHome& home, const char* name) {
    TSettingsKey key(home.Database());
    key.OpenKey(kVarnelKeyPath, true);
    key.WriteString(name, "yes");
}

INSTANTIATE_TEST_SUITE_P(
    Values, ConsoleStore,
    testing::Values(
        TStoreCase{"Intact", [](const TConfigHome&) {}, "", -1},
        TStoreCase{"ShowHints", [](const TConfigHome& home) { StoreText(home, "Show Hints"); },
                   "Show Hints: expected a number; its default is used\n", -1},
        TStoreCase{"AllowedClients",
                   [](const TConfigHome& home) {
                       TSettingsKey key(home.Database());
                       key.OpenKey(kVarnelKeyPath, true);
                       key.WriteString(kAllowedClientsValue, "10.0.0.0/8, news.example.net");
                   },
                   "\"Allowed Clients\": 'news.example.net' is not an address range; the default ranges "
                   "apply\n",
                   -1},
        TStoreCase{
            "UseTls", [](const TConfigHome& home) { StoreText(home, "Use TLS"); },
            "Use TLS: expected a number; nothing is relayed until TLS is turned on or off\n" + kSayWhich, 1},

        TStoreCase{"TlsCaFile",
                   [](const TConfigHome& home) {
                       TSettingsKey key(home.Database());
                       key.OpenKey(kVarnelKeyPath, true);
                       key.WriteInteger("TLS CA File", 1);
                   },
                   "TLS CA File: expected text; nothing is relayed until it is mended (varnel /settings)\n",
                   1}),
    [](const auto& named) { return std::string(named.param.Name); });

// A damaged settings file may have held "Use TLS" on: its default, off,
// would relay in plain text. Nothing relays until the command line says
// which, and the file is never changed.
TEST(ConsoleMode, DamagedStoreRelaysOnlyOnceTlsIsGiven) {
    TLoopbackNewsServer server(GreetAndAnswer);
    TConfigHome home;
    std::filesystem::create_directories(home.Database().parent_path());
    const std::string damaged = "SQLite format 3" + std::string(5000, '\xa5');
    std::ofstream(home.Database(), std::ios::binary) << damaged;
    const int port = UnusedPort();
    const std::vector<std::string> args = {"/console", "/a:127.0.0.1", "/r:" + std::to_string(server.Port()),
                                           "/l:" + std::to_string(port)};
    {
        TVarnelProcess varnel(args, home);
        EXPECT_EQ(varnel.Wait(), 1);
        const std::string errors = varnel.Errors();
        EXPECT_NE(
            errors.find("Use TLS: the settings cannot be read; nothing is relayed until TLS is turned on "
                        "or off\n" +
                        kSayWhich),
            std::string::npos)
            << errors;
        EXPECT_EQ(varnel.Output(), "");
    }
    {
        std::vector<std::string> plain = args;
        plain.emplace_back("/tls:off");
        TVarnelProcess varnel(plain, home);
        ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to")) << varnel.Errors();
        ExpectRelayed(port, "with TLS said off");
        varnel.Signal(SIGTERM);
        EXPECT_EQ(varnel.Wait(), 0);
        EXPECT_EQ(varnel.Errors().find("Use TLS"), std::string::npos) << varnel.Errors();
    }
    std::ifstream stored(home.Database(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(stored), {}), damaged);
}

// A folder where the settings file belongs: the console says what the
// settings listing says, then relays with the defaults and what it was given.
TEST(ConsoleMode, SettingsPathThatIsAFolderGetsTheListingsMessage) {
    TLoopbackNewsServer server(GreetAndAnswer);
    TConfigHome home;
    std::filesystem::create_directories(home.Database());
    std::istringstream in;
    std::ostringstream out, err;
    ASSERT_EQ(RunSettingsCommand(in, false, out, err, home.Database()), 1);
    int port = UnusedPort();
    // Unread, its "Use TLS" is said on the command line.
    TVarnelProcess varnel({"/console", "/a:127.0.0.1", "/r:" + std::to_string(server.Port()),
                           "/l:" + std::to_string(port), "/tls:off"},
                          home);
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to")) << varnel.Errors();
    ExpectRelayed(port, "with the defaults");
    varnel.Signal(SIGTERM);
    EXPECT_EQ(varnel.Wait(), 0);
    EXPECT_EQ(varnel.Errors(), err.str());
}

// A yEnc article from the news server reaches the newsreader as UUencode
// that uudecode turns back into the original file, and the terminal names
// the file whatever the window's indicator options are.
// The console relaying a news server on 127.0.0.1 to newsreaders on localPort.
std::vector<std::string> RelayArgs(int serverPort, int localPort) {
    return {"/console", "/a:127.0.0.1", "/r:" + std::to_string(serverPort),
            "/l:" + std::to_string(localPort)};
}

struct TArticleCase {
    const char* Name;
    bool WindowIndicatorsOff;
};

class ConsoleArticle : public testing::TestWithParam<TArticleCase> {};

TEST_P(ConsoleArticle, YencArticleArrivesAsUuencodeAndIsNamed) {
    auto slurp = [](const std::string& name) {
        std::ifstream in(std::string(VARNEL_TESTDATA) + "/yenc/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string article = slurp("00000005.ntx");
    const std::string original = slurp("testfile.txt");
    ASSERT_FALSE(article.empty());
    TLoopbackNewsServer server([&](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        s.ReadUntil("\r\n", 10s);
        s.SendAll("220 1 <yenc@test> article\r\n" + article + ".\r\n");
        s.ReadToClose(10s);
    });
    TConfigHome home;
    if (GetParam().WindowIndicatorsOff) {
        TSettingsKey key(home.Database());
        ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, true));
        for (TOption option : {TOption::ShowFilename, TOption::ShowProgressBar, TOption::ShowLights})
            key.WriteInteger(OptionInfo(option).ValueName, 0);
        key.CloseKey();
    }
    int port = UnusedPort();
    TVarnelProcess varnel(RelayArgs(server.Port(), port), home);
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to"));
    TPeerSocket client = TPeerSocket::Connect(port);
    ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
    client.SendAll("ARTICLE 1\r\n");
    std::string reply = client.ReadUntil("\r\n.\r\n");
    EXPECT_EQ(reply.find("=ybegin"), std::string::npos);
    ASSERT_NE(reply.find("begin 644 "), std::string::npos) << reply;
    EXPECT_TRUE(varnel.WaitOutput("testfile.txt")) << varnel.Output();

    std::filesystem::path folder = home.Path() / "out";
    std::filesystem::create_directories(folder);
    { std::ofstream(folder / "reply.txt", std::ios::binary) << reply; }
    std::string command = "cd '" + folder.string() + "' && /usr/bin/uudecode reply.txt 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::filesystem::path decoded;
    for (auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename() != "reply.txt") decoded = entry.path();
    ASSERT_FALSE(decoded.empty());
    std::ifstream in(decoded, std::ios::binary);
    EXPECT_TRUE(std::string(std::istreambuf_iterator<char>(in), {}) == original);
    varnel.Signal(SIGTERM);
    EXPECT_EQ(varnel.Wait(), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleArticle,
                         testing::Values(TArticleCase{"WindowDefaults", false},
                                         TArticleCase{"WindowIndicatorsSwitchedOff", true}),
                         [](const auto& testCase) { return std::string(testCase.param.Name); });

// One line per finished block in the form scripts rely on, for the sample
// single-part article as the server sent it and as damage leaves it; the
// newsreader gets the same text either way. "Check CRC" off stops the lines.
struct TCheckLineCase {
    std::string Name;
    // Turns the sample article (CR LF lines) into what the server sends.
    std::string (*Damage)(std::string article);
    std::string Line;  // the verdict on the article's line; empty: no verdict at all
    bool CheckOff = false;
};

void PrintTo(const TCheckLineCase& c, std::ostream* os) {
    *os << c.Name;
}

std::string SampleArticle(const std::string& name) {
    std::ifstream in(std::string(VARNEL_TESTDATA) + "/yenc/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The article with the data line after "=ybegin" at index `line` changed.
std::string WithDataLine(std::string article, int line, const std::function<void(std::string&)>& change) {
    std::size_t at = article.find("=ybegin");
    for (int i = 0; i <= line; ++i) at = article.find("\r\n", at) + 2;
    const std::size_t end = article.find("\r\n", at);
    std::string data = article.substr(at, end - at);
    change(data);
    return article.replace(at, end - at, data);
}

class ConsoleCheckLines : public ::testing::TestWithParam<TCheckLineCase> {};

TEST_P(ConsoleCheckLines, EachBlockGetsItsLine) {
    const auto& c = GetParam();
    const std::string article = c.Damage(SampleArticle("00000005.ntx"));
    TLoopbackNewsServer server([&](TPeerSocket& s) {
        s.SendAll("200 ready\r\n");
        s.ReadUntil("\r\n", 10s);
        s.SendAll("220 1 <yenc@test> article\r\n" + article + ".\r\n");
        s.ReadUntil("\r\n", 10s);
        s.SendAll("223 done\r\n");
        s.ReadToClose(10s);
    });
    TConfigHome home;
    if (c.CheckOff) {
        TSettingsKey key(home.Database());
        ASSERT_TRUE(key.OpenKey(kVarnelKeyPath, true));
        key.WriteBool(OptionInfo(TOption::CheckCrc).ValueName, false);
        key.CloseKey();
    }
    int port = UnusedPort();
    TVarnelProcess varnel(RelayArgs(server.Port(), port), home);
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to"));
    TPeerSocket client = TPeerSocket::Connect(port);
    ASSERT_EQ(client.ReadUntil("\r\n"), "200 ready\r\n");
    client.SendAll("ARTICLE 1\r\n");
    ASSERT_NE(client.ReadUntil("\r\n.\r\n").find("begin 644 testfile.txt"), std::string::npos);
    // A second reply proves the block's line, if any, was printed before it.
    client.SendAll("STAT 1\r\n");
    ASSERT_EQ(client.ReadUntil("\r\n"), "223 done\r\n");
    client.Close();
    ASSERT_TRUE(varnel.WaitOutput("Connection 1 closed")) << varnel.Output();
    varnel.Signal(SIGTERM);
    EXPECT_EQ(varnel.Wait(), 0);
    const std::string output = varnel.Output();
    // The article's line, after its time: what it cost, then the block's verdict.
    const std::size_t line = output.find(" Connection 1: ARTICLE <yenc@test>: ");
    ASSERT_NE(line, std::string::npos) << output;
    const std::string articleLine = output.substr(line, output.find('\n', line) - line);
    if (c.Line.empty()) {
        EXPECT_EQ(articleLine.find("testfile.txt"), std::string::npos) << output;
    } else {
        EXPECT_TRUE(articleLine.ends_with(", testfile.txt decoded, " + c.Line)) << output;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ConsoleCheckLines,
    ::testing::Values(
        TCheckLineCase{"Intact", [](std::string a) { return a; }, "CRC ok"},
        // A first data byte 'K' decodes to 0x21, where the file has 'y'.
        TCheckLineCase{
            "FlippedByte",
            [](std::string a) { return WithDataLine(std::move(a), 0, [](std::string& d) { d[0] = 'K'; }); },
            "CRC mismatch: expected ded29f4f, got " +
                [] {
                    std::ifstream in(std::string(VARNEL_TESTDATA) + "/yenc/testfile.txt", std::ios::binary);
                    std::string file(std::istreambuf_iterator<char>(in), {});
                    file[0] = 0x21;
                    char hex[9];
                    std::snprintf(hex, sizeof hex, "%08x", Crc32Update(0, file.data(), file.size()));
                    return std::string(hex);
                }()},
        TCheckLineCase{
            "MissingDataLine",
            // The last line, 80 bytes.
            [](std::string a) { return WithDataLine(std::move(a), 4, [](std::string& d) { d.clear(); }); },
            "size mismatch: expected 584 bytes, got 504"},
        TCheckLineCase{"CutBeforeYend",
                       [](std::string a) {
                           return a.erase(a.find("=yend"),
                                          a.find("\r\n", a.find("=yend")) + 2 - a.find("=yend"));
                       },
                       "incomplete"},
        // The relay goes on (the second reply comes) and the block still checks;
        // the bad value has a line of its own.
        TCheckLineCase{"BadSizeInBeginLine",
                       [](std::string a) { return a.replace(a.find("size=584 name"), 8, "size=5x"); },
                       "CRC ok, size not checked"},
        TCheckLineCase{"NoCrc",
                       [](std::string a) { return a.replace(a.find("crc32=ded29f4f"), 14, "crc32="); },
                       "not checked"},
        TCheckLineCase{
            "CheckOff",
            [](std::string a) { return a.replace(a.find("crc32=ded29f4f"), 14, "crc32=00000000"); }, "",
            true}),
    [](const auto& named) { return named.param.Name; });
// Over TLS with the test CA given on the command line the console says so
// first and relays; a certificate it refuses is explained with the two lines
// that trust it, and once /settings has them the next run connects.
TEST(ConsoleMode, TlsRelaysAndARefusedCertificateCanBeTrustedThroughSettings) {
    auto greet = [](TPeerSocket& s) {
        s.SendAll("200 tls ready\r\n");
        s.ReadToClose(10s);
    };
    TTempFolder folder;
    const std::string caFile = folder.Write("ca.pem", TTestCertificates::Get().CaPem);
    TConfigHome home;
    {
        TTlsNewsServer server(greet, TTestCertificates::Get().Valid);
        const int port = UnusedPort();
        std::vector<std::string> args = RelayArgs(server.Port(), port);
        args.insert(args.end(), {"/tls", "/cafile:" + caFile});
        TVarnelProcess varnel(args, home);
        ASSERT_TRUE(varnel.WaitOutput("over TLS")) << varnel.Output() << varnel.Errors();
        EXPECT_EQ(TPeerSocket::Connect(port).ReadUntil("\r\n"), "200 tls ready\r\n");
        varnel.Signal(SIGTERM);
        EXPECT_EQ(varnel.Wait(), 0);
    }

    TTlsNewsServer server(greet, TTestCertificates::Get().SelfSigned);
    const std::string place = "127.0.0.1:" + std::to_string(server.Port());
    const int port = UnusedPort();
    std::vector<std::string> args = RelayArgs(server.Port(), port);
    args.emplace_back("/tls");
    std::string trustLines;
    {
        TVarnelProcess varnel(args, home);
        ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to"));
        EXPECT_EQ(TPeerSocket::Connect(port).ReadToClose(),
                  "400 Varnel: " + place + ": certificate not trusted\r\n");
        const std::string fingerprint = PemFingerprint(TTestCertificates::Get().SelfSigned.CertificatePem);
        ASSERT_TRUE(varnel.WaitOutput("=\"" + fingerprint + "\"\n")) << varnel.Output();
        EXPECT_NE(varnel.Output().find(place + ": certificate not trusted"), std::string::npos)
            << varnel.Output();
        const std::string& output = varnel.Output();
        const std::size_t key = output.find("[\\Software\\Hollimer\\Varnel\\Trusted Certificates]");
        ASSERT_NE(key, std::string::npos) << output;
        trustLines = output.substr(key, output.find('\n', output.find('\n', key) + 1) - key);
        varnel.Signal(SIGTERM);
        EXPECT_EQ(varnel.Wait(), 0);
    }
    std::istringstream in(trustLines);
    std::ostringstream out, err;
    ASSERT_EQ(RunSettingsCommand(in, true, out, err, home.Database()), 0) << err.str() << trustLines;

    TVarnelProcess varnel(args, home);
    ASSERT_TRUE(varnel.WaitOutput("newsreaders connect to"));
    EXPECT_EQ(TPeerSocket::Connect(port).ReadUntil("\r\n"), "200 tls ready\r\n");
    varnel.Signal(SIGTERM);
    EXPECT_EQ(varnel.Wait(), 0);
}

TEST(ConsoleMode, MissingCaFileStopsStartWithTheReason) {
    TTempFolder folder;
    const std::string missing = (folder.Path() / "none.pem").string();
    TVarnelProcess varnel(
        {"/console", "/a:127.0.0.1", "/l:" + std::to_string(UnusedPort()), "/tls", "/cafile:" + missing});
    EXPECT_EQ(varnel.Wait(), 1);
    EXPECT_EQ(varnel.Errors(), "TLS CA File not found: " + missing + "\n");
}

}  // namespace
}  // namespace varnel::test
