#pragma once

// The message-of-the-day window and its two label kinds. The main window
// owns every MessageWindow (it is their Qt parent); a window releases itself
// through ReleaseMessageWindow when the user closes it. Several can be open at
// once, each staying on top of other windows.

#include <QLabel>
#include <QWidget>

#include "base/byte_string.h"
#include "services/clickable_label.h"
#include "services/motd_page_scanner.h"
#include "services/web_address.h"

class QPushButton;

namespace varnel {

// One paragraph or heading of the page, as plain text.
class MessageText : public QLabel {
    Q_OBJECT
public:
    explicit MessageText(QWidget* owner);
};

// A link of the page: blue, underlined, hand-point cursor; a click opens FURL
// when it is an http or https address.
class MessageLink : public ClickableLabel {
    Q_OBJECT
public:
    MessageLink(QWidget* owner, TUrlOpener opener);

    TByteString FURL;

private slots:
    void openLink();

private:
    TUrlOpener m_opener;
};

class MessageWindow : public QWidget {
    Q_OBJECT
public:
    explicit MessageWindow(QWidget* owner);

    // Adds the label under every label placed before, spanning the window,
    // its text centred at the bottom of a box 10 pixels larger than the text,
    // and moves the OK button 10 pixels under it.
    void placeLabel(QLabel* label, const QString& text);
    // Centres the OK button, keeps the margin under it, and shows the window
    // in the middle of the screen.
    void finishAndShow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void relayout();

    QPushButton* m_okButton;  // object name "okButton"
    QWidget* m_bottomMargin;
    int m_clientWidth = 113;
    QList<QLabel*> m_labels;
};

// Releases a closed MOTD window once the events already queued for it are done.
void ReleaseMessageWindow(MessageWindow* form);

// Builds (hidden) the window a scanned page describes, owned by owner.
MessageWindow* CreateMessageWindow(const TMOTDWindowSpec& spec, QWidget* owner, const TUrlOpener& opener);

// Page bytes as display text: UTF-8 when they are valid UTF-8, else Latin-1.
QString PageBytesToText(TByteView bytes);

}  // namespace varnel
