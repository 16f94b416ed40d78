#pragma once
// The root: owns the app context for the whole run and the main window.

#include "core/app_context.h"

#include <QWidget>
#include <memory>

class HomeShell;
class StackNavigator;
class MessageBar;

class AppWindow : public QWidget {
    Q_OBJECT
public:
    explicit AppWindow(AppContext& ctx, QWidget* parent = nullptr);
    ~AppWindow() override;
    HomeShell* shell() const { return home; }
    StackNavigator* navigator() const { return stack; }

private:
    void retranslate();

    AppContext& ctx;
    StackNavigator* stack = nullptr;
    HomeShell* home = nullptr;
    std::unique_ptr<MessageBar> messageBar;
};

class AstroApp {
public:
    explicit AstroApp(std::unique_ptr<AppContext> context);
    ~AstroApp();

    AppContext& context() { return *ctx; }
    AppWindow& window() { return *win; }
    // The loads of start-up; none is awaited.
    void start();

private:
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<AppWindow> win;
};
