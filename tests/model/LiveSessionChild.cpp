// A session that takes its folder under the given root, writes one snapshot,
// prints the folder and then waits to be killed. With "between" it then
// queues a second snapshot (with a plug-in) and stops between its two files.
#include "model/ProjectState.h"
#include "model/SessionFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QThreadPool>

#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    SessionSnapshot session(QString::fromLocal8Bit(argv[1]));
    if (!session.ensureFolder())
        return 3;
    morvellan::ProjectState state;
    state.metadata.projectName = QString::fromLocal8Bit(argv[2]);
    QJsonObject summary{{QStringLiteral("projectPath"), QStringLiteral("/songs/crashed.morvellan")},
                        {QStringLiteral("projectName"), state.metadata.projectName},
                        {QStringLiteral("savedAt"), QDateTime::currentDateTime().toString(Qt::ISODate)},
                        {QStringLiteral("mediaFiles"), QJsonArray()}};
    const QByteArray bytes = QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
    if (!session.submit([bytes] { return bytes; }, summary, QImage()))
        return 4;
    QThreadPool::globalInstance()->waitForDone();
    std::printf("%s\n", session.folder().toLocal8Bit().constData());
    std::fflush(stdout);
    if (argc > 3 && std::strcmp(argv[3], "between") == 0) {
        recovery::detail::betweenWrites = [] {
            std::printf("between\n");
            std::fflush(stdout);
            for (;;)
                ::pause();
        };
        state.plugins.append(morvellan::PluginState{});
        const QByteArray later = QJsonDocument(state.toJson()).toJson(QJsonDocument::Compact);
        summary.insert(QStringLiteral("tracks"), 2);
        ::sleep(3); // a later savedAt than the first summary's
        summary.insert(QStringLiteral("savedAt"), QDateTime::currentDateTime().toString(Qt::ISODate));
        if (!session.submit([later] { return later; }, summary, QImage()))
            return 5;
    }
    for (;;)
        ::pause();
}
