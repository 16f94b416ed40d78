#pragma once
// The one look of the app: a dark heads-up-display style. buildHudTheme gives the
// colour roles, a QPalette and one style sheet for the standard controls; the
// painters and decorations live in ui/hud.h.

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;

// The fixed palette. Colours with a meaning throughout the app.
namespace palette {
inline constexpr QRgb gold =
    0xFFFBBF24; // the accent: seed of the look, card icons, the lagna, selection, "Now"
inline constexpr QRgb amber = 0xFFFFB23F;  // caution: offline note, retrograde planets, weak scores
inline constexpr QRgb green = 0xFF2BF0A0;  // good: favourable results, high scores
inline constexpr QRgb red = 0xFFFF4D6D;    // bad: unfavourable results
inline constexpr QRgb orange = 0xFFFF8A3D; // a second caution tone (Panchang and guidance bands)
inline constexpr QRgb pink = 0xFFF472B6;   // relationships and festivals
inline constexpr QRgb violet = 0xFFA78BFA; // the secondary colour of the look
inline constexpr QRgb lime = 0xFFA3E635;   // one guidance band
} // namespace palette

enum class Brightness { Dark, Light };

// Colour roles of the look for one brightness.
struct HudColors {
    QColor primary;        // the accent
    QColor onPrimary;      // text on filled accent surfaces
    QColor secondary;      // the second accent (glows, gradients)
    QColor surface;        // cards, dialogs, menus
    QColor onSurface;      // body text
    QColor muted;          // secondary text and icons
    QColor surfaceHighest; // tracks, raised containers
    QColor outline;        // borders and dividers
    QColor background;     // the page behind everything
    QColor bars;           // toolbar, navigation rail and bar
    QColor drawer;         // side drawer
    QColor inputFill;      // text fields
    QColor chip;           // chip background
    QColor messageBg;      // message bar background
    QColor messageText;    // message bar text
    QColor error;          // form errors
    QColor errorContainer; // behind error texts when boxed
    QColor primaryContainer;
    QColor onPrimaryContainer;
};

struct HudTheme {
    Brightness brightness = Brightness::Dark;
    HudColors colors;
    QPalette palette;
    QString styleSheet;

    bool dark() const { return brightness == Brightness::Dark; }
};

HudTheme buildHudTheme(Brightness brightness);

// Sets palette and style sheet on the application and makes `theme` current.
void applyHudTheme(QApplication& app, const HudTheme& theme);
// The look in use (dark until applyHudTheme says otherwise).
const HudTheme& currentHudTheme();

// `color` with its alpha replaced by `opacity` (0..1), not multiplied.
QColor withOpacity(const QColor& color, double opacity);
// `base` with `over` at `opacity` painted over it (source-over), as one opaque-ish colour.
QColor blendUnder(const QColor& base, const QColor& over, double opacity);
// `color` moved `amount` (0..1) of the way toward black.
QColor darken(const QColor& color, double amount);
// "#AARRGGBB"-free CSS form: rgba(r, g, b, a) for style sheets.
QString cssColor(const QColor& color);

// Text styles of the look. Sizes are logical pixels (the toolkit's defaults where
// the look sets none); weights are CSS-like (400 regular, 700 bold, 800 extra bold).
enum class TextStyle {
    BodySmall,   // 12
    BodyMedium,  // 14
    BodyLarge,   // 16
    TitleSmall,  // 14, 500
    TitleMedium, // 16, 700, spacing 0.4
    TitleLarge,  // 22, 800, spacing 0.6
    LabelSmall,  // 11, 500
    LabelMedium, // 12, 700, spacing 1.1, muted
    LabelLarge,  // 14, 500
};

// A font of `pixelSize` logical pixels (fractional sizes kept), weight and letter spacing.
QFont hudFont(double pixelSize, int weight = 400, double letterSpacing = 0);
QFont textFont(TextStyle style);
// The colour the style is drawn in on the current look (on-surface or muted).
QColor textColor(TextStyle style);
// The size in logical pixels of a font made by hudFont.
double fontPixelSize(const QFont& font);
