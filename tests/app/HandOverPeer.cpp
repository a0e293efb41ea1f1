// A second process for the hand-over tests, standing in for another launch.
//   handover_peer send <text> [write time-out ms]   exit 0 when handed over, else 1
//   handover_peer receive <ms> [uid]                 listens for <ms>; prints
//       "listening", then "file:<text>" or "link:<text>" per dispatched text.
// With a uid the receiver drops to that user (and its group) first.
#include "app/SingleInstance.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "send") == 0) {
        QCoreApplication app(argc, argv);
        const int timeout = argc >= 4 ? std::atoi(argv[3]) : 60000;
        return projectlaunch::sendToRunningInstance(QString::fromLocal8Bit(argv[2]), timeout) ? 0 : 1;
    }
    if (argc >= 3 && std::strcmp(argv[1], "receive") == 0) {
        if (argc >= 4) {
            const auto id = static_cast<uid_t>(std::strtoul(argv[3], nullptr, 10));
            if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
                return 3;
        }
        QCoreApplication app(argc, argv);
        auto print = [](const char* kind, const QString& text) {
            std::printf("%s:%s\n", kind, text.toUtf8().constData());
            std::fflush(stdout);
        };
        projectlaunch::Receiver receiver([&](const QString& t) { print("file", t); },
                                         [&](const QString& t) { print("link", t); });
        if (receiver.isListening()) {
            std::printf("listening\n");
            std::fflush(stdout);
        }
        QTimer::singleShot(std::atoi(argv[2]), &app, &QCoreApplication::quit);
        return app.exec();
    }
    std::fprintf(stderr, "usage: handover_peer send <text> [ms] | receive <ms> [uid]\n");
    return 2;
}
