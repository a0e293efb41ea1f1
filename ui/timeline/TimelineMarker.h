#pragma once
// A song marker as the timeline holds it; also a tempo change (tempo above 0)
// and a metre change (numerator and denominator above 0). Group 1 marks a
// point of the song's own tempo.

#include <QColor>
#include <QList>
#include <QString>

struct TimelineMarker
{
    int id = 0;             // 1 or more, unique
    double beats = 0.0;
    QString name;
    QColor colour;          // invalid = default
    double tempo = 0.0;     // 0 or less: no tempo change
    int tempoShape = 0;     // 0..3; 2 is the bent curve
    double tempoBend = 0.0; // -1..1, shape 2 only
    int sigNum = 0;         // 0 = no metre change
    int sigDen = 0;
    int group = 0;

    bool operator==(const TimelineMarker&) const = default;
};

using TimelineMarkers = QList<TimelineMarker>;
