#pragma once
// HUD decorations: the page background, panels with neon glows, glowing text.
// Blurred shadows come from a cache of pre-blurred pixmaps, never blurred per paint.

#include "theme.h"

#include <QColor>
#include <QFont>
#include <QFrame>
#include <QList>
#include <QPixmap>
#include <QPointF>
#include <QWidget>
#include <functional>
#include <optional>

class QPainter;

// One box shadow: colour (alpha included), blur radius, spread, offset.
struct BoxShadow {
    QColor color;
    double blur = 0;
    double spread = 0;
    QPointF offset;

    bool operator==(const BoxShadow&) const = default;
};

// Two glows without offset: color at 0.28 x strength, blur 18 x strength, spread -2;
// then color at 0.12 x strength, blur 36 x strength, spread -4.
QList<BoxShadow> neonGlow(const QColor& color, double strength = 1.0);

// A box decoration: rounded corners, diagonal gradient fill, border and shadows.
struct PanelStyle {
    double radius = 16;
    QColor fillFrom; // top-left
    QColor fillTo;   // bottom-right
    QColor border;
    double borderWidth = 1;
    QList<BoxShadow> shadows;

    // How far the shadows reach beyond the box.
    double shadowExtent() const;
    bool operator==(const PanelStyle&) const = default;
};

// The HUD panel on `theme` (the current look when omitted); tint defaults to primary.
PanelStyle hudPanel(const HudTheme& theme, double glow = 0.6, double radius = 16,
                    std::optional<QColor> tint = std::nullopt);
PanelStyle hudPanel(double glow = 0.6, double radius = 16, std::optional<QColor> tint = std::nullopt);

// Paints the shadows (from the blur cache), fill and border of `style` in `box`.
void paintPanel(QPainter& painter, const QRectF& box, const PanelStyle& style);
// Paints one rounded-box shadow of `box` from the cache.
void paintBoxShadow(QPainter& painter, const QRectF& box, double radius, const BoxShadow& shadow);

// A glowing text style: colour, size, weight 800, spacing 0.3, shadow at 0.55 blurred 12.
struct GlowTextStyle {
    QFont font;
    QColor color;
    BoxShadow shadow;
};
GlowTextStyle glowText(const QColor& color, double size);

// The shadow cache (exposed for tests and benchmarks).
namespace blurcache {
// A blurred rounded box (alpha mask tinted `color`), padded by the blur on every side.
QPixmap box(QSize size, double radius, const QColor& color, double blur);
// A blurred text shadow, padded by the blur on every side.
QPixmap text(const QString& text, const QFont& font, const QColor& color, double blur);
// A blurred copy of a line icon (ui/icons.h), padded by the blur on every side.
QPixmap icon(const QString& name, int size, const QColor& color, double blur);
// How far a blur reaches beyond the shape it blurs.
int padding(double blur);
// Whether a painted decoration of `size` (logical pixels at `dpr`) is worth keeping
// as a copy: whole-pixel scales only, where the copy lands on device pixels, and
// not so large that keeping it costs more than painting the visible part each time.
bool worthCopying(QSize size, qreal dpr);
// A transparent pixmap of `size` (logical pixels at `dpr`) with `paint` done on it.
QPixmap paintedCopy(QSize size, qreal dpr, const std::function<void(QPainter&)>& paint);
// The decoration of a panel widget of `size` (logical pixels at `dpr`) whose box is
// inset by `margin`: painted once per size and look, then copied.
QPixmap panel(QSize size, int margin, const PanelStyle& style, qreal dpr = 1);
int blurCount(); // how many blurs were computed since start
void clear();
} // namespace blurcache

// The four inputs of the page painter.
struct HudBackgroundInputs {
    QColor primary;
    QColor secondary;
    QColor background;
    bool dark = true;

    bool operator==(const HudBackgroundInputs&) const = default;
};

// Grid lines of a page: x of vertical lines, y of horizontal lines, and the first glow's radius.
struct HudGrid {
    QList<int> xs;
    QList<int> ys;
    double glowRadius = 0;
};
HudGrid hudGrid(QSize size);

// The page's slowly changing layer, the gradient and the two glows, at a quarter of
// its size; paintHudBackground stretches it.
QImage hudBackgroundGlow(QSize size, const HudBackgroundInputs& inputs);
// Paints the page: gradient, two glows, the 36-pixel grid.
void paintHudBackground(QPainter& painter, QSize size, const HudBackgroundInputs& inputs);
void paintHudBackground(QPainter& painter, QSize size, const HudBackgroundInputs& inputs, const QImage& glow);

// A page background behind one child (which fills it). The glow layer is worked out
// again only when the size or one of the four inputs changes. A full-size copy, for
// repaints of large areas such as scrolling, is made once those repeat and dropped
// while the page is hidden.
class HudBackground : public QWidget {
    Q_OBJECT
public:
    explicit HudBackground(QWidget* child = nullptr, QWidget* parent = nullptr);

    void setChild(QWidget* child);
    QWidget* child() const { return content; }
    // Inputs other than the current look's (tests, previews).
    void setInputs(const HudBackgroundInputs& inputs);
    int renderCount() const { return renders; }
    bool hasFullCopy() const { return !copy.isNull(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* content = nullptr;
    std::optional<HudBackgroundInputs> custom;
    HudBackgroundInputs glowInputs;
    QSize glowSize;
    QImage glow;
    QPixmap copy;
    int largePaints = 0; // since the glow was last worked out
    int renders = 0;
};

// A widget painted as a hudPanel, with its children inside. The panel is inset by
// a small margin so part of the glow can show around it.
class HudPanel : public QFrame {
    Q_OBJECT
public:
    explicit HudPanel(const PanelStyle& style, QWidget* parent = nullptr);
    explicit HudPanel(QWidget* parent = nullptr);

    void setPanelStyle(const PanelStyle& style);
    const PanelStyle& panelStyle() const { return look; }
    // Space kept around the panel for its glow.
    int glowMargin() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PanelStyle look;
};

// A label painted with a glowText style (the shadow from the cache).
class GlowLabel : public QWidget {
    Q_OBJECT
public:
    GlowLabel(const QString& text, const GlowTextStyle& style, QWidget* parent = nullptr);

    QString text() const { return shown; }
    void setText(const QString& text);
    const GlowTextStyle& glowStyle() const { return look; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // Paints the blurred shadow with the label's top-left at `origin`. The nearest
    // HudPanel around the label does this, so the glow is not cut at the label's edges.
    void paintShadow(QPainter& painter, QPoint origin) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    HudPanel* host() const;

    QString shown;
    GlowTextStyle look;
};
