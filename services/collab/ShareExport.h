#pragma once
// What a collaborator can play of a project (the plug-in inventory), laying
// rendered patterns into a copy of the project as audio stand-ins, and
// taking stand-ins away again once the patterns play here. Works on state
// copies; the open project is never touched. [[ gui_thread ]]

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace morvellan { struct ProjectState; }

namespace shareexport {

/** Instance ids from here on belong to plug-ins that did not load here. */
inline constexpr int kNotLoadedFirst = 1900000000;

struct Options
{
    int mode = 1; // 0 they have everything, 1 only stock devices, 2 `theirPlugins`
    QSet<QString> theirPlugins; // normalised names
};

struct RenderJob
{
    int trackIndex = 0;
    int clipIndex = 0;
    QString patternId;
};

struct Inventory
{
    QSet<int> cantPlayIds;
    QList<QString> cantPlayNames;
    QList<RenderJob> jobs;
    QList<QString> patternIds;
    QList<QString> notHeard;
    QList<QString> notLoaded;
};

Inventory takeInventory(const morvellan::ProjectState& state, const Options& options);

struct PatternRender
{
    QString path;
    double fileSeconds = 0.0;
    double loopSeconds = 0.0;
    QString name;
    QString hash;
    QList<QString> needs;
    int sampleRate = 44100;
};

struct PlaceCounts
{
    int placed = 0;
    int failed = 0;
};

/** Lays the renders as audio clips on "(audio)" tracks beside their pattern
    clips, which are muted. */
PlaceCounts placePatternRenders(morvellan::ProjectState& state, const Inventory& inventory,
                                const QHash<QString, PatternRender>& renders, double secondsPerStep);

/** The "(audio)" track id for the source track at `trackPosition`, made on
    first call; -1 when 128 track ids are in use. */
int audioTrackFor(morvellan::ProjectState& state, int trackPosition, QHash<int, int>& table, int& nextTrackId,
                  int& added);

/** The manifest entries of the stand-ins whose files lie in `rendersFolder`. */
QJsonArray listStandIns(const morvellan::ProjectState& state, const QString& rendersFolder);

} // namespace shareexport

namespace collab {

struct StandInOutcome
{
    int retired = 0;
    int kept = 0;
    QList<QString> keptNames;
};

/** Removes the untouched stand-ins of patterns `canPlay` accepts and unmutes
    their pattern clips; counts and names the others. */
StandInOutcome retireStandIns(morvellan::ProjectState& state, const QJsonArray& standIns,
                              const std::function<bool(const QString& patternId)>& canPlay);

} // namespace collab

/** The patterns of a project that this computer's plug-ins cannot play. */
QSet<QString> patternsUnplayableHere(morvellan::ProjectState project);
