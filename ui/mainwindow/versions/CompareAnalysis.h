#pragma once
// What two renders of a project sound like against each other: per-bin
// envelopes of both sides, their difference and the places where they
// differ. Read by the versions overlay's compare view. [[ any_thread ]]

#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace versionab {

struct CompareRegion
{
    double start = 0.0;     // seconds
    double end = 0.0;       // seconds
    double amount = 0.0;    // how different, 0..1
    QString description;
};

struct CompareAnalysis
{
    int bins = 0;
    double duration = 0.0;            // seconds
    std::vector<float> envelopeA;     // 0..1 per bin
    std::vector<float> envelopeB;
    std::vector<float> difference;    // 0..1 per bin
    QList<CompareRegion> regions;     // in time order
    QList<int> displayOrder;          // indexes into regions, largest difference first
    QStringList summary;
    int generation = 0;               // raised by each analysis the engine keeps
};

/** Envelopes and differences of two interleaved renders over at most 400
    bins of the longer one. Lists no regions and no summary lines yet. */
CompareAnalysis analyseCompareRenders(const std::vector<float>& a, int channelsA, int rateA,
                                      const std::vector<float>& b, int channelsB, int rateB);

} // namespace versionab
