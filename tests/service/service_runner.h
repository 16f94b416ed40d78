#pragma once
// Runs the real astro-service binary on a free port (it prints the port it took)
// with a given data folder, and speaks to it with an HTTP client.

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <httplib.h>

class ServiceProcess {
public:
    bool start(const QString& dataDir) {
        process.setProgram(QStringLiteral(ASTRO_SERVICE_BIN));
        process.setArguments({"--port", "0", "--data", dataDir});
        process.setProcessChannelMode(QProcess::SeparateChannels);
        process.start();
        if (!process.waitForStarted(10000)) return false;
        const QRegularExpression listening(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
        QByteArray out;
        while (process.waitForReadyRead(15000)) {
            out += process.readAllStandardOutput();
            const auto match = listening.match(QString::fromUtf8(out));
            if (match.hasMatch()) {
                port = match.captured(1).toInt();
                return true;
            }
        }
        return false;
    }
    ~ServiceProcess() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(60, 0);
        c.set_url_encode(false); // send targets exactly as written, already encoded
        return c;
    }
    QProcess process;
    int port = 0;
};
