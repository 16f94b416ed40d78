#include "nav_icons.h"

#include "ui/remembered.h"

#include <QPainter>
#include <QPainterPath>
#include <QtMath>

namespace {

void drawIcon(QPainter& p, NavIcon icon, qreal s) {
    const qreal c = s / 2;
    switch (icon) {
    case NavIcon::Sun: {
        p.drawEllipse(QPointF(c, c), s * 0.2, s * 0.2);
        for (int i = 0; i < 8; ++i) {
            qreal a = i * M_PI / 4;
            p.drawLine(QPointF(c + std::cos(a) * s * 0.3, c + std::sin(a) * s * 0.3),
                       QPointF(c + std::cos(a) * s * 0.44, c + std::sin(a) * s * 0.44));
        }
        break;
    }
    case NavIcon::Grid: {
        qreal m = s * 0.14, step = (s - 2 * m) / 4;
        for (int i = 0; i <= 4; ++i) {
            p.drawLine(QPointF(m + i * step, m), QPointF(m + i * step, s - m));
            p.drawLine(QPointF(m, m + i * step), QPointF(s - m, m + i * step));
        }
        break;
    }
    case NavIcon::Heart: {
        QPainterPath path;
        path.moveTo(c, s * 0.82);
        path.cubicTo(s * 0.1, s * 0.5, s * 0.12, s * 0.18, c, s * 0.32);
        path.cubicTo(s * 0.88, s * 0.18, s * 0.9, s * 0.5, c, s * 0.82);
        p.drawPath(path);
        break;
    }
    case NavIcon::Stars: {
        auto star = [&p](QPointF at, qreal r) {
            QPainterPath path;
            for (int i = 0; i < 8; ++i) {
                qreal a = i * M_PI / 4 - M_PI / 2;
                qreal rr = (i % 2 == 0) ? r : r * 0.32;
                QPointF pt(at.x() + std::cos(a) * rr, at.y() + std::sin(a) * rr);
                i == 0 ? path.moveTo(pt) : path.lineTo(pt);
            }
            path.closeSubpath();
            p.drawPath(path);
        };
        star(QPointF(s * 0.4, s * 0.56), s * 0.3);
        star(QPointF(s * 0.76, s * 0.24), s * 0.16);
        break;
    }
    case NavIcon::Globe: {
        p.drawEllipse(QPointF(c, c), s * 0.38, s * 0.38);
        p.drawEllipse(QPointF(c, c), s * 0.16, s * 0.38);
        p.drawLine(QPointF(s * 0.12, c), QPointF(s * 0.88, c));
        break;
    }
    case NavIcon::SpeakingHead: {
        QPainterPath head;
        head.addEllipse(QPointF(s * 0.38, s * 0.4), s * 0.2, s * 0.22);
        p.drawPath(head);
        p.drawLine(QPointF(s * 0.18, s * 0.86), QPointF(s * 0.58, s * 0.86));
        p.drawArc(QRectF(s * 0.56, s * 0.24, s * 0.2, s * 0.32), -60 * 16, 120 * 16);
        p.drawArc(QRectF(s * 0.6, s * 0.14, s * 0.3, s * 0.52), -60 * 16, 120 * 16);
        break;
    }
    case NavIcon::Moon: {
        QPainterPath outer;
        outer.addEllipse(QPointF(c, c), s * 0.36, s * 0.36);
        QPainterPath cut;
        cut.addEllipse(QPointF(c + s * 0.18, c - s * 0.12), s * 0.3, s * 0.3);
        p.setBrush(p.pen().color());
        p.drawPath(outer.subtracted(cut));
        p.setBrush(Qt::NoBrush);
        break;
    }
    case NavIcon::Translate: {
        // Drawn with strokes, not text: a font lookup for the Devanagari letter
        // would cost more at start-up than everything else on the toolbar.
        p.drawLine(QPointF(s * 0.08, s * 0.62), QPointF(s * 0.27, s * 0.12));
        p.drawLine(QPointF(s * 0.27, s * 0.12), QPointF(s * 0.46, s * 0.62));
        p.drawLine(QPointF(s * 0.15, s * 0.44), QPointF(s * 0.39, s * 0.44));
        p.drawLine(QPointF(s * 0.5, s * 0.5), QPointF(s * 0.96, s * 0.5));
        p.drawLine(QPointF(s * 0.84, s * 0.5), QPointF(s * 0.84, s * 0.94));
        QPainterPath hook;
        hook.moveTo(s * 0.58, s * 0.56);
        hook.cubicTo(s * 0.76, s * 0.56, s * 0.76, s * 0.72, s * 0.6, s * 0.72);
        hook.cubicTo(s * 0.78, s * 0.72, s * 0.8, s * 0.9, s * 0.62, s * 0.9);
        p.drawPath(hook);
        break;
    }
    case NavIcon::SignIn: {
        p.drawLine(QPointF(s * 0.5, s * 0.16), QPointF(s * 0.82, s * 0.16));
        p.drawLine(QPointF(s * 0.82, s * 0.16), QPointF(s * 0.82, s * 0.84));
        p.drawLine(QPointF(s * 0.82, s * 0.84), QPointF(s * 0.5, s * 0.84));
        p.drawLine(QPointF(s * 0.14, c), QPointF(s * 0.62, c));
        p.drawLine(QPointF(s * 0.48, s * 0.34), QPointF(s * 0.64, c));
        p.drawLine(QPointF(s * 0.48, s * 0.66), QPointF(s * 0.64, c));
        break;
    }
    case NavIcon::AccountCircle: {
        p.drawEllipse(QPointF(c, c), s * 0.4, s * 0.4);
        p.drawEllipse(QPointF(c, s * 0.4), s * 0.13, s * 0.13);
        p.drawArc(QRectF(s * 0.26, s * 0.58, s * 0.48, s * 0.4), 20 * 16, 140 * 16);
        break;
    }
    case NavIcon::Check: {
        p.drawLine(QPointF(s * 0.18, s * 0.52), QPointF(s * 0.4, s * 0.74));
        p.drawLine(QPointF(s * 0.4, s * 0.74), QPointF(s * 0.84, s * 0.28));
        break;
    }
    }
}

} // namespace

QPixmap navIconPixmap(NavIcon icon, const QColor& color, int size, qreal dpr) {
    // The nav strips ask for the same dozen icons each time they refresh, and stroking
    // one costs more than the rest of the refresh.
    const QString key = QStringLiteral("navicon:%1:%2:%3:%4")
                            .arg(static_cast<int>(icon))
                            .arg(color.rgba(), 8, 16)
                            .arg(size)
                            .arg(dpr);
    return rememberedPixmap(key, [&] {
        QPixmap pm(QSize(size, size) * dpr);
        pm.setDevicePixelRatio(dpr);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, std::max(1.5, size / 12.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        drawIcon(p, icon, size);
        p.end();
        return pm;
    });
}

QIcon navIcon(NavIcon icon, const QColor& color, int size) {
    return QIcon(navIconPixmap(icon, color, size, 2.0));
}
