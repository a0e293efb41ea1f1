// Pieces shared by the tests that apply a project to the window and build it back.
#pragma once

#include "model/ProjectState.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>

#include <string>

namespace projecttest {

/** The state as indented JSON, for readable comparisons. */
inline std::string json(const morvellan::ProjectState& s)
{
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Indented).toStdString();
}

/** Waits (bounded) until the condition holds; true when it did. */
template <typename F>
bool waitFor(F condition, int ms = 10000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

} // namespace projecttest
