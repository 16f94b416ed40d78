#include "home_shell.h"

#include "screens/login_screen.h"
#include "link/pages/kova_apps_page.h"

#include "i18n/i18n.h"
#include "nav_icons.h"
#include "ui/common.h"
#include "ui/hud.h"

#include <QAction>
#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <cmath>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

const QColor kGold(0xFB, 0xBF, 0x24);
const QColor kMuted(0x93, 0xA0, 0xBE);
const QColor kBars(0x09, 0x0D, 0x18);

const NavIcon kTabIcons[HomeShell::kTabCount] = {NavIcon::Sun,   NavIcon::Grid,  NavIcon::Heart,
                                                 NavIcon::Stars, NavIcon::Globe, NavIcon::SpeakingHead};

QString stripStyle(Qt::Orientation o) {
    // Selected: primary icon and label on a primary indicator; others muted.
    const bool rail = o == Qt::Vertical;
    return QStringLiteral("NavStrip { background: #090D18; }"
                          "QToolButton { color: #93A0BE; background: transparent; border: none;"
                          " border-radius: 14px; padding: %1; font-size: %2pt; }"
                          "QToolButton:checked { color: #FBBF24; font-weight: 800; background: %3; }"
                          "QToolButton:hover:!checked { background: rgba(251,191,36,0.06); }")
        .arg(rail ? QStringLiteral("8px 4px") : QStringLiteral("4px 2px"))
        .arg(rail ? QStringLiteral("8.5") : QStringLiteral("8"))
        .arg(rail ? QStringLiteral("rgba(251,191,36,0.18)") : QStringLiteral("rgba(251,191,36,0.20)"));
}

} // namespace

NavStrip::NavStrip(Qt::Orientation orientation, QWidget* parent)
    : QWidget(parent), orientation(orientation), group(new QButtonGroup(this)) {
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(orientation == Qt::Vertical ? QStringLiteral("navRail") : QStringLiteral("navBar"));
    setStyleSheet(stripStyle(orientation));
    QBoxLayout* layout = orientation == Qt::Vertical ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                                     : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    layout->setContentsMargins(orientation == Qt::Vertical ? QMargins(8, 12, 8, 12) : QMargins(4, 6, 4, 6));
    layout->setSpacing(orientation == Qt::Vertical ? 6 : 2);
    for (int i = 0; i < HomeShell::kTabCount; ++i) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setIconSize(QSize(24, 24));
        b->setCursor(Qt::PointingHandCursor);
        b->setSizePolicy(orientation == Qt::Vertical ? QSizePolicy::Preferred : QSizePolicy::Expanding,
                         QSizePolicy::Preferred);
        if (orientation == Qt::Vertical) b->setMinimumWidth(76);
        group->addButton(b, i);
        buttons << b;
        layout->addWidget(b);
    }
    if (orientation == Qt::Vertical) layout->addStretch(1);
    connect(group, &QButtonGroup::idClicked, this, &NavStrip::chosen);
    retranslate();
}

QToolButton* NavStrip::button(int index) const {
    return buttons.value(index);
}

bool NavStrip::labelShown(int index) const {
    auto* b = buttons.value(index);
    return b && !b->text().isEmpty();
}

void NavStrip::setSelected(int index) {
    selected = index;
    refresh();
}

void NavStrip::setAllLabels(bool all) {
    if (allLabels == all) return;
    allLabels = all;
    refresh();
}

void NavStrip::retranslate() {
    refresh();
}

void NavStrip::refresh() {
    for (int i = 0; i < buttons.size(); ++i) {
        QToolButton* b = buttons[i];
        const bool on = i == selected;
        b->setChecked(on);
        const QString label = t(HomeShell::tabLabel(i));
        b->setText(allLabels || on ? label : QString());
        b->setAccessibleName(label);
        b->setToolTip(allLabels || on ? QString() : label);
        b->setIcon(navIcon(kTabIcons[i], on ? kGold : kMuted));
    }
}

const char* HomeShell::tabLabel(int index) {
    static const char* const labels[kTabCount] = {textKey("Panchang"),  textKey("Kundli"),
                                                  textKey("Matching"),  textKey("Horoscope"),
                                                  textKey("World sky"), textKey("Consult")};
    return index >= 0 && index < kTabCount ? labels[index] : "";
}

HomeShell::HomeShell(AppContext& ctx, std::function<QWidget*(int)> makeScreen, QWidget* parent)
    : QWidget(parent), ctx(ctx), makeScreen(std::move(makeScreen)), built(kTabCount, false) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    toolbar = new QWidget(this);
    toolbar->setObjectName(QStringLiteral("toolbar"));
    toolbar->setAttribute(Qt::WA_StyledBackground);
    toolbar->setFixedHeight(56);
    toolbar->setStyleSheet(QStringLiteral(
        "#toolbar { background: #090D18; border-bottom: 1px solid rgba(251,191,36,0.35); }"
        "#toolbar QLabel#title { color: #E7ECFA; font-size: 14pt; font-weight: 800; letter-spacing: 1.2px; }"
        "#toolbar QToolButton { color: #E7ECFA; background: transparent; border: none; border-radius: 10px;"
        " padding: 6px 8px; font-size: 12pt; font-weight: 600; }"
        "#toolbar QToolButton:hover { background: rgba(251,191,36,0.10); }"
        "#toolbar QToolButton::menu-indicator { image: none; width: 0; }"));
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(16, 0, 8, 0);
    bar->setSpacing(0);
    auto* moon = new QLabel(toolbar);
    moon->setPixmap(navIconPixmap(NavIcon::Moon, kGold, 22, devicePixelRatioF()));
    bar->addWidget(moon);
    bar->addSpacing(8);
    title = new ElidedLabel(QString(), toolbar);
    title->setObjectName(QStringLiteral("title"));
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumWidth(40);
    bar->addWidget(title, 1);

    suiteButton = new KovaAppsButton(ctx, toolbar);
    bar->addWidget(suiteButton);

    langButton = new QToolButton(toolbar);
    langButton->setObjectName(QStringLiteral("languageButton"));
    langButton->setPopupMode(QToolButton::InstantPopup);
    langButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    langButton->setIconSize(QSize(20, 20));
    langButton->setIcon(navIcon(NavIcon::Translate, QColor(0xE7, 0xEC, 0xFA), 20));
    langMenu = new QMenu(langButton);
    langButton->setMenu(langMenu);
    bar->addWidget(langButton);

    acctButton = new QToolButton(toolbar);
    acctButton->setObjectName(QStringLiteral("accountButton"));
    acctButton->setPopupMode(QToolButton::InstantPopup);
    acctButton->setIconSize(QSize(22, 22));
    acctMenu = new QMenu(acctButton);
    acctButton->setMenu(acctMenu);
    bar->addWidget(acctButton);
    outer->addWidget(toolbar);

    const QString menuStyle =
        QStringLiteral("QMenu { background: #0E1424; color: #E7ECFA; border: 1px solid #26324D; "
                       "border-radius: 12px; padding: 6px; }"
                       "QMenu::item { min-height: 48px; padding: 0 18px 0 10px; border-radius: 8px; }"
                       "QMenu::item:selected { background: rgba(251,191,36,0.12); }"
                       "QMenu::item:disabled { color: #93A0BE; }"
                       "QMenu::icon { padding-left: 10px; }");
    langMenu->setStyleSheet(menuStyle);
    acctMenu->setStyleSheet(menuStyle);

    auto* body = new QWidget(this);
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    railStrip = new NavStrip(Qt::Vertical, body);
    row->addWidget(railStrip);
    divider = new QFrame(body);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: #26324D;"));
    row->addWidget(divider);
    content = new QStackedWidget;
    content->setObjectName(QStringLiteral("tabContent"));
    for (int i = 0; i < kTabCount; ++i)
        content->addWidget(new QWidget);
    row->addWidget(new HudBackground(content, body), 1);
    outer->addWidget(body, 1);
    barStrip = new NavStrip(Qt::Horizontal, this);
    outer->addWidget(barStrip);

    connect(railStrip, &NavStrip::chosen, this, [&ctx](int i) { ctx.tab.set(i); });
    connect(barStrip, &NavStrip::chosen, this, [&ctx](int i) { ctx.tab.set(i); });
    connect(&ctx.tab, &ObservableBase::changed, this, [this] { showTab(this->ctx.tab.get()); });

    showTab(ctx.tab.get());
    applyWidth(width());
    render();
    connect(&ctx.session(), &Session::changed, this, &HomeShell::buildAccountMenu);
    // Should no frame ever be painted (a hidden window), the tabs still get built.
    QTimer::singleShot(1000, this, &HomeShell::buildRemainingScreens);
}

bool HomeShell::event(QEvent* event) {
    if (event->type() == QEvent::Paint && !firstFramePainted) {
        firstFramePainted = true;
        QTimer::singleShot(0, this, &HomeShell::buildRemainingScreens);
    }
    return QWidget::event(event);
}

void HomeShell::ensureScreen(int index) {
    if (index < 0 || index >= kTabCount || built[index]) return;
    built[index] = true;
    QWidget* stub = content->widget(index);
    const bool shown = content->currentIndex() == index;
    content->insertWidget(index, makeScreen(index));
    content->removeWidget(stub);
    stub->deleteLater();
    if (shown) content->setCurrentIndex(index);
}

void HomeShell::buildRemainingScreens() {
    // One tab per turn of the event loop, so the shown tab's reading, arriving
    // meanwhile, is laid out without waiting for all the others.
    for (int i = 0; i < kTabCount; ++i) {
        if (built[i]) continue;
        ensureScreen(i);
        QTimer::singleShot(0, this, &HomeShell::buildRemainingScreens);
        return;
    }
}

QWidget* HomeShell::screen(int index) {
    ensureScreen(index);
    return content->widget(index);
}

void HomeShell::showTab(int index) {
    ensureScreen(index);
    content->setCurrentIndex(index);
    railStrip->setSelected(index);
    barStrip->setSelected(index);
    updateTitle();
}

void HomeShell::applyWidth(int width) {
    wide = width >= kWideFrom;
    railStrip->setVisible(wide);
    divider->setVisible(wide);
    barStrip->setVisible(!wide);
    barStrip->setAllLabels(width >= kAllLabelsFrom);
    updateTitle();
}

void HomeShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    applyWidth(event->size().width());
}

QString HomeShell::titleText() const {
    if (!wide) return t("Astro");
    return t("Astro") + QStringLiteral(" · ") + t(tabLabel(ctx.tab.get()));
}

void HomeShell::updateTitle() {
    const QString full = titleText();
    title->setFullText(full);
    title->setToolTip(full);
    title->setAccessibleName(full);
}

void HomeShell::buildLanguageMenu() {
    langMenu->clear();
    const QString current = appLang().get();
    const QIcon check = navIcon(NavIcon::Check, kGold, 16);
    QPixmap blankPm(32, 32);
    blankPm.fill(Qt::transparent);
    const QIcon blank(blankPm);
    for (const Language& lang : languages()) {
        const QString code = QString::fromLatin1(lang.code);
        QAction* a = langMenu->addAction(code == current ? check : blank, QString::fromUtf8(lang.nativeName));
        a->setData(code);
        connect(a, &QAction::triggered, this, [code] { setLang(code); });
    }
    langButton->setText(shortLabel(current));
    langButton->setToolTip(t("Language"));
}

namespace {
QCoro::Task<> openSignIn(Navigator* nav, QWidget* page) {
    co_await nav->push(page);
}
QCoro::Task<> signOut(Session* session) {
    co_await session->logout();
}
} // namespace

void HomeShell::buildAccountMenu() {
    acctMenu->clear();
    acctButton->setToolTip(t("Account"));
    Session& session = ctx.session();
    const QColor face(0xE7, 0xEC, 0xFA);
    if (!session.signedIn()) {
        acctButton->setIcon(navIcon(NavIcon::SignIn, face, 22));
        QAction* in = acctMenu->addAction(t("Sign in"));
        in->setData(QStringLiteral("in"));
        connect(in, &QAction::triggered, this, [this] {
            if (onSignIn) {
                onSignIn();
            } else if (this->ctx.nav) {
                openSignIn(this->ctx.nav, new LoginScreen(this->ctx));
            }
        });
        return;
    }
    acctButton->setIcon(navIcon(NavIcon::AccountCircle, face, 22));
    // Whole rupees, halves away from zero (std::round), as the wallet shows them.
    const double whole = std::round(session.balance());
    QAction* who = acctMenu->addAction(session.name().value_or(QString()) + QStringLiteral(" · ₹") +
                                       QString::number(whole == 0 ? 0.0 : whole, 'f', 0));
    who->setEnabled(false);
    QAction* out = acctMenu->addAction(t("Sign out"));
    out->setData(QStringLiteral("out"));
    connect(out, &QAction::triggered, this, [this] { signOut(&this->ctx.session()); });
}

void HomeShell::render() {
    railStrip->retranslate();
    barStrip->retranslate();
    suiteButton->retranslate();
    buildLanguageMenu();
    buildAccountMenu();
    updateTitle();
}
