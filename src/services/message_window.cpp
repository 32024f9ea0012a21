/*
 * Turns one scanned page spec into a stay-on-top window. CreateMessageWindow makes a MessageLink
 * or a MessageText for each label spec, and placeLabel stacks the labels top to bottom while
 * widening the window as needed. finishAndShow must come after the last placeLabel, because it
 * fixes the window size from the OK button's position. A closed window deletes itself later
 * through ReleaseMessageWindow.
 */
#include "services/message_window.h"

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
    // CR LF is replaced first; otherwise "a\r\nb" would become "a\n\nb", two breaks instead of
    // one.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

}  // namespace

QString PageBytesToText(TByteView bytes) {
    const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8(view);
    // hasError reflects the whole input, so a single invalid sequence anywhere makes the entire
    // page fall back to Latin-1.
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(view);
}

MessageText::MessageText(QWidget* owner) : QLabel(owner) {
    // Page text from the network is never taken as rich text.
    setTextFormat(Qt::PlainText);
    // Labels stay hidden until placeLabel has positioned them.
    hide();
}

MessageLink::MessageLink(QWidget* owner, TUrlOpener opener)
    : ClickableLabel(owner), m_opener(std::move(opener)) {
    styleAsLink();
    hide();
    connect(this, &ClickableLabel::clicked, this, &MessageLink::openLink);
}

void MessageLink::openLink() {
    // The URL bytes are decoded like the label text only at click time.
    OpenWebAddress(PageBytesToText(FURL), m_opener);
}

MessageWindow::MessageWindow(QWidget* owner)
    : QWidget(owner, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint |
                         Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName(QStringLiteral("messageWindow"));
    QFont formFont = font();
    formFont.setPointSize(8);
    setFont(formFont);

    m_okButton = new QPushButton(QStringLiteral("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_okButton->setGeometry(0, 0, 75, 25);
    m_okButton->setAutoDefault(false);
    connect(m_okButton, &QPushButton::clicked, this, &QWidget::close);

    m_bottomMargin = new QWidget(this);
    m_bottomMargin->setObjectName(QStringLiteral("bottomMargin"));
    m_bottomMargin->setGeometry(0, 26, 104, kMargin);

    // 36 is the margin widget's bottom (26 + 10); 113 matches m_clientWidth's default.
    setFixedSize(113, 36);
}

void MessageWindow::placeLabel(QLabel* label, const QString& text) {
    label->setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
    label->setWordWrap(false);
    const QString shown = DisplayText(text);
    label->setText(shown);
    // Flags 0 measure every '\n'-separated line. Example: text 200×15 gives a 210×25 label.
    const QSize textSize = QFontMetrics(label->font()).size(0, shown);
    label->resize(textSize.width() + kMargin, textSize.height() + kMargin);
    label->setParent(this);
    // Example: a 210-pixel label widens 113 to 230, leaving 10 pixels each side. A narrower label
    // never shrinks the window.
    if (m_clientWidth < label->width()) m_clientWidth = label->width() + 2 * kMargin;
    m_labels.append(label);
    relayout();
    label->show();
}

void MessageWindow::relayout() {
    int top = 0;
    for (QLabel* label : std::as_const(m_labels)) {
        // Every label spans the current client width, so earlier labels widen too when a later one
        // grows it.
        label->setGeometry(0, top, m_clientWidth, label->height());
        top += label->height();
    }
    // With labels stacked 25 + 25, the button goes to y 60; with no labels it stays at 0.
    m_okButton->move(m_okButton->x(), top + kMargin * (m_labels.isEmpty() ? 0 : 1));
}

void MessageWindow::finishAndShow() {
    // Example: client width 230 and button width 75 give x = 115 − 37 = 78.
    m_okButton->move(m_clientWidth / 2 - m_okButton->width() / 2, m_okButton->y());
    m_bottomMargin->setGeometry(0, m_okButton->y() + m_okButton->height(), m_bottomMargin->width(), kMargin);
    // Example: a button at y 60 ends at 85, the margin ends at 95, and the window is 95 high.
    setFixedSize(m_clientWidth, m_bottomMargin->y() + m_bottomMargin->height());
    // With no primary screen, the window is shown without being moved.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + area.width() / 2 - width() / 2, area.y() + area.height() / 2 - height() / 2);
    }
    show();
}

void MessageWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close that a handler rejected leaves the window alive.
    if (event->isAccepted()) ReleaseMessageWindow(this);
}

void ReleaseMessageWindow(MessageWindow* form) {
    if (form) form->deleteLater();
}

MessageWindow* CreateMessageWindow(const TMOTDWindowSpec& spec, QWidget* owner, const TUrlOpener& opener) {
    // Owner is the Qt parent, while Qt::Window keeps it a separate top-level window.
    auto* form = new MessageWindow(owner);
    form->setWindowTitle(PageBytesToText(spec.Caption));
    for (const TMOTDLabelSpec& labelSpec : spec.Labels) {
        QLabel* label = nullptr;
        if (labelSpec.Kind == TMOTDLabelSpec::TKind::Link) {
            auto* link = new MessageLink(form, opener);
            link->FURL = labelSpec.URL;
            label = link;
        } else {
            label = new MessageText(form);
            if (labelSpec.Bold) {
                QFont bold = label->font();
                bold.setBold(true);
                label->setFont(bold);
            }
        }
        // The window is returned hidden; the caller calls finishAndShow.
        form->placeLabel(label, PageBytesToText(labelSpec.Text));
    }
    return form;
}

}  // namespace varnel
