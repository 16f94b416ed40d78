#include "theme.h"

#include <QApplication>
#include <QtMath>

namespace {

HudTheme& current() {
    static HudTheme theme = buildHudTheme(Brightness::Dark);
    return theme;
}

HudColors darkColors() {
    HudColors c;
    c.primary = QColor(palette::gold);
    c.onPrimary = QColor(0xFF04070D);
    c.secondary = QColor(palette::violet);
    c.surface = QColor(0xFF0E1424);
    c.onSurface = QColor(0xFFE7ECFA);
    c.muted = QColor(0xFF93A0BE);
    c.surfaceHighest = QColor(0xFF172036);
    c.outline = QColor(0xFF26324D);
    c.background = QColor(0xFF070A12);
    c.bars = QColor(0xFF090D18);
    c.drawer = QColor(0xFF0A0F1C);
    c.inputFill = QColor(0xFF111A2E);
    c.chip = QColor(0xFF111A2E);
    c.messageBg = QColor(0xFF111A2E);
    c.messageText = QColor(0xFFE7ECFA);
    // Tonal roles of a scheme seeded with the gold, dark side.
    c.error = QColor(0xFFFFB4AB);
    c.errorContainer = QColor(0xFF93000A);
    c.primaryContainer = QColor(0xFF5B4300);
    c.onPrimaryContainer = QColor(0xFFFFDF9E);
    return c;
}

HudColors lightColors() {
    HudColors c;
    c.primary = darken(QColor(palette::gold), 0.45);
    c.onPrimary = QColor(0xFFFFFFFF);
    c.secondary = QColor(palette::violet);
    c.surface = QColor(0xFFFFFFFF);
    c.onSurface = QColor(0xFF0B1020);
    c.muted = QColor(0xFF55607A);
    c.surfaceHighest = QColor(0xFFE9EDF7);
    c.outline = QColor(0xFFD5DBEA);
    c.background = QColor(0xFFF3F5FB);
    c.bars = QColor(0xFFFFFFFF);
    c.drawer = QColor(0xFFFFFFFF);
    c.inputFill = QColor(0xFFF6F8FD);
    c.chip = QColor(0xFFF1F4FB);
    c.messageBg = QColor(0xFF1A2236);
    c.messageText = QColor(0xFFE7ECFA);
    c.error = QColor(0xFFBA1A1A);
    c.errorContainer = QColor(0xFFFFDAD6);
    c.primaryContainer = QColor(0xFFFFDF9E);
    c.onPrimaryContainer = QColor(0xFF261A00);
    return c;
}

QPalette buildPalette(const HudColors& c) {
    QPalette p;
    p.setColor(QPalette::Window, c.background);
    p.setColor(QPalette::WindowText, c.onSurface);
    p.setColor(QPalette::Base, c.inputFill);
    p.setColor(QPalette::AlternateBase, c.surfaceHighest);
    p.setColor(QPalette::Text, c.onSurface);
    p.setColor(QPalette::Button, c.surface);
    p.setColor(QPalette::ButtonText, c.onSurface);
    p.setColor(QPalette::BrightText, c.onSurface);
    p.setColor(QPalette::Highlight, c.primary);
    p.setColor(QPalette::HighlightedText, c.onPrimary);
    p.setColor(QPalette::ToolTipBase, c.surfaceHighest);
    p.setColor(QPalette::ToolTipText, c.onSurface);
    p.setColor(QPalette::PlaceholderText, c.muted);
    p.setColor(QPalette::Link, c.primary);
    p.setColor(QPalette::LinkVisited, c.secondary);
    p.setColor(QPalette::Light, c.surfaceHighest);
    p.setColor(QPalette::Midlight, c.surfaceHighest);
    p.setColor(QPalette::Mid, c.outline);
    p.setColor(QPalette::Dark, c.outline);
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, withOpacity(c.muted, 0.6));
    return p;
}

QString buildStyleSheet(const HudColors& c, bool dark) {
    // %-placeholders are filled from this table so the sheet reads like CSS.
    QString s = QStringLiteral(R"(
QToolTip { background: $surfaceHighest; color: $onSurface; border: 1px solid $outline; border-radius: 6px; padding: 4px 8px; }

/* toolbar */
QToolBar, QFrame#hudToolbar { background: $bars; border: none; border-bottom: 1px solid $primary35; }
QLabel#hudToolbarTitle { color: $onSurface; }
QToolButton { background: transparent; border: none; border-radius: 10px; padding: 6px; color: $onSurface; }
QToolButton:hover { background: $onSurface08; }
QToolButton:pressed { background: $onSurface12; }
QToolButton::menu-indicator { image: none; width: 0; }

/* navigation rail and bar */
QFrame#navRail { background: $bars; border: none; }
QFrame#navBar { background: $bars; border: none; }

/* side drawer */
QFrame#drawer { background: $drawer; }

/* list rows */
QListView, QListWidget, QTreeView, QTableView { background: transparent; border: none; outline: none; }
QListView::item, QListWidget::item { padding: 8px; border-radius: 10px; color: $onSurface; }
QListView::item:hover, QListWidget::item:hover { background: $onSurface06; }
QListView::item:selected, QListWidget::item:selected { background: $primary10; color: $primary; }
QHeaderView::section { background: transparent; color: $muted; border: none; border-bottom: 1px solid $outline; padding: 6px; font-weight: 700; }

/* text inputs */
QLineEdit, QTextEdit, QPlainTextEdit, QSpinBox, QDoubleSpinBox, QDateEdit, QTimeEdit, QComboBox {
  background: $inputFill; color: $onSurface; border: 1px solid $outline; border-radius: 12px;
  padding: 8px 12px; selection-background-color: $primary; selection-color: $onPrimary; }
QLineEdit:focus, QTextEdit:focus, QPlainTextEdit:focus, QSpinBox:focus, QDoubleSpinBox:focus,
QDateEdit:focus, QTimeEdit:focus, QComboBox:focus { border: 2px solid $primary; padding: 7px 11px; }
QLineEdit:disabled, QComboBox:disabled { color: $muted; }
QLabel#fieldLabel { color: $muted; font-size: 9pt; }
QComboBox::drop-down, QDateEdit::drop-down { subcontrol-origin: padding; subcontrol-position: center right; width: 28px; border: none; }
QComboBox QAbstractItemView { background: $surface; border: 1px solid $outline; border-radius: 12px;
  selection-background-color: $primary10; selection-color: $primary; padding: 4px; outline: none; }
QSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::up-button, QDoubleSpinBox::down-button,
QTimeEdit::up-button, QTimeEdit::down-button { width: 0; border: none; }

/* buttons: filled (default), outlined, text, floating action */
QPushButton { background: $primary; color: $onPrimary; border: none; border-radius: 12px; padding: 9px 18px; font-weight: 700; }
QPushButton:hover { background: $primaryHover; }
QPushButton:pressed { background: $primaryPressed; }
QPushButton:disabled { background: $onSurface12; color: $muted; }
QPushButton[kind="outlined"] { background: transparent; color: $primary; border: 1px solid $primary60; }
QPushButton[kind="outlined"]:hover { background: $primary08; }
QPushButton[kind="outlined"]:disabled { color: $muted; border-color: $outline; }
QPushButton[kind="text"] { background: transparent; color: $primary; border: none; padding: 8px 12px; }
QPushButton[kind="text"]:hover { background: $primary08; }
QPushButton[kind="fab"] { background: $primary; color: $onPrimary; border-radius: 16px; padding: 14px; }

/* chips and segmented buttons */
QPushButton[kind="chip"] { background: $chip; color: $onSurface; border: 1px solid $outline; border-radius: 20px; padding: 5px 12px; font-weight: 500; }
QPushButton[kind="chip"]:checked { background: $primary18; color: $primary; border-color: $primary60; }
QPushButton[kind="segment"] { background: transparent; color: $muted; border: 1px solid $primary50; border-radius: 0; padding: 7px 14px; font-weight: 600; }
QPushButton[kind="segment"]:checked { background: $primary18; color: $primary; }
QPushButton[kind="segment"][position="first"] { border-top-left-radius: 18px; border-bottom-left-radius: 18px; }
QPushButton[kind="segment"][position="last"] { border-top-right-radius: 18px; border-bottom-right-radius: 18px; }
QPushButton[kind="segment"][position="only"] { border-radius: 18px; }

/* dividers */
QFrame#hudDivider { background: $outline; border: none; min-height: 1px; max-height: 1px; }

/* dialogs, bottom sheet, message bar, menus */
QDialog { background: $surface; border: 1px solid $primary35; }
QFrame#bottomSheet { background: $surface; border: 1px solid $primary35; border-bottom: none;
  border-top-left-radius: 22px; border-top-right-radius: 22px; }
QFrame#messageBar { background: $messageBg; border: 1px solid $primary50; border-radius: 12px; }
QMenu { background: $surface; border: 1px solid $outline; border-radius: 12px; padding: 6px 0; }
QMenu::item { padding: 12px 20px; color: $onSurface; }
QMenu::item:selected { background: $primary10; color: $primary; }
QMenu::item:disabled { color: $muted; }
QMenu::separator { height: 1px; background: $outline; margin: 4px 0; }

/* progress and switch */
QProgressBar { background: $surfaceHighest; border: none; border-radius: 4px; max-height: 8px; text-align: center; }
QProgressBar::chunk { background: $primary; border-radius: 4px; }
QCheckBox { spacing: 8px; }
QCheckBox::indicator { width: 18px; height: 18px; border: 1px solid $outline; border-radius: 5px; background: $inputFill; }
QCheckBox::indicator:checked { background: $primary; border-color: $primary; }

/* scrolling */
QScrollArea { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: $outline; border-radius: 3px; min-height: 30px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle:horizontal { background: $outline; border-radius: 3px; min-width: 30px; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }

/* date picker */
QCalendarWidget QAbstractItemView { background: $surface; color: $onSurface; alternate-background-color: $surfaceHighest;
  selection-background-color: $primary; selection-color: $onPrimary; }
QCalendarWidget QToolButton { color: $onSurface; }
QCalendarWidget #qt_calendar_navigationbar { background: $surfaceHighest; }
)");
    const QList<QPair<QString, QColor>> table{
        {QStringLiteral("$onSurface12"), withOpacity(c.onSurface, 0.12)},
        {QStringLiteral("$onSurface08"), withOpacity(c.onSurface, 0.08)},
        {QStringLiteral("$onSurface06"), withOpacity(c.onSurface, 0.06)},
        {QStringLiteral("$onSurface"), c.onSurface},
        {QStringLiteral("$onPrimary"), c.onPrimary},
        {QStringLiteral("$primary35"), withOpacity(c.primary, 0.35)},
        {QStringLiteral("$primary60"), withOpacity(c.primary, 0.6)},
        {QStringLiteral("$primary50"), withOpacity(c.primary, 0.5)},
        {QStringLiteral("$primary18"), withOpacity(c.primary, 0.18)},
        {QStringLiteral("$primary10"), withOpacity(c.primary, 0.1)},
        {QStringLiteral("$primary08"), withOpacity(c.primary, 0.08)},
        {QStringLiteral("$primaryHover"), dark ? c.primary.lighter(110) : c.primary.darker(110)},
        {QStringLiteral("$primaryPressed"), c.primary.darker(115)},
        {QStringLiteral("$primary"), c.primary},
        {QStringLiteral("$surfaceHighest"), c.surfaceHighest},
        {QStringLiteral("$surface"), c.surface},
        {QStringLiteral("$muted"), c.muted},
        {QStringLiteral("$outline"), c.outline},
        {QStringLiteral("$bars"), c.bars},
        {QStringLiteral("$drawer"), c.drawer},
        {QStringLiteral("$inputFill"), c.inputFill},
        {QStringLiteral("$chip"), c.chip},
        {QStringLiteral("$messageBg"), c.messageBg},
    };
    for (const auto& [name, color] : table)
        s.replace(name, cssColor(color));
    return s;
}

} // namespace

QColor withOpacity(const QColor& color, double opacity) {
    QColor out = color;
    out.setAlphaF(static_cast<float>(qBound(0.0, opacity, 1.0)));
    return out;
}

QColor blendUnder(const QColor& base, const QColor& over, double opacity) {
    const double a = qBound(0.0, opacity, 1.0);
    const double baseA = base.alphaF();
    const double outA = a + baseA * (1 - a);
    if (outA <= 0) return QColor(0, 0, 0, 0);
    auto mix = [&](double top, double bottom) { return (top * a + bottom * baseA * (1 - a)) / outA; };
    QColor out;
    out.setRgbF(static_cast<float>(mix(over.redF(), base.redF())),
                static_cast<float>(mix(over.greenF(), base.greenF())),
                static_cast<float>(mix(over.blueF(), base.blueF())), static_cast<float>(outA));
    return out;
}

QColor darken(const QColor& color, double amount) {
    const double keep = 1 - qBound(0.0, amount, 1.0);
    return QColor(qRound(color.red() * keep), qRound(color.green() * keep), qRound(color.blue() * keep),
                  color.alpha());
}

QString cssColor(const QColor& color) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(QString::number(color.alphaF(), 'f', 3));
}

HudTheme buildHudTheme(Brightness brightness) {
    HudTheme theme;
    theme.brightness = brightness;
    theme.colors = brightness == Brightness::Dark ? darkColors() : lightColors();
    theme.palette = buildPalette(theme.colors);
    theme.styleSheet = buildStyleSheet(theme.colors, theme.dark());
    return theme;
}

void applyHudTheme(QApplication& app, const HudTheme& theme) {
    current() = theme;
    app.setPalette(theme.palette);
    app.setStyleSheet(theme.styleSheet);
}

const HudTheme& currentHudTheme() {
    return current();
}

QFont hudFont(double pixelSize, int weight, double letterSpacing) {
    QFont font;
    // Sizes are logical pixels; 0.75 turns them into points at the logical 96 dpi.
    font.setPointSizeF(pixelSize * 0.75);
    font.setWeight(static_cast<QFont::Weight>(qBound(100, weight, 900)));
    if (letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

double fontPixelSize(const QFont& font) {
    if (font.pixelSize() > 0) return font.pixelSize();
    return font.pointSizeF() / 0.75;
}

QFont textFont(TextStyle style) {
    switch (style) {
    case TextStyle::BodySmall:
        return hudFont(12);
    case TextStyle::BodyMedium:
        return hudFont(14);
    case TextStyle::BodyLarge:
        return hudFont(16);
    case TextStyle::TitleSmall:
        return hudFont(14, 500, 0.1);
    case TextStyle::TitleMedium:
        return hudFont(16, 700, 0.4);
    case TextStyle::TitleLarge:
        return hudFont(22, 800, 0.6);
    case TextStyle::LabelSmall:
        return hudFont(11, 500, 0.5);
    case TextStyle::LabelMedium:
        return hudFont(12, 700, 1.1);
    case TextStyle::LabelLarge:
        return hudFont(14, 500, 0.1);
    }
    return hudFont(14);
}

QColor textColor(TextStyle style) {
    const HudColors& c = currentHudTheme().colors;
    switch (style) {
    case TextStyle::LabelMedium:
        return c.muted;
    default:
        return c.onSurface;
    }
}
