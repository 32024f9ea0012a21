#pragma once

// A conversation sink that keeps what each side gets, for the model's tests
// and its fuzz target.

#include <string>
#include <vector>

#include "conversation/conversation.h"

namespace varnel::test {

struct TRecordingSink : TConversationSink {
    std::string Server;                 // what the server got
    std::string Newsreader;             // what the newsreader got, Varnel's own replies in their place
    std::vector<std::string> Articles;  // "BODY <id> 123 bytes, header -1"
    std::vector<std::string> Notes;
    std::vector<std::string> Ends;      // why the requests ended
    std::vector<std::size_t> OwnAt;     // where in Newsreader each of Varnel's replies begins
    std::size_t ServerAtEnd = 0;        // what the server had got when the requests ended
    std::vector<std::string> Listings;  // "overview LINE" or "subjects LINE"
    int Begun = 0;

    void ToServer(TByteView bytes) override { Server.append(bytes); }
    void ServerText(TByteView bytes) override { Newsreader.append(bytes); }
    void OwnReply(TByteView text) override {
        OwnAt.push_back(Newsreader.size());
        Newsreader.append(text);
    }
    void ArticleBegins() override { ++Begun; }
    void ArticleEnds(const TArticleReply& reply) override {
        Articles.push_back(std::string(reply.Command) + " " + std::string(reply.Article) + " " +
                           std::to_string(reply.Bytes) + " bytes, header " +
                           std::to_string(reply.HeaderBytes));
    }
    void ListingLine(TListing listing, TByteView line) override {
        Listings.push_back((listing == TListing::Overview ? "overview " : "subjects ") + std::string(line));
    }
    void Transparent(TByteView reason) override { Notes.emplace_back(reason); }
    void EndRequests(TByteView reason) override {
        Ends.emplace_back(reason);
        ServerAtEnd = Server.size();
    }
};

}  // namespace varnel::test
