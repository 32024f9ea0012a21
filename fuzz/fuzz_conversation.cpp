// The conversation model: an exchange of requests and replies, each cut into
// random pieces, must give each side and the log exactly what the same
// exchange gives with every request and reply fed whole.
//
// Input: byte 0 seeds the cuts; the rest is the exchange, a step at a time:
// a byte whose low bit picks the side (0: newsreader, 1: server) and whose
// next bits pick a piece of NNTP from kWords, or, for the highest choice, the
// next byte gives a count of raw bytes that follow.

#include <array>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "conversation/conversation.h"
#include "recording_sink.h"

namespace {

constexpr std::array<std::string_view, 44> kWords = {
    "CAPABILITIES\r\n",
    "COMPRESS DEFLATE\r\n",
    "STARTTLS\r\n",
    "XFEATURE COMPRESS GZIP\r\n",
    "compress\tdeflate\n",
    " \tStartTLS\r\n",
    "XFEATURE\tcompress gzip\n",
    "BODY <a@b>\r\n",
    "ARTICLE 12\r\n",
    "HEAD\r\n",
    "LIST\r\n",
    "LIST EXTENSIONS\r\n",
    "GROUP a.b\r\n",
    "LISTGROUP a.b\r\n",
    "DATE\n",
    "POST\r\n",
    "IHAVE <c@d>\r\n",
    "TAKETHIS <e@f>\r\n",
    "MODE STREAM\r\n",
    "203 streaming\r\n",
    "AUTHINFO SASL PLAIN\r\n",
    "XZVER 1-2\r\n",
    "200 ready\r\n",
    "101 caps\r\nVERSION 2\r\nCOMPRESS DEFLATE\r\nSTARTTLS\r\n",
    "222 0 <a@b>\r\n",
    "220 12 <x@y>\r\nSubject: s\r\n\r\n",
    "221 0 <h@i>\r\n",
    "215 list\r\n",
    "211 2 1 2 a.b\r\n",
    "202 extensions\r\n",
    "111 20240101000000\r\n",
    "100 wait\r\n",
    "340 go\r\n",
    "335 go\r\n",
    "383 =\r\n",
    "430 none\r\n",
    "500 what?\r\n",
    "224 ov\r\n",
    "..dot\r\n",
    ".\r\n",
    ".\n",
    "\r\n",
    "  \t\r\n",
    "data line\r\n"};

// A line's words as a server splits them, without the model's own reading:
// leading blanks skipped, words split at space and tab, the line end and a
// C server's NUL ending the last.
std::vector<std::string_view> WordsOf(std::string_view line) {
    line = line.substr(0, line.find_first_of(std::string_view("\r\n\0", 3)));
    std::vector<std::string_view> words;
    while (!line.empty()) {
        const std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const std::size_t end = line.find_first_of(" \t");
        words.push_back(line.substr(0, end));
        line.remove_prefix(end == std::string_view::npos ? line.size() : end);
    }
    return words;
}

bool Is(std::string_view word, std::string_view name) {
    if (word.size() != name.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(word[i])) != name[i]) return false;
    return true;
}

// Whether the server got COMPRESS, STARTTLS or XFEATURE COMPRESS as a
// command. Its lines are read as a server reads them up to the first
// command after which article data or a SASL answer may follow, where a
// line is no longer surely a command: POST, IHAVE, AUTHINFO SASL, and
// TAKETHIS once the server may stream (streaming: a 203 may have answered
// MODE STREAM). A server that does not stream reads the lines after
// TAKETHIS as commands.
bool ServerGotHeldCommand(std::string_view server, bool streaming) {
    while (!server.empty()) {
        const std::size_t end = server.find('\n');
        if (end == std::string_view::npos) return false;  // unfinished: the server has not read it yet
        const std::vector<std::string_view> words = WordsOf(server.substr(0, end));
        server.remove_prefix(end + 1);
        if (words.empty()) continue;
        const std::string_view verb = words[0];
        const std::string_view argument = words.size() > 1 ? words[1] : std::string_view();
        if (Is(verb, "COMPRESS") || Is(verb, "STARTTLS") ||
            (Is(verb, "XFEATURE") && Is(argument, "COMPRESS")))
            return true;
        if (Is(verb, "POST") || Is(verb, "IHAVE") || (Is(verb, "AUTHINFO") && Is(argument, "SASL")) ||
            (streaming && Is(verb, "TAKETHIS")))
            return false;
    }
    return false;
}

// Whether the newsreader got a line starting "203" anywhere: a MODE STREAM
// may have been answered so.
bool MayStream(std::string_view newsreader) {
    for (std::size_t at = newsreader.find("203"); at != std::string_view::npos;
         at = newsreader.find("203", at + 1))
        if (at == 0 || newsreader[at - 1] == '\n') return true;
    return false;
}

struct TStep {
    bool Server;
    std::string Bytes;
};

varnel::test::TRecordingSink Converse(const std::vector<TStep>& steps, unsigned cutSeed) {
    varnel::test::TRecordingSink sink;
    varnel::TConversation conversation(sink);
    unsigned state = cutSeed | 1u;
    for (const TStep& step : steps) {
        std::string_view rest = step.Bytes;
        while (!rest.empty()) {
            std::size_t piece = rest.size();
            if (cutSeed != 0) {
                state = state * 1103515245u + 12345u;
                piece = std::min<std::size_t>(piece, 1 + (state >> 16) % 13);
            }
            if (step.Server) {
                conversation.Replies(rest.substr(0, piece));
            } else {
                conversation.Requests(rest.substr(0, piece));
            }
            rest.remove_prefix(piece);
        }
    }
    conversation.ServerClosed();
    return sink;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    std::vector<TStep> steps;
    std::size_t at = 1;
    while (at < size) {
        const std::uint8_t choice = data[at++];
        const bool server = (choice & 1) != 0;
        const std::size_t word = (choice >> 1) % (kWords.size() + 1);
        if (word < kWords.size()) {
            steps.push_back({server, std::string(kWords[word])});
            continue;
        }
        if (at >= size) break;
        // Two statements: the length byte is taken before what is left is counted.
        const std::size_t wanted = data[at++];
        const std::size_t count = std::min(wanted, size - at);
        steps.push_back({server, std::string(reinterpret_cast<const char*>(data + at), count)});
        at += count;
    }
    const auto whole = Converse(steps, 0);
    const auto pieces = Converse(steps, data[0] + 1u);
    if (whole.Server != pieces.Server || whole.Newsreader != pieces.Newsreader ||
        whole.Articles != pieces.Articles || whole.Notes != pieces.Notes || whole.Begun != pieces.Begun)
        std::abort();
    // Said at most once; and nothing the newsreader sent is ever lost but
    // the commands Varnel answers itself.
    if (whole.Notes.size() > 1 || whole.Ends.size() > 1) std::abort();
    // Held commands never reach the server; once the requests have ended,
    // nothing does.
    if (ServerGotHeldCommand(whole.Server, MayStream(whole.Newsreader))) std::abort();
    if (!whole.Ends.empty() && whole.Server.size() != whole.ServerAtEnd) std::abort();
    // Varnel's own replies begin where a line of the server's has ended.
    for (const std::size_t own : whole.OwnAt)
        if (own > 0 && whole.Newsreader[own - 1] != '\n') std::abort();
    if (whole.OwnAt != pieces.OwnAt || whole.Ends != pieces.Ends) std::abort();
    std::size_t sent = 0;
    for (const TStep& step : steps)
        if (!step.Server) sent += step.Bytes.size();
    if (whole.Server.size() > sent) std::abort();
    return 0;
}
