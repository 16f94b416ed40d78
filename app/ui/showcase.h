#pragma once
// A hidden page that shows every shared card, a tag row, a score bar and a chart on
// the HUD background: for looking at the look, not for users.

class AppContext;
class QWidget;

QWidget* buildShowcase(AppContext& ctx);
