#pragma once

// What the window's benchmarks share: a yEnc article of random bytes on the
// wire, a newsreader's read of one reply, and a presenter that never waits.

#include <QString>
#include <QTemporaryDir>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "loopback_peer.h"
#include "services/message_presenter.h"

namespace varnel::bench {

void AppendLine(std::string& wire, std::string_view line);

// "220 ..." and a single-part yEnc article of `bytes` random bytes (the same
// for a given size), CRLF lines, ending in ".".
std::string YEncArticleWire(std::size_t bytes, std::string_view fileName);

// A news server's session: the greeting, then for each command the reply
// `replyTo` gives, until QUIT or a minute of silence.
void ServeReplies(test::TPeerSocket& socket,
                  const std::function<const std::string&(const std::string&)>& replyTo);

// Reads until the reply's final "." line; returns the bytes received, or
// what came before the socket closed or stayed quiet for 30 s.
std::size_t DrainReply(int fd);

// Made before the application: offscreen unless QT_QPA_PLATFORM says
// otherwise, and the window's options kept in a folder of its own, out of
// the user's store.
class BenchEnvironment {
public:
    BenchEnvironment();

private:
    QTemporaryDir m_settings;
};

// A benchmark never waits on a message box: messages go to stderr.
class StderrPresenter final : public MessagePresenter {
public:
    void showMessage(QWidget* parent, const QString& text) override;
    void showError(QWidget* parent, const QString& text) override;
};

}  // namespace varnel::bench
