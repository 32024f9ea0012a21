#pragma once

// The fill servers' tests' peers: a loopback news server that has the
// article or not, and a rig with one as the main server and another as the
// fill server.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "relay_fixture.h"

namespace varnel::test {

inline constexpr const char* kFillPassword = "s3cret-Pa55";

// A small yEnc article: "abc" as one single-part block.
inline const std::string kFillArticleBlock =
    "Subject: a.bin yEnc (1/1)\r\n\r\n=ybegin line=128 size=3 name=a.bin\r\n\x8b\x8c\x8d\r\n=yend "
    "size=3\r\n.\r\n";

// Answers ARTICLE and STAT by whether it has the Message-ID, DATE with its
// date, QUIT by closing, the login with Login, GROUP and XOVER with a group of three whose
// article 3 is <a@b>; counts the ARTICLE and STAT commands it got and the
// sessions open at once.
struct TNewsScript {
    bool Has = true;
    bool Greets = true;
    std::string Login = "281 ok";       // answer to AUTHINFO PASS
    std::string Found = "220 0 <a@b>";  // the found article's status line, without CR LF
    std::string Trailer{};              // sent right after each article reply
    // Valid: ARTICLE waits for it (10 s at most) before answering.
    std::shared_future<void> Gate{};
    std::atomic<int> Asked{0};
    std::atomic<int> Live{0};
    std::atomic<int> Peak{0};

    void Serve(TPeerSocket& s) {
        const int live = ++Live;
        int peak = Peak.load();
        while (live > peak && !Peak.compare_exchange_weak(peak, live)) {
        }
        Session(s);
        --Live;
    }

private:
    void Session(TPeerSocket& s) {
        if (!Greets) {
            s.ReadToClose(10s);
            return;
        }
        if (!s.SendAll("200 loopback news\r\n")) return;
        for (;;) {
            const std::string line = s.ReadUntil("\n", 10s);
            if (line.empty()) return;
            const std::string verb = line.substr(0, line.find_first_of(" \r"));
            std::string reply;
            if (line.starts_with("AUTHINFO USER")) {
                reply = "381 more\r\n";
            } else if (line.starts_with("AUTHINFO PASS")) {
                reply = Login + "\r\n";
            } else if (verb == "ARTICLE") {
                ++Asked;
                if (Gate.valid()) Gate.wait_for(10s);
                const bool byNumber = line[8] != '<';
                reply = !Has ? (byNumber ? "423 no such article number\r\n" : "430 no such article\r\n")
                             : Found + "\r\n" + kFillArticleBlock + Trailer;
            } else if (verb == "STAT") {
                ++Asked;
                reply = Has ? "223 0 <a@b>\r\n" : "430 no such article\r\n";
            } else if (verb == "GROUP") {
                reply = "211 3 1 3 a.b\r\n";
            } else if (verb == "XOVER") {
                reply =
                    "224 "
                    "overview\r\n1\tone\tf\td\t<one@b>\t\t10\t1\r\n3\ta.bin\tf\td\t<a@b>\t\t10\t1\r\n.\r\n";
            } else if (verb == "DATE") {
                reply = "111 20240101000000\r\n";
            } else if (verb == "QUIT") {
                s.SendAll("205 bye\r\n");
                return;  // and the connection closes
            } else {
                reply = "500 what?\r\n";
            }
            if (!s.SendAll(reply)) return;
        }
    }
};

struct TFillRig {
    TNewsScript MainScript{.Has = false};
    TNewsScript FillScript;
    TLoopbackNewsServer Main{[this](TPeerSocket& s) { MainScript.Serve(s); }};
    TLoopbackNewsServer Fill{[this](TPeerSocket& s) { FillScript.Serve(s); }};
    std::shared_ptr<TFillServers> FillServers;

    TConnectionSettings Settings(int fillPort, std::string user = "me") {
        return Settings(
            {.Host = "127.0.0.1", .Port = fillPort, .User = std::move(user), .Password = kFillPassword});
    }
    TConnectionSettings Settings(const TFillServerSettings& fill, TFillTimes times = {}) {
        TConnectionSettings settings;
        settings.RemoteAddress = "127.0.0.1";
        settings.RemotePort = Main.Port();
        FillServers = std::make_shared<TFillServers>(std::vector<TFillServerSettings>{fill}, times);
        settings.FillServers = FillServers;
        settings.OverviewIndex = std::make_shared<TOverviewIndex>();
        return settings;
    }
};

// Waits for an event that others' threads bring about.
inline bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

inline bool AnyLineHas(const std::vector<std::string>& lines, const std::string& text) {
    return std::ranges::any_of(lines,
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

}  // namespace varnel::test
