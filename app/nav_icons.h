#pragma once
// Small line icons for the shell, painted so they take any colour.

#include <QColor>
#include <QIcon>
#include <QPixmap>

enum class NavIcon {
    Sun,
    Grid,
    Heart,
    Stars,
    Globe,
    SpeakingHead,
    Moon,
    Translate,
    SignIn,
    AccountCircle,
    Check
};

QPixmap navIconPixmap(NavIcon icon, const QColor& color, int size, qreal dpr = 1.0);
QIcon navIcon(NavIcon icon, const QColor& color, int size = 24);
