#pragma once
// The engine's loaded plug-ins as ids and names. [[ gui_thread ]]

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>

/** Every live instance of the engine with the name its back end gives (names of
    up to 127 characters; empty when the back end gives none). */
QList<QPair<std::int32_t, QString>> listEnginePlugins();
