#pragma once
// The pages of the home shell's six tabs.

class AppContext;
class QWidget;

QWidget* makeTabScreen(AppContext& ctx, int index);
