#pragma once
// The frame of a pushed page: a toolbar with a back arrow, a title cut with an
// ellipsis and action buttons on the right, over a body on the HUD background.

#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>

class AppContext;
class HudBackground;
class QHBoxLayout;
class QLabel;
class QToolButton;

class PageScaffold : public QWidget {
    Q_OBJECT
public:
    // `title` is shown as given (translate before).
    PageScaffold(AppContext& ctx, const QString& title, QWidget* body = nullptr, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const { return fullTitle; }
    void setBody(QWidget* body);
    QWidget* body() const;
    // Adds a button at the right end of the toolbar (left of earlier ones' right).
    void addAction(QWidget* button);
    // An icon button with a tooltip (English, translated here).
    QToolButton* addIconAction(const QString& icon, const QString& tooltip, std::function<void()> onClick);

    // Closes this page through the navigator with `result`.
    void closePage(QVariant result = {});
    QToolButton* backButton() const { return back; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    AppContext& ctx;
    QString fullTitle;
    QLabel* titleLabel;
    QToolButton* back;
    QHBoxLayout* actions;
    HudBackground* background;
};
