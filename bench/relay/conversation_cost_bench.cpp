// What following the conversation adds to the relay's work per read: the
// same replies in 32 KiB reads through the transcoder alone and through the
// conversation and then the transcoder, in turns within each iteration, CPU
// time of this thread only, so a busy machine weighs on both alike.

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "bench_replies.h"
#include "conversation/conversation.h"
#include "relay/relay_constants.h"
#include "transcode/reply_transcoder.h"
#include "transcode/transcode_indicator.h"

namespace varnel::test {
namespace {

double ThreadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The relay's own pairing of the two, without its sockets.
struct TTranscodingSink final : TConversationSink {
    TReplyTranscoder& Transcoder;
    TByteString& Out;
    TTranscodingSink(TReplyTranscoder& transcoder, TByteString& out) : Transcoder(transcoder), Out(out) {}
    void ToServer(TByteView) override {}
    void ServerText(TByteView bytes) override { Transcoder.Feed(bytes, Out); }
    void OwnReply(TByteView text) override { Out.append(text); }
    void ArticleBegins() override {}
    void ArticleEnds(const TArticleReply&) override {}
    void Transparent(TByteView) override {}
    void EndRequests(TByteView) override {}
};

// Reads of the reply as the relay makes them: each copied into the read
// buffer first, as recv() leaves it in the cache. The text is dropped at each.
template <typename TFeed>
double Reads(const std::string& reply, TByteString& out, TFeed&& feed) {
    static std::array<char, kServerReadSize> buffer;
    const double start = ThreadCpuSeconds();
    for (std::size_t at = 0; at < reply.size(); at += kServerReadSize) {
        const std::size_t size = std::min(kServerReadSize, reply.size() - at);
        std::memcpy(buffer.data(), reply.data() + at, size);
        feed(std::string_view(buffer.data(), size));
        out.clear();
    }
    return ThreadCpuSeconds() - start;
}

void CompareCost(benchmark::State& state, const std::string& reply, std::string_view command, bool decode) {
    TNullTranscodeIndicator indicator;
    TReplyTranscoder alone(indicator);
    TReplyTranscoder followed(indicator);
    alone.SetOptions({.Decode = decode, .CheckCrc = true});
    followed.SetOptions({.Decode = decode, .CheckCrc = true});
    TByteString out;
    out.reserve(kReplyBatchLimit * 2);
    TTranscodingSink sink(followed, out);
    TConversation conversation(sink);
    conversation.Replies("200 ready\r\n");
    double aloneSeconds = 0;
    double followedSeconds = 0;
    for (auto _ : state) {
        aloneSeconds += Reads(reply, out, [&](std::string_view read) { alone.Feed(read, out); });
        conversation.Requests(command);
        followedSeconds += Reads(reply, out, [&](std::string_view read) { conversation.Replies(read); });
    }
    if (conversation.Transparent()) state.SkipWithError("the conversation was not followed");
    const double gigabytes =
        static_cast<double>(reply.size()) / 1e9 * static_cast<double>(state.iterations());
    state.counters["transcoder_s_per_GB"] = aloneSeconds / gigabytes;
    state.counters["with_conversation_s_per_GB"] = followedSeconds / gigabytes;
    state.counters["added_s_per_GB"] = (followedSeconds - aloneSeconds) / gigabytes;
}

const std::string& Article() {
    static const std::string kArticle = YencArticle(64u << 20);
    return kArticle;
}

const std::string& Listing() {
    static const std::string kListing = TextListing(200000);
    return kListing;
}

void BM_ConversationCost_Yenc(benchmark::State& state) {
    CompareCost(state, Article(), "BODY\r\n", state.range(0) != 0);
}

void BM_ConversationCost_Listing(benchmark::State& state) {
    CompareCost(state, Listing(), "OVER 100000-299999\r\n", true);
}

BENCHMARK(BM_ConversationCost_Yenc)
    ->ArgName("decode")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_ConversationCost_Listing)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace varnel::test
