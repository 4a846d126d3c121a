// Download throughput of the updater's HTTP path: fetches one file from a server the way
// an update does (2,048-byte pieces, SHA-256, flushed to disk, renamed over its target)
// and prints the bytes and seconds. bench/updater_download.sh runs it next to curl.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkReply>
#include <QUrl>

#include <cstdio>
#include <memory>

#include "updater/download_run.h"
#include "updater/update_session.h"

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr,
                     "usage: %s <http://host:port/path> <target file> <sha256 hex or \"-\">\n",
                     argv[0]);
        return 2;
    }
    QUrl server;
    QString objectPath;
    if (updater::UpdateSession::splitUrl(args[1], server, objectPath) !=
        updater::UpdateSession::UrlCheck::Ok) {
        std::fprintf(stderr, "not an http URL: %s\n", qPrintable(args[1]));
        return 2;
    }
    updater::UpdateSession session(server, 5000, 30000);
    {
        // curl's time counts from its first request; bring the network stack's thread up
        // first, so that both figures measure the transfer.
        std::unique_ptr<QNetworkReply> warmUp(session.get(QStringLiteral("/")));
        QEventLoop loop;
        QObject::connect(warmUp.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!warmUp->isFinished()) loop.exec();
    }
    updater::FileEntry file;
    file.index = 1;
    file.objectPath = objectPath;
    file.target = args[2];
    if (args[3] != QLatin1String("-")) file.sha256 = args[3].toLatin1();
    updater::DownloadRun run(session, {file});

    int rc = 0;
    QObject::connect(&run, &updater::DownloadRun::succeeded, &app, [&] { app.quit(); });
    QObject::connect(&run, &updater::DownloadRun::failed, &app,
                     [&](const updater::DownloadFailure& f) {
                         std::fprintf(stderr, "failed: %s\n", qPrintable(f.detail));
                         rc = 1;
                         app.quit();
                     });
    QElapsedTimer timer;
    timer.start();
    run.start();
    app.exec();
    const double seconds = timer.nsecsElapsed() / 1e9;
    if (rc == 0) std::printf("%.6f\n", seconds);
    return rc;
}
