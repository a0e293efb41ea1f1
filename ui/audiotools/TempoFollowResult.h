#pragma once
// What the tempo analysis found in a long recording: the beats, the tempo
// segments between them and why it cannot be followed when it cannot. The
// window's tempo follow plans its markers from it.

#include <QList>
#include <QPair>
#include <QString>

namespace audioclips {

struct TempoFollowResult {
    bool ok = false;
    QList<double> pulseTimes;
    int downbeatIndex = 0;
    bool follow = false;
    double tempo = 0.0, lowestTempo = 0.0, highestTempo = 0.0;
    double steadyOnsets = 0.0, followedOnsets = 0.0;
    QList<double> tempoCurve;
    double driftMs = 0.0;
    QString reason;
    QList<double> beatTimes;
    QList<QPair<int, double>> segments; // first beat index, BPM
    double analysisMs = 0.0;
    bool quietLeadIn = false;
};

} // namespace audioclips
