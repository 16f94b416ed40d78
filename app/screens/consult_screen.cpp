#include "screens/consult_screen.h"

#include "core/app_context.h"
#include "core/format.h"
#include "core/links.h"
#include "i18n/i18n.h"
#include "screens/chat_screen.h"
#include "screens/login_screen.h"
#include "screens/pro_console_screen.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/hud.h"
#include "ui/icons.h"
#include "ui/overlays.h"
#include "ui/person_form.h"
#include "ui/view.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

using namespace reply;

namespace {

const QColor kGold(0xFB, 0xBF, 0x24);
const QColor kGreen(0x2B, 0xF0, 0xA0);
const QColor kAmber(0xFF, 0xB2, 0x3F);

QLabel* wrapped(const QString& text, TextStyle style) {
    auto* label = styledLabel(text, style);
    label->setWordWrap(true);
    return label;
}

QHBoxLayout* row(QWidget* owner, int spacing = 12) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* iconLabel(const QString& icon, const QColor& color, int size) {
    auto* label = new QLabel;
    label->setPixmap(hudIconPixmap(icon, color, size));
    label->setFixedSize(size, size);
    return label;
}

QToolButton* iconButton(const QString& icon, const QString& tooltip) {
    auto* button = new QToolButton;
    button->setIcon(hudIcon(icon, currentHudTheme().colors.onSurface));
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setAutoRaise(true);
    return button;
}

// A list row: leading icon, title over subtitle, trailing widget.
QWidget* listRow(QWidget* leading, const QString& title, const QString& subtitle, QWidget* trailing,
                 bool boldTitle = false) {
    auto* w = new QWidget;
    auto* layout = row(w);
    layout->setContentsMargins(0, 4, 0, 4);
    if (leading) layout->addWidget(leading, 0, Qt::AlignVCenter);
    auto* titleLabel = wrapped(title, TextStyle::BodyMedium);
    if (boldTitle) titleLabel->setStyleSheet(QStringLiteral("font-weight: 700;"));
    QList<QWidget*> lines{titleLabel};
    if (!subtitle.isEmpty()) {
        auto* sub = wrapped(subtitle, TextStyle::BodySmall);
        setTextColor(sub, currentHudTheme().colors.muted);
        lines << sub;
    }
    layout->addWidget(column(lines, 2), 1);
    if (trailing) layout->addWidget(trailing, 0, Qt::AlignVCenter);
    return w;
}

QString kindLabel(const QString& kind) {
    if (kind == QLatin1String("topup")) return t("Added");
    if (kind == QLatin1String("consult")) return t("Consultation");
    if (kind == QLatin1String("report")) return t("Report");
    return kind;
}

QCoro::Task<> runLoad(QPointer<ConsultScreen> screen) {
    if (screen) co_await screen->load();
}

QCoro::Task<> runTopup(QPointer<ConsultScreen> screen) {
    if (screen) co_await screen->topup();
}

} // namespace

ConsultScreen::ConsultScreen(AppContext& context, QWidget* parent) : QWidget(parent), ctx(context) {
    host = new QVBoxLayout(this);
    host->setContentsMargins(0, 0, 0, 0);
    connect(&ctx.session(), &Session::changed, this, &ConsultScreen::render);
    connect(&ctx.platform(), &Platform::resumed, this, [this] { runLoad(this); });
    connect(&appLang(), &ObservableBase::changed, this, &ConsultScreen::render);
    setFocusPolicy(Qt::StrongFocus);
    render();
    runLoad(this);
}

QCoro::Task<> ConsultScreen::load() {
    QPointer<ConsultScreen> self(this);
    error.reset();
    render();
    std::optional<QString> failure;
    bool unauthorised = false;
    try {
        Json listed = co_await ctx.svc().astrologers();
        if (!self) co_return;
        Json offered = co_await ctx.svc().reports();
        if (!self) co_return;
        Json mine = Json::array();
        if (ctx.session().signedIn()) {
            co_await ctx.session().refresh();
            if (!self) co_return;
            if (ctx.session().signedIn()) {
                Json reply = co_await ctx.svc().consults();
                if (!self) co_return;
                mine = listAt(reply, "consults");
            }
        }
        // The lists are laid out whole on every render: a hostile reply stays bounded.
        astrologers = forLayout(listAt(listed, "astrologers")).value;
        reports = forLayout(listAt(offered, "reports")).value;
        orders = forLayout(listAt(offered, "orders")).value;
        mine = forLayout(mine).value;
        consults = mine;
        loading = false;
        render();
        co_return;
    } catch (const ApiException& e) {
        failure = e.message;
        unauthorised = e.status == 401;
    } catch (...) {
        failure = QString::fromUtf8(kNoNetworkMessage);
    }
    if (unauthorised) co_await ctx.session().expired();
    if (!self) co_return;
    error = failure;
    loading = false;
    render();
}

void ConsultScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        runLoad(this);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ConsultScreen::render() {
    if (loading) {
        swapPage(host, page, spinnerPage());
        return;
    }
    auto* cards = new CardsPage;
    if (error) cards->add(retryRow(t(*error), [this] { runLoad(this); }));
    Session& session = ctx.session();
    if (session.isAstrologer()) cards->add(proCard());
    cards->add(walletCard());

    QList<QWidget*> ongoing, past;
    for (const Json& c : consults) {
        if (!c.is_object()) continue;
        (textAt(c, "status") == QLatin1String("active") ? ongoing : past) << consultTile(c);
    }
    if (!ongoing.isEmpty())
        cards->add(new SectionCard(t("Ongoing consultation"), column(ongoing, 4), QStringLiteral("chat")));

    QWidget* people;
    if (astrologers.empty()) {
        people = new EmptyState(QStringLiteral("person"),
                                t("No astrologer is available right now. Please check back soon."));
    } else {
        QList<QWidget*> items;
        for (const Json& a : astrologers)
            if (a.is_object()) items << astrologerCard(a);
        people = new Cols(items, 320, 10);
    }
    cards->add(new SectionCard(t("Astrologers"), people, QStringLiteral("person")));
    cards->add(reportsSection());
    if (!past.isEmpty())
        cards->add(new SectionCard(t("Past consultations"), column(past, 4), QStringLiteral("timeline")));
    if (session.signedIn()) {
        auto* out = hudButton(t("Sign out") + QStringLiteral(" (") + session.name().value_or(QString()) +
                                  QStringLiteral(")"),
                              ButtonKind::Text, QStringLiteral("login"));
        connect(out, &QPushButton::clicked, this, [this] { signOut(); });
        auto* centre = new QWidget;
        row(centre)->addWidget(out, 0, Qt::AlignHCenter);
        cards->add(centre);
    }
    cards->add(new Disclaimer(QStringLiteral("Consultations are with independent astrologers — for guidance only.")));
    swapPage(host, page, cards);
}

QCoro::Task<> ConsultScreen::signOut() {
    co_await ctx.session().logout();
}

QWidget* ConsultScreen::proCard() {
    auto* panel = new HudPanel(hudPanel(0.5, 16, kGreen));
    auto* layout = row(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(iconLabel(QStringLiteral("shield"), kGreen, 32));
    auto* title = styledLabel(t("Astrologer console"), TextStyle::TitleMedium);
    auto* line = wrapped(t("You answer consultations as") + QLatin1Char(' ') +
                             textAt(ctx.session().astrologer(), "name"),
                         TextStyle::BodySmall);
    layout->addWidget(column({title, line}, 2), 1);
    auto* open = hudButton(t("Open"), ButtonKind::Filled, QStringLiteral("chat"));
    connect(open, &QPushButton::clicked, this, [this] { openConsole(); });
    layout->addWidget(open);
    return panel;
}

QCoro::Task<> ConsultScreen::openConsole() {
    QPointer<ConsultScreen> self(this);
    if (!ctx.nav) co_return;
    co_await ctx.nav->push(new ProConsoleScreen(ctx));
    if (self) runLoad(self);
}

QWidget* ConsultScreen::walletCard() {
    auto* panel = new HudPanel(hudPanel(0.6));
    Session& session = ctx.session();
    if (!session.signedIn()) {
        auto* layout = new QVBoxLayout(panel);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(8);
        layout->addWidget(styledLabel(t("Talk to an astrologer"), TextStyle::TitleMedium));
        layout->addWidget(wrapped(t("Sign in to add money to your wallet, chat with an astrologer (charged per "
                                    "minute) and buy detailed reports."),
                                  TextStyle::BodyMedium));
        auto* go = hudButton(t("Sign in / Create account"), ButtonKind::Filled, QStringLiteral("login"));
        connect(go, &QPushButton::clicked, this, [this] { signIn(); });
        layout->addWidget(go, 0, Qt::AlignLeft);
        return panel;
    }
    auto* layout = row(panel);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(iconLabel(QStringLiteral("wallet"), kGold, 32));
    auto* label = styledLabel(t("Wallet").toUpper(), TextStyle::LabelMedium);
    auto* amount = new GlowLabel(rupees(session.balance()), glowText(kGold, 26));
    amount->setObjectName(QStringLiteral("walletBalance"));
    layout->addWidget(column({label, amount}, 2), 1);
    auto* add = hudButton(t("Add money"), ButtonKind::Filled, QStringLiteral("add"));
    connect(add, &QPushButton::clicked, this, [this] { runTopup(this); });
    layout->addWidget(add);
    auto* txns = iconButton(QStringLiteral("timeline"), t("Wallet history"));
    connect(txns, &QToolButton::clicked, this, [this] { history(); });
    layout->addWidget(txns);
    return panel;
}

QWidget* ConsultScreen::astrologerCard(const Json& a) {
    auto* panel = new HudPanel(hudPanel(0.25, 12));
    auto* layout = row(panel);
    layout->setContentsMargins(12, 12, 12, 12);
    const QString name = textAt(a, "name");
    const bool online = flagAt(a, "online");
    auto* avatar = new QLabel(name.isEmpty() ? QString() : name.left(name.at(0).isHighSurrogate() ? 2 : 1));
    avatar->setFixedSize(52, 52);
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setStyleSheet(QStringLiteral("background: rgba(251,191,36,0.18); border-radius: 26px; color: #FBBF24; "
                                         "font-size: 22px; font-weight: 700;%1")
                              .arg(online ? QStringLiteral(" border: 2px solid #2BF0A0;") : QString()));
    layout->addWidget(avatar, 0, Qt::AlignTop);
    auto* title = styledLabel(name, TextStyle::BodyLarge);
    title->setStyleSheet(QStringLiteral("font-weight: 800;"));
    QList<QWidget*> lines{title};
    if (const QString skills = textAt(a, "skills"); !skills.isEmpty())
        lines << wrapped(skills, TextStyle::BodySmall);
    QStringList info;
    if (const QString langs = textAt(a, "languages"); !langs.isEmpty()) info << langs;
    if (has(a, "experience")) info << textAt(a, "experience") + QLatin1Char(' ') + t("yrs");
    if (has(a, "rating"))
        info << QStringLiteral("★ ") + textAt(a, "rating") + QStringLiteral(" (") + textAt(a, "reviews") +
                    QLatin1Char(')');
    if (!info.isEmpty()) {
        auto* infoLine = wrapped(info.join(QStringLiteral(" · ")), TextStyle::BodySmall);
        setTextColor(infoLine, currentHudTheme().colors.muted);
        lines << infoLine;
    }
    auto* price = styledLabel(rupees(at(a, "rate")) + QLatin1Char('/') + t("min"), TextStyle::BodyMedium);
    price->setStyleSheet(QStringLiteral("font-weight: 800;"));
    setTextColor(price, kGold);
    auto* chat = hudButton(online ? t("Chat now") : t("Leave a message"), ButtonKind::Filled, QStringLiteral("chat"));
    const Json copy = a;
    connect(chat, &QPushButton::clicked, this, [this, copy] { start(copy); });
    auto* spacer = new QWidget;
    spacer->setFixedHeight(8);
    lines << spacer << wrapRow({price, chat}, 8, 6);
    layout->addWidget(column(lines, 2), 1);
    return panel;
}

QWidget* ConsultScreen::consultTile(const Json& c) {
    const bool active = textAt(c, "status") == QLatin1String("active");
    QString subtitle = textAt(c, "minutes") + QLatin1Char(' ') + t("min") + QStringLiteral(" · ") + rupees(at(c, "cost"));
    if (has(c, "rating")) subtitle += QStringLiteral(" · ★ ") + textAt(c, "rating");
    auto* more = new QToolButton;
    more->setAutoRaise(true);
    more->setIcon(hudIcon(QStringLiteral("chevron_right"), currentHudTheme().colors.onSurface));
    const int consultId = intAt(c, "id");
    connect(more, &QToolButton::clicked, this, [this, consultId] { open(consultId); });
    QWidget* tile = listRow(iconLabel(active ? QStringLiteral("chat") : QStringLiteral("check"),
                                      active ? kGreen : currentHudTheme().colors.onSurface, 22),
                            textAt(objAt(c, "astrologer"), "name"), subtitle, more);
    return tile;
}

QWidget* ConsultScreen::reportsSection() {
    QList<QWidget*> items;
    if (reports.empty()) items << wrapped(t("No paid reports are offered right now."), TextStyle::BodyMedium);
    for (const Json& offer : reports) {
        if (!offer.is_object()) continue;
        auto* price = hudButton(rupees(at(offer, "price")), ButtonKind::Outlined);
        const Json copy = offer;
        connect(price, &QPushButton::clicked, this, [this, copy] { buy(copy); });
        items << listRow(iconLabel(QStringLiteral("stars"), kGold, 24), textAt(offer, "title"),
                         textAt(offer, "description"), price, true);
    }
    if (!orders.empty()) {
        auto* gap = new QWidget;
        gap->setFixedHeight(8);
        items << gap << smallTitle(t("My reports"));
        for (const Json& o : orders) {
            if (!o.is_object()) continue;
            auto* download = iconButton(QStringLiteral("download"), t("Download PDF"));
            const QString pdf = textAt(o, "pdf");
            const QString file = QStringLiteral("report-") + textAt(o, "id") + QStringLiteral(".pdf");
            connect(download, &QToolButton::clicked, this, [this, pdf, file] { downloadReport(pdf, file); });
            items << listRow(iconLabel(QStringLiteral("pdf"), currentHudTheme().colors.onSurface, 22),
                             textAt(o, "title"),
                             fmtDob(textAt(o, "dob")) + QLatin1Char(' ') + textAt(o, "tob") + QStringLiteral(" · ") +
                                 textAt(o, "city"),
                             download);
        }
    }
    return new SectionCard(t("Detailed reports"), column(items, 4), QStringLiteral("pdf"));
}

QCoro::Task<> ConsultScreen::downloadReport(QString pdf, QString fileName) {
    co_await openPdf(ctx, ctx.api().abs(pdf), fileName);
}

QCoro::Task<bool> ConsultScreen::signIn() {
    QPointer<ConsultScreen> self(this);
    if (!ctx.nav) co_return false;
    const QVariant result = co_await ctx.nav->push(new LoginScreen(ctx));
    if (!self) co_return false;
    const bool ok = result.toBool();
    if (ok) co_await load();
    co_return ok;
}

QCoro::Task<> ConsultScreen::topup() {
    QPointer<ConsultScreen> self(this);
    auto* dialog = new QDialog(window());
    dialog->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    auto* field = new QLineEdit(QStringLiteral("200"));
    field->setObjectName(QStringLiteral("amountField"));
    field->setAccessibleName(t("Amount"));
    field->setPlaceholderText(t("Amount"));
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    QList<QWidget*> chips;
    for (int amount : {100, 200, 500, 1000}) {
        auto* chip = hudButton(QStringLiteral("₹%1").arg(amount), ButtonKind::Outlined);
        connect(chip, &QPushButton::clicked, field, [field, amount] { field->setText(QString::number(amount)); });
        chips << chip;
    }
    list->addWidget(wrapRow(chips, 6, 6));
    list->addSpacing(10);
    auto* amountRow = new QWidget;
    auto* amountLayout = row(amountRow, 4);
    amountLayout->addWidget(styledLabel(QStringLiteral("₹ "), TextStyle::BodyLarge));
    amountLayout->addWidget(field, 1);
    list->addWidget(amountRow);
    frameDialog(dialog, t("Add money"), content, t("Cancel"), t("Continue"));
    const int answer = co_await awaitDialog(dialog);
    const QString text = field->text().trimmed();
    dialog->deleteLater();
    if (!self || answer != QDialog::Accepted) co_return;
    co_await topupAmount(text);
}

QCoro::Task<> ConsultScreen::topupAmount(QString amountText) {
    QPointer<ConsultScreen> self(this);
    bool ok = false;
    const double amount = amountText.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(amount) || amount <= 0) co_return;
    if (amount > kMaxTopup) {
        showMessage(ctx, t("Enter an amount up to") + QLatin1Char(' ') + rupees(kMaxTopup) + QLatin1Char('.'));
        co_return;
    }
    std::optional<QString> failure;
    bool unauthorised = false;
    Json reply;
    try {
        reply = co_await ctx.svc().topup(amount);
    } catch (const ApiException& e) {
        failure = e.message;
        unauthorised = e.status == 401;
    } catch (...) {
        failure = QString::fromUtf8(kNoNetworkMessage);
    }
    if (unauthorised) co_await ctx.session().expired();
    if (failure) {
        showMessage(ctx, t(*failure));
        co_return;
    }
    if (!has(reply, "pay_url")) {
        ctx.session().setBalance(at(reply, "balance"));
        showMessage(ctx, t("Wallet credited") + QLatin1Char(' ') + rupees(at(reply, "credited")));
        co_return;
    }
    // A path is on the service; anything else is taken as the full address it claims to be.
    const QString given = textAt(reply, "pay_url");
    const QUrl payUrl(given.startsWith(QLatin1Char('/')) ? ctx.api().abs(given) : given);
    if (!openableInBrowser(payUrl)) {
        showMessage(ctx, t("The payment address is not a secure web address, so it was not opened."));
        co_return;
    }
    ctx.platform().openUrl(payUrl);
    showMessage(ctx, t("Complete the payment in the browser — your balance updates when you come back."), 8000);
    (void)self;
}

QCoro::Task<> ConsultScreen::history() {
    QPointer<ConsultScreen> self(this);
    Json reply;
    try {
        reply = co_await ctx.svc().wallet();
    } catch (...) {
        co_return;
    }
    if (!self) co_return;
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(16, 16, 16, 16);
    auto* header = new QWidget;
    auto* headerRow = row(header);
    headerRow->addWidget(styledLabel(t("Wallet history"), TextStyle::TitleLarge), 1);
    auto* close = iconButton(QStringLiteral("close"), t("Close"));
    connect(close, &QToolButton::clicked, content, [content] {
        if (auto* sheet = BottomSheet::of(content)) sheet->done();
    });
    headerRow->addWidget(close);
    list->addWidget(header);
    const Json txns = forLayout(listAt(reply, "txns")).value;
    if (txns.empty()) list->addWidget(styledLabel(t("Nothing yet."), TextStyle::BodyMedium));
    for (const Json& x : txns) {
        QString title = kindLabel(textAt(x, "kind"));
        if (has(x, "ref")) title += QStringLiteral(" · ") + textAt(x, "ref");
        const double amount = numAt(x, "amount");
        auto* money = styledLabel((amount >= 0 ? QStringLiteral("+") : QString()) + rupees(at(x, "amount")),
                                  TextStyle::BodyMedium);
        money->setStyleSheet(QStringLiteral("font-weight: 800;"));
        setTextColor(money, amount >= 0 ? kGreen : kAmber);
        list->addWidget(listRow(nullptr, title, fmtIst(textAt(x, "at")), money));
    }
    list->addStretch(1);
    co_await showBottomSheet(this, content);
}

QCoro::Task<> ConsultScreen::buy(Json offer) {
    QPointer<ConsultScreen> self(this);
    if (!ctx.session().signedIn()) {
        if (!co_await signIn()) co_return;
    }
    if (!self) co_return;
    std::optional<Person> chosen;
    if (!ctx.people().list().isEmpty()) chosen = ctx.people().list().first();
    auto* dialog = new QDialog(window());
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(wrapped(t("Price") + QStringLiteral(": ") + rupees(at(offer, "price")) + QStringLiteral(" · ") +
                                t("Your balance") + QStringLiteral(": ") + rupees(ctx.session().balance()),
                            TextStyle::BodyMedium));
    list->addSpacing(12);
    list->addWidget(smallTitle(t("For whom?")));
    auto* group = new QButtonGroup(dialog);
    auto* rows = new QVBoxLayout;
    list->addLayout(rows);
    frameDialog(dialog, textAt(offer, "title"), content, t("Cancel"),
                t("Buy") + QLatin1Char(' ') + rupees(at(offer, "price")));
    QPushButton* confirm = nullptr;
    for (auto* b : dialog->findChildren<QPushButton*>())
        if (b->text().startsWith(t("Buy"))) confirm = b;
    auto addPerson = [&](const Person& p) {
        auto* radio = new QRadioButton((p.name.isEmpty() ? t("Unnamed") : p.name) + QStringLiteral("  —  ") +
                                       fmtDob(p.dob) + QStringLiteral(" · ") + p.place.label);
        radio->setProperty("personId", p.id);
        group->addButton(radio);
        rows->addWidget(radio);
        if (chosen && chosen->id == p.id) radio->setChecked(true);
    };
    for (const Person& p : ctx.people().list())
        addPerson(p);
    if (confirm) confirm->setEnabled(chosen.has_value());
    connect(group, &QButtonGroup::buttonClicked, dialog, [confirm](QAbstractButton*) {
        if (confirm) confirm->setEnabled(true);
    });
    auto* fresh = hudButton(t("New details"), ButtonKind::Text, QStringLiteral("add"));
    list->addWidget(fresh, 0, Qt::AlignLeft);
    // The form is a page of its own: the dialog steps aside while it is open.
    connect(fresh, &QPushButton::clicked, dialog, [dialog] { dialog->done(2); });
    int answer = co_await awaitDialog(dialog);
    QString pickedId;
    if (auto* picked = group->checkedButton()) pickedId = picked->property("personId").toString();
    dialog->deleteLater();
    if (!self) co_return;
    if (answer == 2) {
        auto person = co_await editPerson(ctx);
        if (!self || !person) co_return;
        co_await ctx.people().put(*person);
        if (!self) co_return;
        pickedId = person->id;
        answer = QDialog::Accepted;
    }
    if (answer != QDialog::Accepted) co_return;
    const auto person = ctx.people().byId(pickedId);
    if (!person) co_return;
    std::optional<ApiException> failure;
    bool offline = false;
    Json reply;
    try {
        reply = co_await ctx.svc().buyReport(intAt(offer, "id"), *person);
    } catch (const ApiException& e) {
        failure = e;
    } catch (...) {
        offline = true;
    }
    if (offline) {
        showMessage(ctx, t(kNoNetworkMessage));
        co_return;
    }
    if (failure) {
        if (failure->status == 402 && ctx.messages) {
            ctx.messages->showWithAction(t(failure->message), t("Add money"), [self] { runTopup(self); });
        } else {
            showMessage(ctx, t(failure->message));
        }
        co_return;
    }
    ctx.session().setBalance(at(reply, "balance"));
    showMessage(ctx, t("Report ready — download it under My reports."));
    if (self) co_await load();
}

QCoro::Task<> ConsultScreen::open(int consultId) {
    QPointer<ConsultScreen> self(this);
    if (auto* bar = dynamic_cast<MessageBar*>(ctx.messages)) bar->dismiss();
    if (!ctx.nav) co_return;
    co_await ctx.nav->push(new ChatScreen(ctx, consultId));
    if (self) runLoad(self);
}

QCoro::Task<> ConsultScreen::start(Json astrologer) {
    QPointer<ConsultScreen> self(this);
    if (!ctx.session().signedIn()) {
        if (!co_await signIn()) co_return;
    }
    if (!self) co_return;
    const double rate = numAt(astrologer, "rate", 0);
    const double balance = ctx.session().balance();
    const QString minutes = rate > 0 ? QString::number(static_cast<qint64>(balance / rate)) : QStringLiteral("∞");
    auto* dialog = new QDialog(window());
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 0, 0, 0);
    list->addWidget(wrapped(t("Charged per minute from your wallet") + QStringLiteral(": ") + rupees(rate) +
                                QLatin1Char('/') + t("min") + QLatin1Char('\n') + t("Your balance") +
                                QStringLiteral(": ") + rupees(balance) + QStringLiteral(" (") + minutes +
                                QLatin1Char(' ') + t("min") + QStringLiteral(")\n\n") +
                                t("The chat ends by itself when the balance runs out. End it any time with \"End\"."),
                            TextStyle::BodyMedium));
    list->addSpacing(14);
    list->addWidget(smallTitle(t("Share birth details with the astrologer")));
    auto* share = new QComboBox;
    share->setObjectName(QStringLiteral("shareBirthDetails"));
    for (const Person& p : ctx.people().list())
        share->addItem((p.name.isEmpty() ? t("Me") : p.name) + QStringLiteral(" · ") + fmtDob(p.dob), p.id);
    share->addItem(t("Don't share"), QString());
    share->setCurrentIndex(0);
    list->addWidget(share);
    frameDialog(dialog, textAt(astrologer, "name"), content, t("Cancel"), t("Start consultation"));
    const int answer = co_await awaitDialog(dialog);
    const QString personId = share->currentData().toString();
    dialog->deleteLater();
    if (!self || answer != QDialog::Accepted) co_return;
    const std::optional<Person> seeker = personId.isEmpty() ? std::nullopt : ctx.people().byId(personId);
    std::optional<ApiException> failure;
    bool offline = false;
    int consultId = 0;
    try {
        Json reply = co_await ctx.svc().startConsult(intAt(astrologer, "id"), seeker);
        consultId = intAt(objAt(reply, "consult"), "id");
    } catch (const ApiException& e) {
        failure = e;
    } catch (...) {
        offline = true;
    }
    if (offline) {
        showMessage(ctx, t(kNoNetworkMessage));
        co_return;
    }
    if (failure) {
        if (failure->status == 402 && ctx.messages) {
            ctx.messages->showWithAction(t(failure->message), t("Add money"), [self] { runTopup(self); });
            co_return;
        }
        if (failure->status == 401) co_await ctx.session().expired();
        showMessage(ctx, t(failure->message));
        co_return;
    }
    if (self) co_await open(consultId);
}
