#pragma once
// What the start screen's tests share: a bounded wait on the event loop and the artefact folder.

#include <QDir>
#include <QElapsedTimer>
#include <QString>
#include <QTest>

#include <functional>

/** Runs the event loop until `done` holds or `ms` have passed; says whether it holds. */
inline bool waitFor(const std::function<bool()>& done, int ms = 20000)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QTest::qWait(10);
    return done();
}

inline QString artefacts()
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QStringLiteral(UI_ARTEFACT_DIR "/");
}
