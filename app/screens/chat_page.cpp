#include "screens/chat_page.h"

#include "core/app_context.h"
#include "core/format.h"
#include "i18n/i18n.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/hud.h"
#include "ui/overlays.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace reply;

namespace {
const QColor kGold(0xFB, 0xBF, 0x24);
const QColor kAmber(0xFF, 0xB2, 0x3F);
// The latest messages laid out; a chat rarely reaches this many.
constexpr std::size_t kShownMessages = 300;

QCoro::Task<> runPoll(QPointer<ChatPage> page) {
    if (page) co_await page->poll();
}
QCoro::Task<> runSend(QPointer<ChatPage> page, QString text) {
    if (page) co_await page->send(text);
}
QCoro::Task<> runEnd(QPointer<ChatPage> page) {
    if (page) co_await page->end();
}

// A message's rounded tint. Painted rather than styled: a style sheet per bubble
// makes Qt match rules for every label of a long chat.
class Bubble : public QFrame {
public:
    explicit Bubble(QColor tone) : tone(tone) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withOpacity(tone, 0.45), 1));
        p.setBrush(withOpacity(tone, 0.14));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    QColor tone;
};
} // namespace

QString chatRgba(const QColor& c, double alpha) {
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(alpha);
}

ChatPage::ChatPage(AppContext& context, int id, QString ownSender, const QString& inputHint, QWidget* parent)
    : PageScaffold(context, t("Consultation"), nullptr, parent), ctx(context), id(id), ownSender(std::move(ownSender)) {
    auto* body = new QWidget;
    auto* outer = new QVBoxLayout(body);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    subtitle = styledLabel({}, TextStyle::BodySmall);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setContentsMargins(0, 4, 0, 4);
    outer->addWidget(subtitle);
    bodyLayout = new QVBoxLayout;
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(bodyLayout, 1);

    auto* inputRow = new QWidget;
    inputRow->setObjectName(QStringLiteral("chatInputRow"));
    auto* row = new QHBoxLayout(inputRow);
    row->setContentsMargins(8, 4, 8, 8);
    row->setSpacing(6);
    input = new QPlainTextEdit;
    input->setPlaceholderText(inputHint);
    input->setFixedHeight(48);
    row->addWidget(input, 1);
    sendButton = hudButton({}, ButtonKind::Filled, QStringLiteral("chevron_right"));
    sendButton->setToolTip(t("Send"));
    sendButton->setAccessibleName(t("Send"));
    connect(sendButton, &QPushButton::clicked, this, [this] { runSend(this, input->toPlainText()); });
    row->addWidget(sendButton);
    outer->addWidget(inputRow);
    setBody(body);

    endButton = hudButton(t("End"), ButtonKind::Outlined, QStringLiteral("close"));
    connect(endButton, &QPushButton::clicked, this, [this] { runEnd(this); });
    addAction(endButton);

    timer = new QTimer(this);
    timer->setInterval(kPollMs);
    connect(timer, &QTimer::timeout, this, [this] { runPoll(this); });
}

void ChatPage::begin() {
    render();
    runPoll(this);
    timer->start();
}

int ChatPage::lastId() const {
    return messages.empty() ? 0 : intAt(messages.back(), "id");
}

bool ChatPage::active() const {
    return textAt(consult, "status") == QLatin1String("active");
}

bool ChatPage::polling() const {
    return timer->isActive();
}

QCoro::Task<> ChatPage::poll() {
    // A slow reply must not stack polls on top of it.
    if (inFlight) co_return;
    inFlight = true;
    QPointer<ChatPage> self(this);
    std::optional<QString> failure;
    bool unauthorised = false;
    try {
        Json reply = co_await fetch(lastId());
        if (!self) co_return;
        inFlight = false;
        take(reply);
        co_return;
    } catch (const ApiException& e) {
        failure = e.message;
        unauthorised = e.status == 401;
    } catch (...) {
        failure = QString::fromUtf8(kNoNetworkMessage);
    }
    if (!self) co_return;
    inFlight = false;
    if (unauthorised) {
        timer->stop();
        co_await ctx.session().expired();
        if (!self) co_return;
    }
    error = failure;
    render();
}

void ChatPage::take(const Json& reply) {
    const Json& c = at(reply, "consult");
    bool added = false;
    for (const Json& m : listAt(reply, "messages")) {
        const qint64 messageId = static_cast<qint64>(numAt(m, "id"));
        if (held.contains(messageId)) continue;
        held.insert(messageId);
        messages.push_back(m);
        added = true;
    }
    if (c.is_object()) consult = c;
    loading = false;
    error.reset();
    if (c.is_object()) taken(c);
    if (c.is_object() && !active()) timer->stop();
    render();
    if (added && scroller) {
        QPointer<QScrollArea> area(scroller);
        QTimer::singleShot(0, this, [area] {
            if (area) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        });
    }
}

QCoro::Task<> ChatPage::send(QString text) {
    const QString message = text.trimmed();
    if (message.isEmpty() || sending) co_return;
    QPointer<ChatPage> self(this);
    sending = true;
    render();
    try {
        Json reply = co_await post(message, lastId());
        if (!self) co_return;
        take(reply);
        input->clear();
    } catch (const ApiException& e) {
        if (self) showMessage(ctx, t(e.message));
    } catch (...) {
        if (self) showMessage(ctx, t(kNoNetworkMessage));
    }
    if (!self) co_return;
    sending = false;
    render();
}

QCoro::Task<> ChatPage::end() {
    QPointer<ChatPage> self(this);
    QPointer<QDialog> dialog = new QDialog(window());
    dialog->setMinimumWidth(340);
    auto* text = styledLabel(endText(), TextStyle::BodyMedium);
    text->setWordWrap(true);
    setTextColor(text, currentHudTheme().colors.muted);
    frameDialog(dialog, t("End the consultation?"), text, t("Continue chatting"), t("End"));
    const int answer = co_await awaitDialog(dialog);
    if (dialog) dialog->deleteLater();
    if (!self || answer != QDialog::Accepted) co_return;
    try {
        Json reply = co_await finish();
        if (self) take(reply);
    } catch (...) {
        // Polling shows the end when the service reports it.
    }
}

QWidget* ChatPage::bubble(const Json& m) {
    const bool mine = textAt(m, "sender") == ownSender;
    const QColor tone = mine ? kGold : currentHudTheme().colors.secondary;
    auto* box = new Bubble(tone);
    box->setObjectName(QStringLiteral("bubble"));
    box->setMaximumWidth(520);
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(12, 8, 12, 8);
    inner->setSpacing(2);
    auto* text = styledLabel(textAt(m, "text"), TextStyle::BodyMedium);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A wrapping label asks for little width; give it the width its text needs, up to the bubble's 520.
    const int room = 520 - 24;
    text->setMinimumWidth(qMin(room, text->fontMetrics()
                                         .boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text->text())
                                         .width() + 2));
    inner->addWidget(text);
    const QString when = fmtIst(textAt(m, "at"));
    auto* time = styledLabel(when.section(QStringLiteral(", "), -1), TextStyle::LabelMedium);
    time->setAlignment(Qt::AlignRight);
    inner->addWidget(time);
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    if (mine) row->addStretch(1);
    row->addWidget(box);
    if (!mine) row->addStretch(1);
    return line;
}

void ChatPage::render() {
    setTitle(heading());
    subtitle->setVisible(!consult.empty());
    subtitle->setText(subheading());
    endButton->setVisible(active());
    input->parentWidget()->setVisible(active());
    sendButton->setEnabled(!sending);

    int scroll = scroller ? scroller->verticalScrollBar()->value() : 0;
    if (content) {
        bodyLayout->removeWidget(content);
        content->hide();
        content->deleteLater();
    }
    scroller = nullptr;
    content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    if (QWidget* top = strip()) list->addWidget(top);
    if (error) {
        auto* line = styledLabel(t(*error), TextStyle::BodyMedium);
        line->setAlignment(Qt::AlignCenter);
        line->setWordWrap(true);
        line->setContentsMargins(6, 6, 6, 6);
        setTextColor(line, kAmber);
        list->addWidget(line);
    }
    if (loading) {
        list->addWidget(new Spinner, 1, Qt::AlignCenter);
    } else {
        auto* items = new QWidget;
        auto* itemList = new QVBoxLayout(items);
        itemList->setContentsMargins(12, 12, 12, 12);
        itemList->setSpacing(0);
        if (messages.empty()) {
            auto* hint = styledLabel(emptyHint(), TextStyle::BodyMedium);
            hint->setWordWrap(true);
            hint->setAlignment(Qt::AlignCenter);
            hint->setContentsMargins(24, 24, 24, 24);
            setTextColor(hint, currentHudTheme().colors.muted);
            itemList->addWidget(hint);
        }
        // Every reply rebuilds the list, so a very long chat shows its latest part.
        const std::size_t shown = std::min<std::size_t>(messages.size(), kShownMessages);
        if (shown < messages.size()) {
            auto* earlier = styledLabel(t("Earlier messages are not shown."), TextStyle::BodySmall);
            earlier->setAlignment(Qt::AlignCenter);
            setTextColor(earlier, currentHudTheme().colors.muted);
            itemList->addWidget(earlier);
        }
        for (std::size_t i = messages.size() - shown; i < messages.size(); ++i)
            itemList->addWidget(bubble(forLayout(messages[i]).value));
        if (!active() && !consult.empty()) {
            itemList->addSpacing(12);
            itemList->addWidget(summary());
        }
        itemList->addStretch(1);
        scroller = new QScrollArea;
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSeeThroughWidget(scroller, items);
        list->addWidget(scroller, 1);
        // Keep the reader's place: the list is rebuilt on every reply.
        QPointer<QScrollArea> area(scroller);
        QTimer::singleShot(0, this, [area, scroll] {
            if (area) area->verticalScrollBar()->setValue(scroll);
        });
    }
    bodyLayout->addWidget(content);
    content->show();
}
