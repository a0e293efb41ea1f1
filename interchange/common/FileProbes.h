#pragma once
// File probes behind the plug-in checks, and the metre changes of a marker
// list as the project exporters write them.

#include "model/MarkerState.h"

#include <QByteArray>
#include <QList>
#include <QString>

/** Whether the file is readable, 1 byte to 2 GiB, and holds every needle. */
bool fileContainsAll(const QString& path, const QList<QByteArray>& needles);

/** The "ProgramData" folder a Windows plug-in at pluginPath sees, with forward slashes. */
QString programDataFolder(const QString& pluginPath);

struct TimeSignatureChange {
    double beats = 0.0;
    int numerator = 4;
    int denominator = 4;
};

/** The markers that carry a metre change, in list order, none before beat 0. */
QList<TimeSignatureChange> timeSignatureChanges(const QList<morvellan::MarkerState>& markers);
