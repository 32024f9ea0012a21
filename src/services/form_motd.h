#pragma once

// The message-of-the-day window and its two label kinds. The main window
// owns every TFormMOTD (it is their Qt parent); a window releases itself
// through ReleaseMOTDForm when the user closes it. Several can be open at
// once, each staying on top of other windows.

#include <QLabel>
#include <QWidget>

#include "byte_string.h"
#include "clickable_label.h"
#include "motd_page_scanner.h"
#include "web_address.h"

class QPushButton;

namespace varnel {

// One paragraph or heading of the page, as plain text.
class TMOTDMessage : public QLabel {
    Q_OBJECT
public:
    explicit TMOTDMessage(QWidget* owner);
};

// A link of the page: blue, underlined, hand-point cursor; a click opens FURL
// when it is an http or https address.
class TMOTDLink : public TClickableLabel {
    Q_OBJECT
public:
    TMOTDLink(QWidget* owner, TUrlOpener opener);

    TByteString FURL;

    void LinkClick();

private:
    TUrlOpener FOpener;
};

class TFormMOTD : public QWidget {
    Q_OBJECT
public:
    explicit TFormMOTD(QWidget* owner);

    QPushButton* Button1;
    QWidget* Panel1;

    // Adds the label under every label placed before, spanning the window,
    // its text centred at the bottom of a box 10 pixels larger than the text,
    // and moves the OK button 10 pixels under it.
    void PlaceLabel(QLabel* label, const QString& text);
    // Centres the OK button, keeps the margin under it, and shows the window
    // in the middle of the screen.
    void FinishAndShow();

    void Button1Click();
    void FormClose();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void Relayout();

    int FClientWidth = 113;
    QList<QLabel*> FLabels;
};

// Releases a closed MOTD window once the events already queued for it are done.
void ReleaseMOTDForm(TFormMOTD* form);

// Builds (hidden) the window a scanned page describes, owned by owner.
TFormMOTD* CreateMOTDForm(const TMOTDWindowSpec& spec, QWidget* owner, const TUrlOpener& opener);

// Page bytes as display text: UTF-8 when they are valid UTF-8, else Latin-1.
QString PageBytesToText(TByteView bytes);

}  // namespace varnel
