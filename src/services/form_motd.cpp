/*
 * Builds a stay-on-top message-of-the-day window from a spec. CreateMOTDForm makes one label per
 * spec entry, either a plain message (bold where asked) or a link. PlaceLabel stacks each label
 * under the last, grows the shared width and moves OK below them. FinishAndShow must come after
 * the last PlaceLabel, since it reads that width and OK's place; it then centres OK, puts a spacer
 * under it, fixes the size and shows the window centred on the primary screen. Any accepted close
 * schedules the form's deletion.
 */
#include "form_motd.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QStringDecoder>

namespace varnel {

namespace {

constexpr int kMargin = 10;

// Line breaks as the label draws them: CR LF, CR and LF each break a line.
QString DisplayText(const QString& text) {
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // CR LF is replaced first so it becomes one break, not two: "a\r\nb\rc" becomes "a\nb\nc".
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

QString PageBytesToText(TByteView bytes) {
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(view);
    // Valid UTF-8 is used as is. One bad byte anywhere makes the whole page Latin-1, which gives
    // every byte a character.
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(view);
}

TMOTDMessage::TMOTDMessage(QWidget* owner) : QLabel(owner) {
    // Page text from the network is never taken as rich text.
    setTextFormat(Qt::PlainText);
    // Hidden until PlaceLabel has sized and placed it.
    hide();
}

TMOTDLink::TMOTDLink(QWidget* owner, TUrlOpener opener)
    : TClickableLabel(owner), FOpener(std::move(opener)) {
    StyleAsLink();
    hide();
    // The address is decoded from the stored FURL bytes only when clicked.
    connect(this, &TClickableLabel::clicked, this, &TMOTDLink::LinkClick);
}

void TMOTDLink::LinkClick() {
    OpenWebAddress(PageBytesToText(FURL), FOpener);
}

TFormMOTD::TFormMOTD(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                         Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("FormMOTD"));
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);

    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setGeometry(0, 0, 75, 25);
    Button1->setAutoDefault(false);
    connect(Button1, &QPushButton::clicked, this, &TFormMOTD::Button1Click);

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    // A spacer kMargin high; FinishAndShow moves it under OK to leave room below the button.
    Panel1->setGeometry(0, 26, 104, kMargin);

    // Starting size only, replaced in FinishAndShow.
    setFixedSize(113, 36);
}

void TFormMOTD::PlaceLabel(QLabel* label, const QString& text) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setWordWrap(false);
    const QString shown = DisplayText(text);
    label->setText(shown);
    // With flags 0 the size follows the text's own line breaks and does not wrap.
    const QSize textSize = QFontMetrics(label->font()).size(0, shown);
    // kMargin is added both ways: a 200 by 14 text gives a 210 by 24 label.
    label->resize(textSize.width() + kMargin, textSize.height() + kMargin);
    label->setParent(this);
    // The width only grows. A label wider than the window so far makes it the label plus 2
    // kMargin, so 210 gives 230.
    if (FClientWidth < label->width()) FClientWidth = label->width() + 2 * kMargin;
    FLabels.append(label);
    // Laid out again after each label, so OK always sits under the latest one.
    Relayout();
    label->show();
}

void TFormMOTD::Relayout() {
    int top = 0;
    for (QLabel* label : std::as_const(FLabels)) {
        // Every label spans the full width, and the alignment set above centres its text.
        label->setGeometry(0, top, FClientWidth, label->height());
        top += label->height();
    }
    // A kMargin gap separates the last label from OK; there is no gap when there are no labels.
    Button1->move(Button1->x(), top + kMargin * (FLabels.isEmpty() ? 0 : 1));
}

void TFormMOTD::FinishAndShow() {
    // Centred now that the width is final.
    Button1->move(FClientWidth / 2 - Button1->width() / 2, Button1->y());
    Panel1->setGeometry(0, Button1->y() + Button1->height(), Panel1->width(), kMargin);
    // The window ends at the spacer's bottom edge.
    setFixedSize(FClientWidth, Panel1->y() + Panel1->height());
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
    }
    show();
}

void TFormMOTD::Button1Click() {
    close();
}

void TFormMOTD::FormClose() {
    ReleaseMOTDForm(this);
}

void TFormMOTD::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // Only an accepted close releases the form; an ignored one leaves it open.
    if (event->isAccepted()) FormClose();
}

void ReleaseMOTDForm(TFormMOTD* form) {
    // deleteLater rather than delete, because this runs inside the form's own close event.
    if (form) form->deleteLater();
}

TFormMOTD* CreateMOTDForm(const TMOTDWindowSpec& spec, QWidget* owner, const TUrlOpener& opener) {
    auto* form = new TFormMOTD(owner);
    form->setWindowTitle(PageBytesToText(spec.Caption));
    for (const TMOTDLabelSpec& labelSpec : spec.Labels) {
        QLabel* label = nullptr;
        // Links keep their address as raw bytes. Both kinds have their text decoded by
        // PageBytesToText.
        if (labelSpec.Kind == TMOTDLabelSpec::TKind::Link) {
            auto* link = new TMOTDLink(form, opener);
            link->FURL = labelSpec.URL;
            label = link;
        } else {
            label = new TMOTDMessage(form);
            if (labelSpec.Bold) {
                QFont bold = label->font();
                bold.setBold(true);
                label->setFont(bold);
            }
        }
        // Labels are placed in spec order, top to bottom.
        form->PlaceLabel(label, PageBytesToText(labelSpec.Text));
    }
    return form;
}

}  // namespace varnel
