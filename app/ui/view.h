#pragma once
// The reading frame: runs one reading operation and shows progress, the error with
// "Try again", or the screen's layout of the reply (after the offline note when the
// reply is the stored copy). Also the PDF download button and openPdf.

#include "api/astro_service.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>

class AppContext;
class RequestGroup;
class QVBoxLayout;

// Starts the fetch. Must not be a coroutine lambda that captures: return the task of
// a service call, e.g. [&svc, person] { return svc.kundli(person); }.
using ReadingLoad = std::function<QCoro::Task<Reading>()>;
// Lays out the reply's fields; the frame owns the returned widget.
using ReadingBuilder = std::function<QWidget*(const Json& data)>;

class ReadingView : public QWidget {
    Q_OBJECT
public:
    enum class State { Loading, Failed, Ready };

    // Starts the first fetch at once.
    ReadingView(ReadingLoad load, ReadingBuilder builder, QString reloadKey = {}, QWidget* parent = nullptr);
    ~ReadingView() override;

    // A rebuild of the screen: fetches again (with `load`) only when `reloadKey`
    // differs from the last one; otherwise keeps the shown reply.
    void update(ReadingLoad load, const QString& reloadKey);
    void setReloadKey(const QString& reloadKey);
    const QString& reloadKey() const { return key; }
    void setBuilder(ReadingBuilder builder);

    // Fetches again and rebuilds; a fetch still running is abandoned.
    void reload();
    // Re-runs the builder on the reply already held (no fetch). A language change does this.
    void rebuild();

    State state() const { return current; }
    bool offline() const { return reading.offline; }
    const Json& data() const { return reading.data; }
    QString errorText() const { return error; }
    QWidget* content() const { return built; }
    int fetchCount() const { return fetches; }
    // A very long reply is laid out in part (see reply::forLayout) until the user asks
    // for all of it.
    bool shownInPart() const { return inPart; }
    void showAll();

signals:
    // The frame changed what it shows (loading, failed, ready).
    void stateChanged(ReadingView::State state);

private:
    QCoro::Task<> run(int generation, QCoro::Task<Reading> task);
    void showLoading();
    void showFailed();
    void showReady();
    void clearBody();
    void placeBody();

    ReadingLoad loadFn;
    ReadingBuilder builderFn;
    QString key;
    State current = State::Loading;
    Reading reading;
    QString error;
    int generation = 0;
    int fetches = 0;
    bool wantAll = false;
    bool inPart = false;
    QVBoxLayout* column = nullptr;
    QWidget* body = nullptr;
    QWidget* built = nullptr;
    // The running fetch's requests: ended when a newer fetch starts or the frame closes.
    std::unique_ptr<RequestGroup> requests;
};

// "No internet — showing the copy saved on this device." in an amber panel.
class OfflineNote : public QWidget {
    Q_OBJECT
public:
    explicit OfflineNote(QWidget* parent = nullptr);
};

// "Only the first part of this long reading is shown." with a "Show all" button.
class PartialNote : public QWidget {
    Q_OBJECT
public:
    explicit PartialNote(QWidget* parent = nullptr);
    QPushButton* button() const { return all; }

private:
    QPushButton* all;
};

// An outlined button with a PDF icon that runs openPdf.
class PdfButton : public QPushButton {
    Q_OBJECT
public:
    // `label` is English and translated here.
    PdfButton(AppContext& ctx, QString path, QString fileName, const QString& label,
              QWidget* parent = nullptr);

private:
    AppContext& ctx;
    QString path;
    QString fileName;
};

// Downloads the PDF at `path` (an address from AstroService::pdfUrl), saves it as
// `fileName` under "<downloads or temp>/KOVA Astro" (replacing a file of that name)
// and opens it. Every outcome is told in the message bar. Resolves with the saved
// path, or an empty text when nothing was saved. `fileName` is reduced to its last
// path component, so a name from a reply cannot leave the folder.
QCoro::Task<QString> openPdf(AppContext& ctx, QString path, QString fileName);
