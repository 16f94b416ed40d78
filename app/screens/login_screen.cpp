#include "screens/login_screen.h"

#include "core/app_context.h"
#include "i18n/i18n.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/hud.h"
#include "ui/icons.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Centres its content at most `cap` wide with 16 around.
class CentredColumn : public QWidget {
public:
    CentredColumn(QWidget* child, int cap) : cap(cap) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->addWidget(child);
        layout->addStretch(1);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        const int side = qMax(16, (width() - cap) / 2);
        if (layout()->contentsMargins().left() != side) layout()->setContentsMargins(side, 16, side, 16);
        QWidget::resizeEvent(event);
    }

private:
    int cap;
};

QLineEdit* input(const QString& placeholder, const QString& icon, bool secret = false) {
    auto* edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setAccessibleName(placeholder);
    if (!icon.isEmpty())
        edit->addAction(hudIcon(icon, currentHudTheme().colors.muted), QLineEdit::LeadingPosition);
    if (secret) edit->setEchoMode(QLineEdit::Password);
    edit->setMinimumHeight(44);
    return edit;
}

// "ravi kumar" → "Ravi Kumar" as it is typed.
void capitaliseWords(QLineEdit* edit) {
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString out = text;
        for (int i = 0; i < out.size(); ++i)
            if ((i == 0 || out[i - 1].isSpace()) && out[i].isLower()) out[i] = out[i].toUpper();
        if (out != text) {
            const int pos = edit->cursorPosition();
            edit->setText(out);
            edit->setCursorPosition(pos);
        }
    });
}

} // namespace

LoginScreen::LoginScreen(AppContext& context, QWidget* parent)
    : PageScaffold(context, t("Astro account"), nullptr, parent), ctx(context) {
    auto* panel = new HudPanel(hudPanel());
    auto* list = new QVBoxLayout(panel);
    list->setContentsMargins(20, 20, 20, 20);
    list->setSpacing(0);

    auto* tabs = new QWidget;
    auto* tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(0, 0, 0, 0);
    tabRow->setSpacing(0);
    auto* group = new QButtonGroup(this);
    signInTab = hudButton(t("Sign in"), ButtonKind::Outlined);
    createTab = hudButton(t("Create account"), ButtonKind::Outlined);
    for (auto* b : {signInTab, createTab}) {
        b->setCheckable(true);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        group->addButton(b);
        tabRow->addWidget(b);
    }
    signInTab->setChecked(true);
    connect(signInTab, &QPushButton::clicked, this, [this] { setMode(Mode::SignIn); });
    connect(createTab, &QPushButton::clicked, this, [this] { setMode(Mode::Create); });
    list->addWidget(tabs);

    list->addSpacing(16);
    auto* note = styledLabel(t("For consultations with astrologers, your wallet and paid reports. Panchang, "
                               "Kundli and all readings work without an account."),
                             TextStyle::BodySmall);
    note->setWordWrap(true);
    setTextColor(note, currentHudTheme().colors.muted);
    list->addWidget(note);
    list->addSpacing(16);

    nameInput = input(t("Name"), QStringLiteral("person"));
    capitaliseWords(nameInput);
    mobileInput = input(t("Mobile"), QStringLiteral("person"));
    mobileInput->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    emailInput = input(t("Email (optional)"), QStringLiteral("globe"));
    emailInput->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    createRows = column({nameInput, mobileInput, emailInput}, 10);
    list->addWidget(createRows);

    emailOrMobileInput = input(t("Email or mobile"), QStringLiteral("person"));
    emailOrMobileInput->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    signInRows = column({emailOrMobileInput});
    list->addWidget(signInRows);

    list->addSpacing(10);
    passwordInput = input(t("Password"), QStringLiteral("shield"), true);
    list->addWidget(passwordInput);
    confirmInput = input(t("Confirm password"), QStringLiteral("shield"), true);
    auto* confirmRow = column({confirmInput});
    confirmRow->setContentsMargins(0, 10, 0, 0);
    list->addWidget(confirmRow);
    connect(passwordInput, &QLineEdit::returnPressed, this, [this] {
        if (current == Mode::SignIn) submit();
    });
    connect(confirmInput, &QLineEdit::returnPressed, this, [this] { submit(); });

    errorLabel = styledLabel({}, TextStyle::BodyMedium);
    errorLabel->setWordWrap(true);
    errorLabel->setObjectName(QStringLiteral("loginError"));
    setTextColor(errorLabel, currentHudTheme().colors.error);
    errorLabel->setContentsMargins(0, 12, 0, 0);
    list->addWidget(errorLabel);

    list->addSpacing(16);
    submitButton = hudButton({}, ButtonKind::Filled);
    submitButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    submitButton->setMinimumHeight(44);
    connect(submitButton, &QPushButton::clicked, this, [this] { submit(); });
    auto* busyRow = new QHBoxLayout(submitButton);
    busyRow->setContentsMargins(0, 0, 0, 0);
    spinner = new Spinner;
    spinner->setFixedSize(18, 18);
    busyRow->addWidget(spinner, 0, Qt::AlignCenter);
    list->addWidget(submitButton);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSeeThroughWidget(scroll, new CentredColumn(panel, 460));
    setBody(scroll);
    render();
}

void LoginScreen::setMode(Mode mode) {
    current = mode;
    errorText.reset();
    render();
}

void LoginScreen::render() {
    const bool create = current == Mode::Create;
    signInTab->setChecked(!create);
    createTab->setChecked(create);
    createRows->setVisible(create);
    confirmInput->parentWidget()->setVisible(create);
    signInRows->setVisible(!create);
    errorLabel->setVisible(errorText.has_value());
    errorLabel->setText(errorText ? t(*errorText) : QString());
    submitButton->setEnabled(!working);
    submitButton->setText(working ? QString() : create ? t("Create account") : t("Sign in"));
    spinner->setVisible(working);
}

std::optional<QString> LoginScreen::check() const {
    if (current == Mode::Create) {
        if (nameInput->text().trimmed().isEmpty()) return textKey("Name is required.");
        if (emailInput->text().trimmed().isEmpty() && mobileInput->text().trimmed().isEmpty())
            return textKey("Provide at least an email or phone number.");
        if (passwordInput->text().size() < 6) return textKey("Password must be at least 6 characters.");
        if (confirmInput->text() != passwordInput->text()) return textKey("Passwords do not match.");
        return std::nullopt;
    }
    if (emailOrMobileInput->text().trimmed().isEmpty() || passwordInput->text().isEmpty())
        return textKey("Enter your email or phone and password.");
    return std::nullopt;
}

QCoro::Task<> LoginScreen::submit() {
    if (working) co_return;
    if (auto failure = check()) {
        errorText = failure;
        render();
        co_return;
    }
    working = true;
    errorText.reset();
    render();
    QPointer<LoginScreen> self(this);
    std::optional<QString> outcome;
    if (current == Mode::Create) {
        Json fields = Json::object();
        fields["name"] = toStd(nameInput->text().trimmed());
        fields["email"] = toStd(emailInput->text().trimmed());
        fields["phone"] = toStd(mobileInput->text().trimmed());
        fields["password"] = toStd(passwordInput->text());
        outcome = co_await ctx.session().registerAccount(std::move(fields));
    } else {
        outcome = co_await ctx.session().login(emailOrMobileInput->text(), passwordInput->text());
    }
    if (!self) co_return;
    if (!outcome) {
        closePage(true);
        co_return;
    }
    working = false;
    errorText = outcome;
    render();
}
