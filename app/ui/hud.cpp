#include "ui/hud.h"

#include "ui/icons.h"
#include "ui/remembered.h"

#include <QCache>
#include <QHashFunctions>
#include <QFontMetricsF>
#include <QImage>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QVBoxLayout>
#include <QtMath>
#include <qdrawutil.h>
#include <algorithm>
#include <functional>
#include <vector>

namespace {

// The blur radius of a box shadow as a Gaussian sigma (the usual web convention).
double sigmaFor(double blur) {
    return blur > 0 ? blur * 0.57735 + 0.5 : 0;
}
int padFor(double blur) {
    return blur > 0 ? qCeil(3 * sigmaFor(blur)) : 0;
}

// One box-blur pass over the alpha channel, horizontal or vertical. Outside the
// image counts as zero. Both directions add the same terms in the same order, so
// the result does not depend on how the loops run: rows are walked whole, which
// keeps the vertical pass in cache and lets it run on many columns at once.
void boxPass(const std::vector<float>& src, std::vector<float>& dst, int w, int h, int r, bool horizontal) {
    const float scale = 1.0f / static_cast<float>(2 * r + 1);
    if (horizontal) {
        std::vector<float> line(static_cast<size_t>(w + 2 * r + 2), 0.0f);
        for (int y = 0; y < h; ++y) {
            const float* in = src.data() + static_cast<size_t>(y) * w;
            std::copy(in, in + w, line.begin() + r + 1);
            const float* at = line.data() + r + 1; // at[i] for -r - 1 <= i <= w + r
            float* out = dst.data() + static_cast<size_t>(y) * w;
            float sum = 0;
            for (int i = -r; i <= r; ++i)
                sum += at[i];
            for (int i = 0; i < w; ++i) {
                out[i] = sum * scale;
                sum += at[i + r + 1] - at[i - r];
            }
        }
        return;
    }
    const std::vector<float> zeros(static_cast<size_t>(w), 0.0f);
    auto row = [&](int y) { return y < 0 || y >= h ? zeros.data() : src.data() + static_cast<size_t>(y) * w; };
    std::vector<float> sums(static_cast<size_t>(w), 0.0f);
    for (int i = -r; i <= r; ++i) {
        const float* in = row(i);
        for (int x = 0; x < w; ++x)
            sums[x] += in[x];
    }
    for (int y = 0; y < h; ++y) {
        float* out = dst.data() + static_cast<size_t>(y) * w;
        const float* enter = row(y + r + 1);
        const float* leave = row(y - r);
        for (int x = 0; x < w; ++x) {
            out[x] = sums[x] * scale;
            sums[x] += enter[x] - leave[x];
        }
    }
}

int blurs = 0;

// Blurs the alpha of `mask` (Format_ARGB32_Premultiplied) and tints it with `color`.
QPixmap blurMask(const QImage& mask, const QColor& color, double blur) {
    ++blurs;
    const int w = mask.width();
    const int h = mask.height();
    std::vector<float> a(static_cast<size_t>(w) * h), b(a.size());
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
        for (int x = 0; x < w; ++x)
            a[static_cast<size_t>(y) * w + x] = static_cast<float>(qAlpha(row[x])) / 255.0f;
    }
    const double sigma = sigmaFor(blur);
    if (sigma > 0) {
        // Three box passes approximate a Gaussian of this sigma.
        const int r = qMax(1, qRound((qSqrt(12 * sigma * sigma / 3 + 1) - 1) / 2));
        for (int pass = 0; pass < 3; ++pass) {
            boxPass(a, b, w, h, r, true);
            boxPass(b, a, w, h, r, false);
        }
    }
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const double ca = color.alphaF();
    const int red = color.red(), green = color.green(), blue = color.blue();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const float* in = a.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            const double alpha = qBound(0.0, static_cast<double>(in[x]) * ca, 1.0);
            row[x] = qRgba(qRound(red * alpha), qRound(green * alpha), qRound(blue * alpha), qRound(alpha * 255));
        }
    }
    return QPixmap::fromImage(out);
}

QCache<QString, QPixmap>& cache() {
    // Cost is in kilopixels; room for a few hundred glows.
    static QCache<QString, QPixmap> c(64 * 1024);
    return c;
}

// The caches of blurs and panels count their cost in kilopixels.
template <class Key, class Make> QPixmap cachedIn(QCache<Key, QPixmap>& in, const Key& key, Make&& make) {
    return remembered(in, key, make, [](const QPixmap& made) { return qMax(1, made.width() * made.height() / 1024); });
}

QPixmap cached(const QString& key, const std::function<QPixmap()>& make) {
    return cachedIn(cache(), key, make);
}

// Box shadows are looked up for every panel painted: a plain key, not a formatted text.
struct BoxKey {
    int width;
    int height;
    double radius;
    QRgb color;
    double blur;
    bool operator==(const BoxKey&) const = default;
};
size_t qHash(const BoxKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.width, k.height, k.radius, k.color, k.blur);
}

QCache<BoxKey, QPixmap>& boxCache() {
    static QCache<BoxKey, QPixmap> c(16 * 1024);
    return c;
}

struct PanelKey {
    QSize size;
    int margin;
    qreal dpr;
    PanelStyle style;
    bool operator==(const PanelKey&) const = default;
};
size_t qHash(const PanelKey& k, size_t seed = 0) {
    const PanelStyle& s = k.style;
    seed = qHashMulti(seed, k.size.width(), k.size.height(), k.margin, k.dpr, s.radius, s.fillFrom.rgba(),
                      s.fillTo.rgba(), s.border.rgba(), s.borderWidth);
    for (const BoxShadow& b : s.shadows)
        seed = qHashMulti(seed, b.color.rgba(), b.blur, b.spread, b.offset.x(), b.offset.y());
    return seed;
}

QCache<PanelKey, QPixmap>& panelCache() {
    // Kilopixels: the panels of a few full windows (about 12 MB).
    static QCache<PanelKey, QPixmap> c(3 * 1024);
    return c;
}

} // namespace

QList<BoxShadow> neonGlow(const QColor& color, double strength) {
    return {BoxShadow{withOpacity(color, 0.28 * strength), 18 * strength, -2, {}},
            BoxShadow{withOpacity(color, 0.12 * strength), 36 * strength, -4, {}}};
}

double PanelStyle::shadowExtent() const {
    double extent = 0;
    for (const BoxShadow& s : shadows)
        extent = qMax(extent, s.spread + padFor(s.blur) + qMax(qAbs(s.offset.x()), qAbs(s.offset.y())));
    return extent;
}

PanelStyle hudPanel(const HudTheme& theme, double glow, double radius, std::optional<QColor> tint) {
    const HudColors& c = theme.colors;
    const QColor tone = tint.value_or(c.primary);
    PanelStyle style;
    style.radius = radius;
    if (theme.dark()) {
        style.fillFrom = blendUnder(c.surface, tone, 0.10);
        style.fillTo = withOpacity(c.surface, 0.92);
        style.border = withOpacity(tone, 0.38);
        style.shadows = neonGlow(tone, glow);
    } else {
        style.fillFrom = blendUnder(c.surface, tone, 0.06);
        style.fillTo = c.surface;
        style.border = withOpacity(tone, 0.30);
        style.shadows = {BoxShadow{withOpacity(tone, 0.10), 14, 0, {}}};
    }
    style.borderWidth = 1;
    return style;
}

PanelStyle hudPanel(double glow, double radius, std::optional<QColor> tint) {
    return hudPanel(currentHudTheme(), glow, radius, tint);
}

GlowTextStyle glowText(const QColor& color, double size) {
    return {hudFont(size, 800, 0.3), color, BoxShadow{withOpacity(color, 0.55), 12, 0, {}}};
}

namespace blurcache {

QPixmap box(QSize size, double radius, const QColor& color, double blur) {
    const BoxKey key{size.width(), size.height(), radius, color.rgba(), blur};
    return cachedIn(boxCache(), key, [&] {
        const int pad = padFor(blur);
        QImage mask(size.width() + 2 * pad, size.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawRoundedRect(QRectF(pad, pad, size.width(), size.height()), radius, radius);
        p.end();
        return blurMask(mask, color, blur);
    });
}

QPixmap text(const QString& text, const QFont& font, const QColor& color, double blur) {
    const QString key =
        QStringLiteral("text:%1:%2:%3:%4").arg(text, font.key()).arg(color.rgba(), 8, 16).arg(blur);
    return cached(key, [&] {
        const int pad = padFor(blur);
        QFontMetricsF fm(font);
        const QSize size(qCeil(fm.horizontalAdvance(text)) + 2 * pad + 2, qCeil(fm.height()) + 2 * pad);
        QImage mask(size, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter p(&mask);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QPointF(pad, pad + fm.ascent()), text);
        p.end();
        return blurMask(mask, color, blur);
    });
}

QPixmap icon(const QString& name, int size, const QColor& color, double blur) {
    const QString key =
        QStringLiteral("icon:%1:%2:%3:%4").arg(name).arg(size).arg(color.rgba(), 8, 16).arg(blur);
    return cached(key, [&] {
        const int pad = padFor(blur);
        QImage mask(size + 2 * pad, size + 2 * pad, QImage::Format_ARGB32_Premultiplied);
        mask.fill(Qt::transparent);
        QPainter p(&mask);
        p.drawPixmap(pad, pad, hudIconPixmap(name, Qt::black, size));
        p.end();
        return blurMask(mask, color, blur);
    });
}

// Large fills are slow to paint (Qt hands their rows to worker threads and waits);
// a copy of painted shapes is a plain blend.
bool worthCopying(QSize size, qreal dpr) {
    constexpr qint64 kMostPixels = 1 << 20; // a third of the panel cache
    return dpr == qFloor(dpr) && qint64(size.width()) * size.height() * dpr * dpr <= kMostPixels;
}

int padding(double blur) {
    return padFor(blur);
}

QPixmap paintedCopy(QSize size, qreal dpr, const std::function<void(QPainter&)>& paint) {
    QPixmap pix((QSizeF(size) * dpr).toSize());
    pix.setDevicePixelRatio(dpr);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    paint(p);
    return pix;
}

QPixmap panel(QSize size, int margin, const PanelStyle& style, qreal dpr) {
    return cachedIn(panelCache(), PanelKey{size, margin, dpr, style}, [&] {
        return paintedCopy(size, dpr, [&](QPainter& p) {
            paintPanel(p, QRectF(QPointF(0, 0), QSizeF(size)).adjusted(margin, margin, -margin, -margin), style);
        });
    });
}

int blurCount() {
    return blurs;
}
void clear() {
    cache().clear();
    boxCache().clear();
    panelCache().clear();
}

} // namespace blurcache

void paintBoxShadow(QPainter& painter, const QRectF& box, double radius, const BoxShadow& shadow) {
    if (shadow.color.alpha() == 0) return;
    const QRectF shape =
        box.adjusted(-shadow.spread, -shadow.spread, shadow.spread, shadow.spread).translated(shadow.offset);
    if (shape.width() <= 0 || shape.height() <= 0) return;
    const double r = qMax(0.0, radius + shadow.spread);
    const int pad = padFor(shadow.blur);
    // Far from the corners a blurred box is uniform along its edges, so a small box
    // is blurred once and stretched (nine patches) to any size.
    const int m = qCeil(r) + 2 * pad + 1;
    const int w = qCeil(shape.width());
    const int h = qCeil(shape.height());
    const QSize patch(w > 2 * m + 1 ? 2 * m + 1 : w, h > 2 * m + 1 ? 2 * m + 1 : h);
    const QPixmap pix = blurcache::box(patch, r, shadow.color, shadow.blur);
    const QRect target = QRectF(shape.x() - pad, shape.y() - pad, w + 2 * pad, h + 2 * pad).toAlignedRect();
    if (patch.width() == w && patch.height() == h) {
        painter.drawPixmap(target.topLeft(), pix);
        return;
    }
    const int mx = patch.width() == w ? 0 : m + pad;
    const int my = patch.height() == h ? 0 : m + pad;
    QMargins margins(mx, my, mx, my);
    if (mx == 0 && my == 0) {
        painter.drawPixmap(target, pix);
        return;
    }
    if (mx == 0 || my == 0) {
        qDrawBorderPixmap(&painter, target, margins, pix);
        return;
    }
    // Stretched both ways, the middle of the patch is one pixel of the full shadow
    // colour: fill it rather than scale that pixel over the whole panel.
    const QSize ps = pix.size() / pix.devicePixelRatio();
    const int cw = target.width() - 2 * mx;
    const int ch = target.height() - 2 * my;
    const int sw = ps.width() - 2 * mx;
    const int sh = ps.height() - 2 * my;
    const int x0 = target.x(), y0 = target.y(), x1 = target.right() + 1 - mx, y1 = target.bottom() + 1 - my;
    const int sx1 = ps.width() - mx, sy1 = ps.height() - my;
    // Whole-pixel rectangles: antialiasing would only send them down the slow path.
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, false);
    auto piece = [&](int x, int y, int pw, int ph, int sx, int sy, int sw2, int sh2) {
        if (pw > 0 && ph > 0) painter.drawPixmap(QRect(x, y, pw, ph), pix, QRect(sx, sy, sw2, sh2));
    };
    // An edge is one line of the patch stretched along the panel. Tiling a strip
    // of that line copies the same pixels as stretching it, without scaling each one.
    auto edge = [&](int x, int y, int pw, int ph, int sx, int sy, int sw2, int sh2) {
        if (pw <= 0 || ph <= 0) return;
        if (pix.devicePixelRatio() != 1 || (sw2 != 1 && sh2 != 1)) return piece(x, y, pw, ph, sx, sy, sw2, sh2);
        const QString key = QStringLiteral("shadowedge:%1:%2:%3:%4:%5")
                                .arg(pix.cacheKey())
                                .arg(sx)
                                .arg(sy)
                                .arg(sw2)
                                .arg(sh2);
        const QPixmap strip = rememberedPixmap(key, [&] {
            constexpr int run = 64;
            const QImage line = pix.toImage().copy(sx, sy, sw2, sh2);
            return QPixmap::fromImage(line.scaled(sw2 == 1 ? run : sw2, sh2 == 1 ? run : sh2));
        });
        painter.drawTiledPixmap(QRect(x, y, pw, ph), strip);
    };
    piece(x0, y0, mx, my, 0, 0, mx, my);
    piece(x1, y0, mx, my, sx1, 0, mx, my);
    piece(x0, y1, mx, my, 0, sy1, mx, my);
    piece(x1, y1, mx, my, sx1, sy1, mx, my);
    edge(x0 + mx, y0, cw, my, mx, 0, sw, my);
    edge(x0 + mx, y1, cw, my, mx, sy1, sw, my);
    edge(x0, y0 + my, mx, ch, 0, my, mx, sh);
    edge(x1, y0 + my, mx, ch, sx1, my, mx, sh);
    if (cw > 0 && ch > 0) painter.fillRect(QRect(x0 + mx, y0 + my, cw, ch), shadow.color);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);
}

void paintPanel(QPainter& painter, const QRectF& box, const PanelStyle& style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const BoxShadow& s : style.shadows)
        paintBoxShadow(painter, box, style.radius, s);
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, style.fillFrom);
    fill.setColorAt(1, style.fillTo);
    const double bw = style.borderWidth;
    const double half = bw / 2;
    const QRectF inner = box.adjusted(half, half, -half, -half);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(inner, qMax(0.0, style.radius - half), qMax(0.0, style.radius - half));
    if (bw > 0) {
        // The border as a filled ring: the pixels of a stroke along `inner`, without
        // the cost of stroking.
        QPainterPath ring;
        ring.addRoundedRect(box, qMax(0.0, style.radius), qMax(0.0, style.radius));
        ring.addRoundedRect(box.adjusted(bw, bw, -bw, -bw), qMax(0.0, style.radius - bw), qMax(0.0, style.radius - bw));
        painter.fillPath(ring, style.border);
    }
    painter.restore();
}

HudGrid hudGrid(QSize size) {
    HudGrid grid;
    for (int x = 0; x < size.width(); x += 36)
        grid.xs << x;
    for (int y = 0; y < size.height(); y += 36)
        grid.ys << y;
    grid.glowRadius = 0.55 * qMax(size.width(), size.height());
    return grid;
}

QImage hudBackgroundGlow(QSize size, const HudBackgroundInputs& in) {
    const double w = size.width();
    const double h = size.height();
    // The gradient and the glows change slowly across the page: they are painted at a
    // quarter of the size and stretched, which costs a sixteenth of the gradient work.
    // The grid lines stay sharp at full size.
    constexpr int kScale = 4;
    const HudGrid grid = hudGrid(size);
    const QSize small(qMax(1, qCeil(w / kScale)), qMax(1, qCeil(h / kScale)));
    QImage smooth(small, QImage::Format_RGB32);
    {
        QPainter p(&smooth);
        p.scale(double(small.width()) / qMax(1.0, w), double(small.height()) / qMax(1.0, h));
        QLinearGradient base(0, 0, 0, h);
        base.setColorAt(0, in.background);
        base.setColorAt(1, blendUnder(in.background, in.primary, in.dark ? 0.05 : 0.04));
        p.fillRect(QRectF(0, 0, w, h), base);
        auto glow = [&](QPointF centre, double radius, const QColor& color, double opacity) {
            if (radius <= 0) return;
            QRadialGradient g(centre, radius);
            g.setColorAt(0, withOpacity(color, opacity));
            g.setColorAt(1, withOpacity(color, 0));
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawEllipse(centre, radius, radius);
        };
        p.setRenderHint(QPainter::Antialiasing);
        glow(QPointF(0.08 * w, 0.02 * h), grid.glowRadius, in.primary, in.dark ? 0.16 : 0.07);
        glow(QPointF(0.95 * w, 0.92 * h), 0.9 * grid.glowRadius, in.secondary, in.dark ? 0.12 : 0.05);
    }
    return smooth;
}

void paintHudBackground(QPainter& painter, QSize size, const HudBackgroundInputs& in) {
    paintHudBackground(painter, size, in, hudBackgroundGlow(size, in));
}

void paintHudBackground(QPainter& painter, QSize size, const HudBackgroundInputs& in, const QImage& glow) {
    const double w = size.width();
    const double h = size.height();
    const HudGrid grid = hudGrid(size);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(0, 0, w, h), glow);

    // One-pixel rectangles: the same pixels as aliased lines, without the stroker.
    painter.setRenderHint(QPainter::Antialiasing, false);
    const QColor line = in.dark ? withOpacity(Qt::white, 0.035) : withOpacity(in.primary, 0.05);
    // Vertical lines go in bands of rows: Qt hands a fill of many rows to worker
    // threads and waits, which costs more than these thin fills themselves.
    constexpr int kBand = 64;
    for (int y = 0; y < size.height(); y += kBand)
        for (int x : grid.xs)
            painter.fillRect(QRect(x, y, 1, qMin(kBand, size.height() - y)), line);
    for (int y : grid.ys)
        painter.fillRect(QRect(0, y, size.width(), 1), line);
    painter.restore();
}

HudBackground::HudBackground(QWidget* child, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (child) setChild(child);
}

void HudBackground::setChild(QWidget* child) {
    if (content == child) return;
    if (content) {
        layout()->removeWidget(content);
        content->deleteLater();
    }
    content = child;
    if (child) layout()->addWidget(child);
}

void HudBackground::setInputs(const HudBackgroundInputs& inputs) {
    custom = inputs;
    update();
}

void HudBackground::paintEvent(QPaintEvent* event) {
    const HudColors& c = currentHudTheme().colors;
    const HudBackgroundInputs in =
        custom.value_or(HudBackgroundInputs{c.primary, c.secondary, c.background, currentHudTheme().dark()});
    if (glow.isNull() || glowSize != size() || !(in == glowInputs)) {
        glow = hudBackgroundGlow(size(), in);
        glowSize = size();
        glowInputs = in;
        copy = QPixmap();
        largePaints = 0;
        ++renders;
    }
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    if (!copy.isNull() && copy.size() != pixels) copy = QPixmap();
    // The first paint at a size covers the page once, and small repaints cost little:
    // both are painted straight. A copy pays for itself only when large repaints repeat.
    const QRect r = event->rect();
    const bool large = 4 * qint64(r.width()) * r.height() >= qint64(width()) * height();
    if (copy.isNull() && large && ++largePaints > 1) {
        copy = QPixmap(pixels);
        copy.setDevicePixelRatio(dpr);
        QPainter p(&copy);
        paintHudBackground(p, size(), in, glow);
    }
    QPainter painter(this);
    if (!copy.isNull()) {
        painter.drawPixmap(r, copy, QRectF(QPointF(r.topLeft()) * dpr, QSizeF(r.size()) * dpr).toRect());
        return;
    }
    paintHudBackground(painter, size(), in, glow); // the paint region clips it
}

void HudBackground::hideEvent(QHideEvent* event) {
    // A page under another keeps no full-size copy; it is made again if needed.
    copy = QPixmap();
    largePaints = 0;
    QWidget::hideEvent(event);
}

HudPanel::HudPanel(const PanelStyle& style, QWidget* parent) : QFrame(parent) {
    setPanelStyle(style);
}

HudPanel::HudPanel(QWidget* parent) : HudPanel(hudPanel(), parent) {}

void HudPanel::setPanelStyle(const PanelStyle& style) {
    look = style;
    const int m = glowMargin();
    setContentsMargins(m, m, m, m);
    update();
}

int HudPanel::glowMargin() const {
    return qMin(6, qCeil(look.shadowExtent()));
}

void HudPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const int m = glowMargin();
    const qreal dpr = devicePixelRatioF();
    if (blurcache::worthCopying(size(), dpr))
        painter.drawPixmap(0, 0, blurcache::panel(size(), m, look, dpr));
    else
        paintPanel(painter, QRectF(rect()).adjusted(m, m, -m, -m), look);
    // Glowing labels inside leave their shadows to the panel, which can paint past their edges.
    for (GlowLabel* label : findChildren<GlowLabel*>()) {
        if (!label->isVisibleTo(this)) continue;
        QWidget* p = label->parentWidget();
        while (p && p != this && !qobject_cast<HudPanel*>(p))
            p = p->parentWidget();
        if (p == this) label->paintShadow(painter, label->mapTo(this, QPoint(0, 0)));
    }
}

GlowLabel::GlowLabel(const QString& text, const GlowTextStyle& style, QWidget* parent)
    : QWidget(parent), shown(text), look(style) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void GlowLabel::setText(const QString& text) {
    shown = text;
    updateGeometry();
    update();
    if (HudPanel* panel = host()) panel->update();
}

HudPanel* GlowLabel::host() const {
    for (QWidget* p = parentWidget(); p; p = p->parentWidget())
        if (auto* panel = qobject_cast<HudPanel*>(p)) return panel;
    return nullptr;
}

void GlowLabel::paintShadow(QPainter& painter, QPoint origin) const {
    const QFontMetricsF fm(look.font);
    const double y = (height() - fm.height()) / 2;
    const int pad = padFor(look.shadow.blur);
    painter.drawPixmap(QPointF(origin.x() + 2 - pad, origin.y() + y - pad),
                       blurcache::text(shown, look.font, look.shadow.color, look.shadow.blur));
}

QSize GlowLabel::sizeHint() const {
    QFontMetricsF fm(look.font);
    return QSize(qCeil(fm.horizontalAdvance(shown)) + 8, qCeil(fm.height()) + 4);
}

void GlowLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFontMetricsF fm(look.font);
    const double y = (height() - fm.height()) / 2;
    if (!host()) paintShadow(painter, QPoint(0, 0));
    painter.setFont(look.font);
    painter.setPen(look.color);
    painter.drawText(QPointF(2, y + fm.ascent()), shown);
}
