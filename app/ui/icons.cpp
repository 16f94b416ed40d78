#include "ui/icons.h"

#include "ui/remembered.h"

#include <QCache>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Line drawings on a 24 x 24 grid, stroked in the icon's colour.
const QHash<QString, QString>& shapes() {
    static const QHash<QString, QString> table{
        {QStringLiteral("arrow_back"), QStringLiteral(R"(<path d="M20 12H5M11 5l-7 7 7 7"/>)")},
        {QStringLiteral("check"), QStringLiteral(R"(<path d="M4 12.5l5 5L20 6.5"/>)")},
        {QStringLiteral("close"), QStringLiteral(R"(<path d="M6 6l12 12M18 6L6 18"/>)")},
        {QStringLiteral("cloud_off"),
         QStringLiteral(R"(<path d="M8 18.5h9a4 4 0 0 0 .6-7.95A6 6 0 0 0 7 8.6 4.6 4.6 0 0 0 8 18.5z"/>)"
                        R"(<path d="M3 3l18 18"/>)")},
        {QStringLiteral("refresh"),
         QStringLiteral(R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3L20 9.5M20 4v5.5h-5.5"/>)")},
        {QStringLiteral("pdf"),
         QStringLiteral(R"(<path d="M6 2.5h8.5l4.5 4.5v14.5H6z"/><path d="M14.5 2.5V7H19"/>)"
                        R"(<path d="M9 12.5h6M9 16h6"/>)")},
        {QStringLiteral("cake"),
         QStringLiteral(
             R"(<path d="M4 21h16v-8.5H4z"/><path d="M4 16.5c2 1.5 4 1.5 5.3 0s4-1.5 5.4 0 3.9 1.5 5.3 0"/>)"
             R"(<path d="M12 12.5V9"/><path d="M12 6.8c-1.2-1 0-3.3 0-3.3s1.2 2.3 0 3.3z"/>)")},
        {QStringLiteral("clock"),
         QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M12 7v5l3.5 2"/>)")},
        {QStringLiteral("place"),
         QStringLiteral(R"(<path d="M12 21.5s7-6.3 7-11.5a7 7 0 0 0-14 0c0 5.2 7 11.5 7 11.5z"/>)"
                        R"(<circle cx="12" cy="10" r="2.5"/>)")},
        {QStringLiteral("sun"),
         QStringLiteral(R"(<circle cx="12" cy="12" r="4"/><path d="M12 2.5v2.5M12 19v2.5M2.5 12H5M19 12h2.5)"
                        R"(M5.3 5.3l1.8 1.8M16.9 16.9l1.8 1.8M5.3 18.7l1.8-1.8M16.9 7.1l1.8-1.8"/>)")},
        {QStringLiteral("moon"),
         QStringLiteral(R"(<path d="M20 14.5A8.5 8.5 0 0 1 9.5 4 8.5 8.5 0 1 0 20 14.5z"/>)")},
        {QStringLiteral("grid"),
         QStringLiteral(R"(<rect x="3" y="3" width="18" height="18" rx="1.5"/>)"
                        R"(<path d="M7.5 3v18M12 3v18M16.5 3v18M3 7.5h18M3 12h18M3 16.5h18"/>)")},
        {QStringLiteral("heart"),
         QStringLiteral(
             R"(<path d="M12 20.5S3.5 15.5 3.5 9.3A4.6 4.6 0 0 1 12 6.8a4.6 4.6 0 0 1 8.5 2.5c0 6.2-8.5 11.2-8.5 11.2z"/>)")},
        {QStringLiteral("stars"),
         QStringLiteral(R"(<path d="M9.5 4l1.6 4.4 4.4 1.6-4.4 1.6-1.6 4.4-1.6-4.4L3.5 10l4.4-1.6z"/>)"
                        R"(<path d="M17.5 13.5l.9 2.1 2.1.9-2.1.9-.9 2.1-.9-2.1-2.1-.9 2.1-.9z"/>)")},
        {QStringLiteral("globe"),
         QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><ellipse cx="12" cy="12" rx="3.8" ry="9"/>)"
                        R"(<path d="M3 12h18M4.5 7.5h15M4.5 16.5h15"/>)")},
        {QStringLiteral("person"),
         QStringLiteral(R"(<circle cx="12" cy="8" r="4"/><path d="M4 21a8 8 0 0 1 16 0"/>)")},
        {QStringLiteral("chat"),
         QStringLiteral(R"(<path d="M4 4.5h16v11.5H9.5L4 20.5z"/><path d="M8 9h8M8 12.5h5"/>)")},
        {QStringLiteral("calendar"), QStringLiteral(R"(<rect x="3" y="5" width="18" height="16" rx="2"/>)"
                                                    R"(<path d="M3 10h18M8 3v4M16 3v4"/>)")},
        {QStringLiteral("sparkle"),
         QStringLiteral(R"(<path d="M12 2.5l2.2 7.3 7.3 2.2-7.3 2.2-2.2 7.3-2.2-7.3L2.5 12l7.3-2.2z"/>)")},
        {QStringLiteral("info"),
         QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v6M12 7.5v.3"/>)")},
        {QStringLiteral("warning"),
         QStringLiteral(R"(<path d="M12 3.5l9.5 17h-19z"/><path d="M12 10v5M12 17.8v.2"/>)")},
        {QStringLiteral("star"),
         QStringLiteral(
             R"(<path d="M12 3l2.8 5.9 6.2.8-4.5 4.3 1.1 6.2L12 17.3l-5.6 2.9 1.1-6.2L3 9.7l6.2-.8z"/>)")},
        {QStringLiteral("download"), QStringLiteral(R"(<path d="M12 3.5v12M7 10.5l5 5 5-5M5 20.5h14"/>)")},
        {QStringLiteral("translate"),
         QStringLiteral(
             R"(<path d="M3.5 5.5h10M8.5 3v2.5M11 5.5c-.8 4-3.5 7.2-7 8.7M6 8.5c1.3 2.5 3.4 4.4 6 5.5)"
             R"(M12.5 21l4.3-10 4.2 10M14 17.5h5.7"/>)")},
        {QStringLiteral("login"),
         QStringLiteral(R"(<path d="M10 17l5-5-5-5M15 12H3.5M14 3.5h5a1.5 1.5 0 0 1 1.5 1.5v14)"
                        R"(a1.5 1.5 0 0 1-1.5 1.5h-5"/>)")},
        {QStringLiteral("account"),
         QStringLiteral(R"(<circle cx="12" cy="12" r="9"/><circle cx="12" cy="10" r="3"/>)"
                        R"(<path d="M6.3 18.3a7 7 0 0 1 11.4 0"/>)")},
        {QStringLiteral("add"), QStringLiteral(R"(<path d="M12 5v14M5 12h14"/>)")},
        {QStringLiteral("edit"),
         QStringLiteral(R"(<path d="M4 20h4L19 9l-4-4L4 16z"/><path d="M13 7l4 4"/>)")},
        {QStringLiteral("delete"),
         QStringLiteral(R"(<path d="M4.5 7h15M9 7V4h6v3M6.5 7l1 13.5h9l1-13.5M10 11v6M14 11v6"/>)")},
        {QStringLiteral("chevron_right"), QStringLiteral(R"(<path d="M9 5l7 7-7 7"/>)")},
        {QStringLiteral("expand_more"), QStringLiteral(R"(<path d="M6 9.5l6 6 6-6"/>)")},
        {QStringLiteral("chevron_left"), QStringLiteral(R"(<path d="M15 5l-7 7 7 7"/>)")},
        {QStringLiteral("menu"), QStringLiteral(R"(<path d="M4 6.5h16M4 12h16M4 17.5h16"/>)")},
        {QStringLiteral("apps"),
         QStringLiteral(
             R"(<path d="M5 5h2v2H5zM11 5h2v2h-2zM17 5h2v2h-2zM5 11h2v2H5zM11 11h2v2h-2zM17 11h2v2h-2z)"
             R"(M5 17h2v2H5zM11 17h2v2h-2zM17 17h2v2h-2z"/>)")},
        {QStringLiteral("wallet"), QStringLiteral(R"(<rect x="3" y="6.5" width="18" height="13" rx="2"/>)"
                                                  R"(<path d="M5 6.5l10-3.5 1.5 3.5M15.5 13h3"/>)")},
        {QStringLiteral("timeline"),
         QStringLiteral(
             R"(<path d="M3 12h4M11 12h2M17 12h4"/><circle cx="9" cy="12" r="2"/><circle cx="15" cy="12" r="2"/>)")},
        {QStringLiteral("shield"),
         QStringLiteral(R"(<path d="M12 3l8 3v6c0 5-3.5 8.2-8 9.3-4.5-1.1-8-4.3-8-9.3V6z"/>)")},
        {QStringLiteral("hub"),
         QStringLiteral(R"(<circle cx="12" cy="12" r="2.5"/><circle cx="12" cy="4" r="1.8"/><circle cx="19" cy="17" r="1.8"/>)"
                        R"(<circle cx="5" cy="17" r="1.8"/><path d="M12 6v3.5M17.4 16l-3.3-2.6M6.6 16l3.3-2.6"/>)")},
        {QStringLiteral("link"),
         QStringLiteral(R"(<path d="M10 14a4.5 4.5 0 0 0 6.4 0l3-3a4.5 4.5 0 0 0-6.4-6.4l-1.2 1.2"/>)"
                        R"(<path d="M14 10a4.5 4.5 0 0 0-6.4 0l-3 3a4.5 4.5 0 0 0 6.4 6.4l1.2-1.2"/>)")},
        {QStringLiteral("update"),
         QStringLiteral(R"(<path d="M20 12a8 8 0 1 1-2.3-5.7L20 8.5M20 3.5v5h-5"/><path d="M12 8v4.5l3 1.8"/>)")},
        {QStringLiteral("open_in_new"),
         QStringLiteral(R"(<path d="M19 13.5V19a1.5 1.5 0 0 1-1.5 1.5h-12A1.5 1.5 0 0 1 4 19V7a1.5 1.5 0 0 1 1.5-1.5H11)"
                        R"(M14.5 3.5h6v6M20.5 3.5l-9 9"/>)")},
        {QStringLiteral("leaf"),
         QStringLiteral(
             R"(<path d="M5 19c0-9 6-14.5 15-14.5 0 9-5.5 15-15 14.5z"/><path d="M5 19l8.5-8.5"/>)")},
    };
    return table;
}

QByteArray svgFor(const QString& name, const QColor& color) {
    return QStringLiteral(
               R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="%1" )"
               R"(stroke-opacity="%2" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round">%3</svg>)")
        .arg(color.name(QColor::HexRgb))
        .arg(color.alphaF())
        .arg(shapes().value(name))
        .toUtf8();
}

class HudIconEngine : public QIconEngine {
public:
    HudIconEngine(QString name, QColor color) : name(std::move(name)), color(color) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = color;
        if (mode == QIcon::Disabled) c.setAlphaF(c.alphaF() * 0.4f);
        QSvgRenderer renderer(svgFor(name, c));
        const int side = qMin(rect.width(), rect.height());
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side,
                           side);
        renderer.render(painter, square);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        if (size.width() == size.height() && mode == QIcon::Normal) return hudIconPixmap(name, color, size.width());
        QPixmap pix(size);
        pix.fill(Qt::transparent);
        QPainter p(&pix);
        p.setRenderHint(QPainter::Antialiasing);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pix;
    }
    QIconEngine* clone() const override { return new HudIconEngine(name, color); }

private:
    QString name;
    QColor color;
};

} // namespace

bool hasHudIcon(const QString& name) {
    return shapes().contains(name);
}

QIcon hudIcon(const QString& name, const QColor& color) {
    if (!hasHudIcon(name)) return {};
    return QIcon(new HudIconEngine(name, color));
}

namespace {

QPixmap drawIcon(const QString& name, const QColor& color, int size) {
    QPixmap pix(size, size);
    pix.fill(Qt::transparent);
    QPainter p(&pix);
    p.setRenderHint(QPainter::Antialiasing);
    QSvgRenderer renderer(svgFor(name, color));
    renderer.render(&p, QRectF(0, 0, size, size));
    return pix;
}

} // namespace

QPixmap hudIconPixmap(const QString& name, const QColor& color, int size) {
    if (!hasHudIcon(name)) return {};
    // Pages show the same few icons in the same colours again and again, and
    // drawing one from its SVG costs more than the rest of its card.
    const QString key = QStringLiteral("hudicon:%1:%2:%3").arg(name).arg(color.rgba(), 8, 16).arg(size);
    return rememberedPixmap(key, [&] { return drawIcon(name, color, size); });
}
