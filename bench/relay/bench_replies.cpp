/*
 * Builds synthetic news-server replies: a yEnc article and an overview listing. It keeps the two
 * replies the throughput cases use as statics built on first use. It also wraps a reply in a
 * loopback server script that greets and then answers every line it reads with that reply.
 */
#include "bench_replies.h"

namespace varnel::test {

std::string YencArticle(std::size_t fileBytes) {
    std::string line(128, 'a');
    // The step of 7 mod 26 keeps every byte a lowercase letter, so no byte needs yEnc escaping or
    // dot-stuffing.
    for (std::size_t i = 0; i < line.size(); ++i) line[i] = static_cast<char>('a' + (i * 7) % 26);
    line += "\r\n";
    std::string article = "222 0 <bench@varnel> body\r\n=ybegin line=128 size=" + std::to_string(fileBytes) +
                          " name=bench.bin\r\n";
    // Only whole 128-byte lines are written: fileBytes 1000 gives 7 lines, or 896 bytes, and =yend
    // says 896 while =ybegin says 1000.
    std::size_t lines = fileBytes / 128;
    article.reserve(lines * line.size() + 256);
    for (std::size_t i = 0; i < lines; ++i) article += line;
    article += "=yend size=" + std::to_string(lines * 128) + "\r\n.\r\n";
    return article;
}

std::string TextListing(int lines) {
    std::string reply = "224 overview follows\r\n";
    for (int i = 0; i < lines; ++i)
        reply += std::to_string(100000 + i) +
                 "\tRe: a subject line of ordinary length\tposter@example.net\t"
                 "Mon, 1 Jan 2024 00:00:00 +0000\t<id" +
                 std::to_string(i) + "@example.net>\t\t1234\t20\r\n";
    return reply + ".\r\n";
}

std::size_t gArticleMB = 200;

const std::string& Article() {
    // The article is built once, on the first call, so gArticleMB must already hold the
    // --article_mb value by then; later changes have no effect.
    static const std::string kArticle = YencArticle(gArticleMB << 20);
    return kArticle;
}

const std::string& Listing() {
    static const std::string kListing = TextListing(100000);
    return kListing;
}

TLoopbackNewsServer::TScript ScriptOf(const std::string& reply) {
    // The script captures reply by reference, which is why the reply must outlive the server; it
    // ends once ReadUntil returns nothing.
    return [&reply](TPeerSocket& s) {
        s.SendAll("200 bench\r\n");
        while (!s.ReadUntil("\r\n", 60s).empty()) s.SendAll(reply);
    };
}

std::unique_ptr<TLoopbackNewsServer> ServerOf(const std::string& reply) {
    return std::make_unique<TLoopbackNewsServer>(ScriptOf(reply));
}

}  // namespace varnel::test
