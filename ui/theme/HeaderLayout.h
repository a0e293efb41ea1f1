#pragma once

// The header layout: which controls stand in the seven header zones (the
// three parts of the top bar, the bands above the Patterns and Samples lists
// and the Files tree, the mixer's top row), in which order, and which are
// drawn bare. It travels in LayoutIO::State; the window keeps its current
// lists in the setting "workspace/toolbar".

#include "ui/theme/LayoutIO.h"

#include <QString>
#include <QStringList>

#include <array>

inline constexpr int kHeaderZoneCount = 7;
using HeaderZones = std::array<QStringList, kHeaderZoneCount>;

/** The seven zone keys in zone order. */
const QStringList& headerZoneKeys();

/** The seven zone members of LayoutIO::State in zone order. */
const std::array<QStringList LayoutIO::State::*, kHeaderZoneCount>& headerZoneMembers();

/** The 25 header control keys in catalogue order. */
const QStringList& headerControlKeys();

/** The label of a header control key, `separator` or `transport`; empty otherwise. */
QString topBarCellCatalogue(const QString& key);

/** The factory header row that `transport` stands for (15 keys). */
const QStringList& factoryHeaderRow();

/** A new list: "view.arrangementSwitch", "view.launcher". */
QStringList clipLauncherPairKeys();

/** The zones of `state` as the header places them: `transport` expands to the
    factory row, `separator` is always kept, other keys only when they are
    control keys or "page." plus a name, and only where first named across
    the zones; the keys of `clipLauncherPair` are taken out of every zone. */
HeaderZones normaliseHeaderZones(const LayoutIO::State& state, const QStringList& clipLauncherPair);

/** Reads "workspace/toolbar" over the zones and bare list of `state`: each key
    holding an array replaces its list. False when the setting is empty. [[ gui_thread ]] */
bool loadHeaderLayout(LayoutIO::State& state);

/** Writes the seven zones and the bare list of `state` as compact JSON into
    "workspace/toolbar". [[ gui_thread ]] */
void saveHeaderLayout(const LayoutIO::State& state);
