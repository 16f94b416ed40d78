#include "screens/pro_console_screen.h"

#include "core/app_context.h"
#include "core/format.h"
#include "i18n/i18n.h"
#include "screens/pro_chat_screen.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/hud.h"
#include "ui/icons.h"
#include "ui/overlays.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace reply;

namespace {
const QColor kGreen(0x2B, 0xF0, 0xA0);

QCoro::Task<> runLoad(QPointer<ProConsoleScreen> page, bool quiet) {
    if (page) co_await page->load(quiet);
}
QCoro::Task<> runOnline(QPointer<ProConsoleScreen> page, bool online) {
    if (page) co_await page->setOnline(online);
}
QCoro::Task<> runOpen(QPointer<ProConsoleScreen> page, Json row) {
    if (page) co_await page->openChat(std::move(row));
}
QCoro::Task<> runEdit(QPointer<ProConsoleScreen> page) {
    if (page) co_await page->editProfile();
}

// Runs `action` when the widget is clicked anywhere.
class Tap : public QObject {
public:
    Tap(QWidget* target, std::function<void()> action) : QObject(target), action(std::move(action)) {
        target->installEventFilter(this);
        target->setCursor(Qt::PointingHandCursor);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            if (e->button() == Qt::LeftButton && static_cast<QWidget*>(watched)->rect().contains(e->position().toPoint())) {
                action();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> action;
};

bool isActive(const Json& row) {
    return textAt(row, "status") == QLatin1String("active");
}

// The leading icon of a row, with the unread count in a badge when there is one.
QWidget* rowIcon(bool active, int unread) {
    auto* box = new QWidget;
    box->setFixedSize(30, 28);
    auto* icon = new QLabel(box);
    icon->setPixmap(hudIconPixmap(active ? QStringLiteral("chat") : QStringLiteral("check"),
                                  active ? kGreen : currentHudTheme().colors.onSurface, 22));
    icon->setGeometry(0, 4, 22, 22);
    if (active && unread > 0) {
        auto* badge = new QLabel(QString::number(unread), box);
        badge->setObjectName(QStringLiteral("unreadBadge"));
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(QStringLiteral("#unreadBadge { background: #FFB23F; color: #111; border-radius: 8px; "
                                            "font-size: 10px; font-weight: 800; padding: 0 3px; }"));
        badge->adjustSize();
        badge->setGeometry(30 - qMax(16, badge->width()), 0, qMax(16, badge->width()), 16);
    }
    return box;
}

QLabel* line(const QString& text, TextStyle style, const QColor* color = nullptr) {
    auto* label = styledLabel(text, style);
    label->setWordWrap(true);
    if (color) setTextColor(label, *color);
    return label;
}
} // namespace

ProConsoleScreen::ProConsoleScreen(AppContext& context, QWidget* parent)
    : PageScaffold(context, t("Astrologer console"), nullptr, parent), ctx(context) {
    addIconAction(QStringLiteral("refresh"), QStringLiteral("Refresh"), [this] { runLoad(this, false); });
    auto* body = new QWidget;
    host = new QVBoxLayout(body);
    host->setContentsMargins(0, 0, 0, 0);
    setBody(body);
    setFocusPolicy(Qt::StrongFocus);
    connect(&appLang(), &ObservableBase::changed, this, [this] {
        setTitle(t("Astrologer console"));
        render();
    });
    timer = new QTimer(this);
    timer->setInterval(kReloadMs);
    connect(timer, &QTimer::timeout, this, [this] { runLoad(this, true); });
    render();
    runLoad(this, false);
    timer->start();
}

bool ProConsoleScreen::reloading() const {
    return timer->isActive();
}

void ProConsoleScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        runLoad(this, false);
        return;
    }
    PageScaffold::keyPressEvent(event);
}

QCoro::Task<> ProConsoleScreen::load(bool quiet) {
    // One load at a time: a slow service must not pile reloads up. A load the user asks
    // for meanwhile runs once the current one is over.
    if (inFlight) {
        if (!quiet) askedAgain = true;
        co_return;
    }
    inFlight = true;
    QPointer<ProConsoleScreen> self(this);
    std::optional<QString> failure;
    bool unauthorised = false;
    bool offline = false;
    try {
        Json reply = co_await ctx.svc().pro();
        if (!self) co_return;
        inFlight = false;
        Json nextMe = objAt(reply, "me");
        // Laid out whole on every render: a hostile reply stays bounded.
        Json nextActive = forLayout(listAt(reply, "active")).value;
        Json nextRecent = forLayout(listAt(reply, "recent")).value;
        // The quiet reload keeps the page (and the reader's place) when nothing changed.
        const bool same = !loading && !error && nextMe == me && nextActive == activeChats && nextRecent == recentChats;
        me = std::move(nextMe);
        activeChats = std::move(nextActive);
        recentChats = std::move(nextRecent);
        loading = false;
        error.reset();
        if (!same) render();
    } catch (const ApiException& e) {
        failure = e.message;
        unauthorised = e.status == 401;
    } catch (...) {
        offline = true;
    }
    if (!self) co_return;
    inFlight = false;
    if (unauthorised) {
        halted = true;
        timer->stop();
        co_await ctx.session().expired();
        if (!self) co_return;
    }
    if (failure || (offline && !quiet)) {
        error = failure ? *failure : QString::fromUtf8(kNoNetworkMessage);
        loading = false;
        render();
    }
    if (askedAgain) {
        askedAgain = false;
        co_await load(false);
    }
}

QCoro::Task<> ProConsoleScreen::setOnline(bool online) {
    if (busy) co_return;
    QPointer<ProConsoleScreen> self(this);
    busy = true;
    render();
    try {
        Json reply = co_await ctx.svc().proOnline(online);
        if (self && at(reply, "me").is_object()) me = at(reply, "me");
    } catch (const ApiException& e) {
        if (self) showMessage(ctx, t(e.message));
    } catch (...) {
        if (self) showMessage(ctx, t(kNoNetworkMessage));
    }
    if (!self) co_return;
    busy = false;
    render();
}

QCoro::Task<> ProConsoleScreen::openChat(Json row) {
    QPointer<ProConsoleScreen> self(this);
    if (!ctx.nav) co_return;
    // No reloads behind an open chat.
    timer->stop();
    co_await ctx.nav->push(new ProChatScreen(ctx, intAt(row, "id")));
    if (!self) co_return;
    runLoad(self, false);
    if (!halted) timer->start();
}

QCoro::Task<> ProConsoleScreen::editProfile() {
    QPointer<ProConsoleScreen> self(this);
    auto* dialog = new QDialog(window());
    dialog->setMinimumWidth(380);
    auto* fields = new QWidget;
    auto* list = new QVBoxLayout(fields);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(4);
    auto labelled = [list](const QString& label, QWidget* field) {
        list->addWidget(styledLabel(label, TextStyle::LabelLarge));
        field->setAccessibleName(label);
        list->addWidget(field);
        list->addSpacing(8);
    };
    auto* skills = new QLineEdit(textAt(me, "skills"));
    labelled(t("Specialisation (Vedic, KP, Tarot…)"), skills);
    auto* languages = new QLineEdit(textAt(me, "languages"));
    labelled(t("Languages"), languages);
    auto* bio = new QPlainTextEdit(textAt(me, "bio"));
    bio->setFixedHeight(bio->fontMetrics().lineSpacing() * 4 + 16);
    labelled(t("About you"), bio);
    auto* note = styledLabel(t("Your rate per minute is set by the admin."), TextStyle::BodySmall);
    note->setWordWrap(true);
    setTextColor(note, currentHudTheme().colors.muted);
    list->addWidget(note);
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThroughWidget(scroll, fields);
    scroll->setMinimumHeight(qMin(fields->sizeHint().height(), 420));
    frameDialog(dialog, t("My profile"), scroll, t("Cancel"), t("Save"));
    const int answer = co_await awaitDialog(dialog);
    Json body = Json::object();
    body["bio"] = bio->toPlainText().trimmed().toStdString();
    body["languages"] = languages->text().trimmed().toStdString();
    body["skills"] = skills->text().trimmed().toStdString();
    dialog->deleteLater();
    if (!self || answer != QDialog::Accepted) co_return;
    try {
        Json reply = co_await ctx.svc().proProfile(body);
        if (self && at(reply, "me").is_object()) {
            me = at(reply, "me");
            render();
        }
    } catch (...) {
        // Left as it was; the next reload shows what the service holds.
    }
}

void ProConsoleScreen::render() {
    int scroll = 0;
    if (auto* old = qobject_cast<QScrollArea*>(page)) scroll = old->verticalScrollBar()->value();
    if (loading) {
        swapPage(host, page, spinnerPage());
        return;
    }
    auto* cards = new CardsPage;
    if (error) cards->add(retryRow(t(*error), [this] { runLoad(this, false); }));
    if (!me.empty()) {
        cards->add(profileCard());
        const Json& stats = objAt(me, "stats");
        cards->add(new Cols({new StatCard(t("Earned today"), rupees(at(stats, "today")), QStringLiteral("calendar")),
                             new StatCard(t("Total earned"), rupees(at(stats, "earned")), QStringLiteral("wallet")),
                             new StatCard(t("Consultations"), QString::number(intAt(stats, "consults")),
                                          QStringLiteral("chat"))},
                            150, 10));
        auto* share = line(t("Your share after the platform commission of") + QLatin1Char(' ') +
                               textAt(me, "commission") + QStringLiteral("% · ") + t("Billed") + QLatin1Char(' ') +
                               rupees(at(stats, "gross")) + QStringLiteral(" · ") +
                               QString::number(intAt(stats, "minutes")) + QLatin1Char(' ') + t("min"),
                           TextStyle::BodySmall);
        setTextColor(share, currentHudTheme().colors.muted);
        cards->add(share);
    }
    QList<QWidget*> waiting;
    for (const Json& row : activeChats)
        if (row.is_object() && isActive(row)) waiting << tile(row);
    QWidget* waitingBody = waiting.isEmpty()
                               ? static_cast<QWidget*>(new EmptyState(QStringLiteral("chat"), t("No one is waiting right now.")))
                               : column(waiting, 4);
    cards->add(new SectionCard(t("Waiting chats") + QStringLiteral(" (") + QString::number(waiting.size()) +
                                   QLatin1Char(')'),
                               waitingBody, QStringLiteral("chat")));
    if (!recentChats.empty()) {
        QList<QWidget*> recent;
        for (const Json& row : recentChats)
            if (row.is_object()) recent << tile(row);
        cards->add(new SectionCard(t("Recent consultations"), column(recent, 4), QStringLiteral("timeline")));
    }
    swapPage(host, page, cards);
    QPointer<CardsPage> area(cards);
    QTimer::singleShot(0, this, [area, scroll] {
        if (area) area->verticalScrollBar()->setValue(scroll);
    });
}

QWidget* ProConsoleScreen::profileCard() {
    const bool online = flagAt(me, "online");
    auto* panel = new HudPanel(hudPanel(0.5, 16, online ? std::optional<QColor>(kGreen) : std::nullopt));
    panel->setObjectName(QStringLiteral("proProfile"));
    auto* list = new QVBoxLayout(panel);
    list->setContentsMargins(16, 16, 16, 16);
    list->setSpacing(0);

    auto* top = new QWidget;
    auto* topRow = new QHBoxLayout(top);
    topRow->setContentsMargins(0, 0, 0, 0);
    auto* name = styledLabel(textAt(me, "name"), TextStyle::TitleLarge);
    QStringList facts;
    if (const QString skills = textAt(me, "skills"); !skills.isEmpty()) facts << skills;
    facts << rupees(at(me, "rate")) + QLatin1Char('/') + t("min");
    if (has(me, "rating"))
        facts << QStringLiteral("★ ") + textAt(me, "rating") + QStringLiteral(" (") + textAt(me, "reviews") +
                     QLatin1Char(')');
    auto* small = line(facts.join(QStringLiteral(" · ")), TextStyle::BodySmall);
    topRow->addWidget(column({name, small}, 2), 1);
    auto* edit = new QToolButton;
    edit->setAutoRaise(true);
    edit->setIcon(hudIcon(QStringLiteral("edit"), currentHudTheme().colors.onSurface));
    edit->setToolTip(t("My profile"));
    edit->setAccessibleName(t("My profile"));
    connect(edit, &QToolButton::clicked, this, [this] { runEdit(this); });
    topRow->addWidget(edit, 0, Qt::AlignTop);
    list->addWidget(top);
    list->addSpacing(8);

    auto* switchRow = new QWidget;
    auto* row = new QHBoxLayout(switchRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    const QColor onSurface = currentHudTheme().colors.onSurface;
    auto* title = line(online ? t("Online — seekers can start a chat with you")
                              : t("Offline — seekers can only leave a message"),
                       TextStyle::BodyMedium, online ? &kGreen : &onSurface);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    auto* hint = line(t("Keep this screen open while you are online — new chats appear here within a few seconds."),
                      TextStyle::BodySmall);
    setTextColor(hint, currentHudTheme().colors.muted);
    row->addWidget(column({title, hint}, 2), 1);
    auto* toggle = new HudSwitch;
    toggle->setObjectName(QStringLiteral("onlineSwitch"));
    toggle->setAccessibleName(t("Online"));
    toggle->setChecked(online);
    toggle->setEnabled(!busy);
    connect(toggle, &HudSwitch::clicked, this, [this](bool checked) { runOnline(this, checked); });
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    list->addWidget(switchRow);
    return panel;
}

QWidget* ProConsoleScreen::tile(const Json& row) {
    const bool active = isActive(row);
    const int unread = intAt(row, "unread");
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("consultRow"));
    auto* layout = new QHBoxLayout(w);
    layout->setContentsMargins(0, 4, 0, 4);
    layout->setSpacing(12);
    layout->addWidget(rowIcon(active, unread), 0, Qt::AlignVCenter);

    QString who = textAt(row, "customer");
    const QString seeker = textAt(objAt(row, "seeker"), "name");
    if (!seeker.isEmpty() && seeker != who) who += QStringLiteral(" (") + t("for") + QLatin1Char(' ') + seeker + QLatin1Char(')');
    auto* title = styledLabel(who, TextStyle::BodyMedium);
    title->setWordWrap(true);
    title->setStyleSheet(QStringLiteral("font-weight: %1;").arg(active && unread > 0 ? 800 : 600));
    QList<QWidget*> lines{title};
    QStringList sub;
    if (active && has(row, "last")) {
        const Json& last = objAt(row, "last");
        QString text = textAt(last, "text").simplified();
        if (textAt(last, "sender") == QLatin1String("astro")) text = t("You") + QStringLiteral(": ") + text;
        sub << text;
    }
    if (!active) {
        QString done = fmtIst(has(row, "ended_at") ? textAt(row, "ended_at") : textAt(row, "started_at")) +
                       QStringLiteral(" · ") + textAt(row, "minutes") + QLatin1Char(' ') + t("min") +
                       QStringLiteral(" · ") + t("You earned") + QLatin1Char(' ') + rupees(at(row, "earning"));
        if (has(row, "rating")) done += QStringLiteral(" · ★ ") + textAt(row, "rating");
        sub << done;
    } else {
        sub << textAt(row, "minutes") + QLatin1Char(' ') + t("min") + QStringLiteral(" · ") + rupees(at(row, "cost"));
    }
    // At most three lines, each cut with an ellipsis.
    for (const QString& text : sub) {
        auto* label = new ElidedLabel(text);
        label->setFont(textFont(TextStyle::BodySmall));
        setTextColor(label, currentHudTheme().colors.muted);
        lines << label;
    }
    layout->addWidget(column(lines, 2), 1);
    auto* more = new QToolButton;
    more->setAutoRaise(true);
    more->setIcon(hudIcon(QStringLiteral("chevron_right"), currentHudTheme().colors.onSurface));
    more->setToolTip(t("Open"));
    const Json copy = row;
    connect(more, &QToolButton::clicked, this, [this, copy] { runOpen(this, copy); });
    layout->addWidget(more, 0, Qt::AlignVCenter);
    new Tap(w, [this, copy] { runOpen(this, copy); });
    return w;
}
