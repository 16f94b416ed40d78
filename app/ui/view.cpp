#include "ui/view.h"

#include "api/api.h"
#include "core/layout_limits.h"
#include "core/app_context.h"
#include "core/request_group.h"
#include "i18n/i18n.h"
#include "theme.h"
#include "ui/common.h"
#include "ui/hud.h"
#include "ui/icons.h"
#include "ui/overlays.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QVBoxLayout>

// ---- ReadingView

namespace {
QWidget* tooLongNote();
}

ReadingView::ReadingView(ReadingLoad load, ReadingBuilder builder, QString reloadKey, QWidget* parent)
    : QWidget(parent), loadFn(std::move(load)), builderFn(std::move(builder)), key(std::move(reloadKey)) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Texts follow the language without a new fetch.
    connect(&appLang(), &ObservableBase::changed, this, &ReadingView::rebuild);
    reload();
}

ReadingView::~ReadingView() {
    // Ending the requests resumes the fetch at once: the new generation makes it drop
    // its result instead of showing it in a closing frame.
    ++generation;
    requests.reset();
}

void ReadingView::update(ReadingLoad load, const QString& reloadKey) {
    loadFn = std::move(load);
    setReloadKey(reloadKey);
}

void ReadingView::setReloadKey(const QString& reloadKey) {
    if (reloadKey == key) return;
    key = reloadKey;
    reload();
}

void ReadingView::setBuilder(ReadingBuilder builder) {
    builderFn = std::move(builder);
    rebuild();
}

void ReadingView::reload() {
    const int mine = ++generation;
    requests.reset(); // the fetch this one replaces is no longer wanted
    ++fetches;
    current = State::Loading;
    showLoading();
    emit stateChanged(current);
    if (!loadFn) {
        error = QStringLiteral("Something went wrong.");
        current = State::Failed;
        showFailed();
        emit stateChanged(current);
        return;
    }
    try {
        requests = std::make_unique<RequestGroup>();
        RequestGroup::Joining joining(*requests);
        run(mine, loadFn());
    } catch (...) {
        // A load that fails before it starts is shown like any other failure.
        error = QStringLiteral("Something went wrong.");
        current = State::Failed;
        showFailed();
        emit stateChanged(current);
    }
}

QCoro::Task<> ReadingView::run(int mine, QCoro::Task<Reading> task) {
    QPointer<ReadingView> self(this);
    Reading result;
    QString message;
    bool ok = false;
    try {
        result = co_await std::move(task);
        ok = true;
    } catch (const ApiException& e) {
        message = e.message;
    } catch (...) {
        message = QStringLiteral("Something went wrong.");
    }
    // A frame that is gone, or that started a newer fetch, drops this result.
    if (!self || self->generation != mine) co_return;
    if (ok) {
        reading = std::move(result);
        wantAll = false;
        error.clear();
        current = State::Ready;
        showReady();
    } else {
        error = message;
        current = State::Failed;
        showFailed();
    }
    emit stateChanged(current);
}

void ReadingView::rebuild() {
    if (current == State::Ready)
        showReady();
    else if (current == State::Failed)
        showFailed();
}

void ReadingView::showAll() {
    if (wantAll) return;
    wantAll = true;
    if (current == State::Ready) showReady();
}

void ReadingView::clearBody() {
    built = nullptr;
    if (!body) return;
    column->removeWidget(body);
    body->hide();
    // Later: the press of "Try again" that got us here is still being delivered.
    body->deleteLater();
    body = nullptr;
}

void ReadingView::placeBody() {
    column->addWidget(body);
    // A layout shows a new child on a later turn of the event loop, and the pages
    // around it grow to fit on later turns still: the next frame could go out without
    // the body, or with it squeezed into the old height. Shown and laid out now, it is
    // whole in that frame. In a hidden view it waits for the view, as before.
    body->show();
    if (isVisible()) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void ReadingView::showLoading() {
    clearBody();
    body = new QWidget(this);
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(40, 40, 40, 40);
    box->addWidget(new Spinner, 0, Qt::AlignHCenter | Qt::AlignTop);
    box->addStretch(1);
    placeBody();
}

void ReadingView::showFailed() {
    clearBody();
    body = new QWidget(this);
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(24, 24, 24, 24);
    box->setSpacing(0);
    box->addWidget(new EmptyState(QStringLiteral("cloud_off"), t(error)));
    box->addSpacing(12);
    auto* retry = hudButton(t("Try again"), ButtonKind::Filled, QStringLiteral("refresh"));
    connect(retry, &QPushButton::clicked, this, &ReadingView::reload);
    box->addWidget(retry, 0, Qt::AlignHCenter);
    box->addStretch(1);
    placeBody();
}

void ReadingView::showReady() {
    clearBody();
    body = new QWidget(this);
    auto* box = new QVBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (reading.offline) box->addWidget(new OfflineNote);
    // Laying out every entry of a huge list would freeze the window: the builder gets
    // a bounded copy unless the user asked for everything.
    // "Show all" raises the limits but keeps a ceiling: tens of thousands of widgets
    // in one parent overflow the stack when painted.
    const reply::LayoutCopy part =
        reply::forLayout(reading.data, wantAll ? reply::kShowAllLimits : reply::LayoutLimits{});
    inPart = part.cut;
    if (inPart && !wantAll) {
        auto* note = new PartialNote;
        connect(note->button(), &QPushButton::clicked, this, &ReadingView::showAll);
        box->addWidget(note);
    } else if (inPart) {
        box->addWidget(tooLongNote());
    }
    const Json& shown = inPart ? part.value : reading.data;
    built = builderFn ? builderFn(shown) : nullptr;
    if (built)
        box->addWidget(built, 1);
    else
        box->addStretch(1);
    placeBody();
}

// ---- OfflineNote

namespace {
// A tinted panel with an icon and `text`; returns the row to add to.
QHBoxLayout* noteRow(QWidget* host, const QString& text, const QColor& tone, const QString& icon,
                     const QMargins& margins) {
    auto* outer = new QVBoxLayout(host);
    outer->setContentsMargins(0, 0, 0, 12);
    auto* panel = new HudPanel(hudPanel(0.2, 10, tone));
    outer->addWidget(panel);
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(margins);
    row->setSpacing(0);
    auto* mark = new QLabel;
    mark->setPixmap(hudIconPixmap(icon, tone, 18));
    mark->setFixedSize(18, 18);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    row->addSpacing(8);
    row->addWidget(styledLabel(text, TextStyle::BodyMedium), 1);
    return row;
}
} // namespace

OfflineNote::OfflineNote(QWidget* parent) : QWidget(parent) {
    noteRow(this, t("No internet — showing the copy saved on this device."), QColor(palette::amber),
            QStringLiteral("cloud_off"), QMargins(12, 8, 12, 8));
}

// ---- PartialNote

namespace {

QWidget* tooLongNote() {
    auto* note = new QWidget;
    noteRow(note, t("This reading is too long to show in full."), QColor(palette::gold), QStringLiteral("info"),
            QMargins(12, 6, 8, 6));
    return note;
}
} // namespace

PartialNote::PartialNote(QWidget* parent) : QWidget(parent) {
    QHBoxLayout* row = noteRow(this, t("Only the first part of this long reading is shown."), QColor(palette::gold),
                               QStringLiteral("info"), QMargins(12, 6, 8, 6));
    row->addSpacing(8);
    all = hudButton(t("Show all"), ButtonKind::Text);
    row->addWidget(all, 0, Qt::AlignVCenter);
}


// ---- PdfButton and openPdf

PdfButton::PdfButton(AppContext& context, QString pdfPath, QString name, const QString& label,
                     QWidget* parent)
    : QPushButton(t(label), parent), ctx(context), path(std::move(pdfPath)), fileName(std::move(name)) {
    setProperty("kind", QStringLiteral("outlined"));
    setIcon(hudIcon(QStringLiteral("pdf"), currentHudTheme().colors.primary));
    setIconSize(QSize(18, 18));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    connect(this, &QPushButton::clicked, this, [this] { openPdf(ctx, path, fileName); });
}

namespace {

// The last component of a name, whichever separator it uses; never "." or "..".
QString safeFileName(const QString& name) {
    QString last = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
    last.remove(QLatin1Char(':'));
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String(".."))
        return QStringLiteral("document.pdf");
    return last;
}

} // namespace

QCoro::Task<QString> openPdf(AppContext& context, QString path, QString fileName) {
    AppContext* ctx = &context;
    showMessage(*ctx, t("Preparing the PDF…"), 2000);
    try {
        const QByteArray bytes = co_await ctx->svc().pdf(path);
        QString base = ctx->platform().downloadsDir();
        if (base.isEmpty()) base = ctx->platform().tempDir();
        QDir folder(base);
        if (!folder.mkpath(QStringLiteral("KOVA Astro")) || !folder.cd(QStringLiteral("KOVA Astro")))
            throw std::runtime_error("no folder");
        const QString full = QDir::toNativeSeparators(folder.filePath(safeFileName(fileName)));
        // Written aside and renamed over the old file, so a failed write leaves no torn PDF.
        QSaveFile file(full);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw std::runtime_error("not written");
        if (!ctx->platform().openFile(full)) showMessage(*ctx, t("Saved") + QStringLiteral(": ") + full);
        co_return full;
    } catch (const ApiException& e) {
        showMessage(*ctx, t(e.message));
    } catch (...) {
        showMessage(*ctx, t("Could not reach KOVA — check your internet connection."));
    }
    co_return QString();
}
