#pragma once
// The song key: the stored key, its scale and mask, its display name, the
// listeners told when it changes, and the one published key word (bits 0-11
// mask, 12-15 root, 16-31 a counter raised by every publication) that the
// audio side and in-house plug-ins read without locks. Written on the GUI
// thread with release ordering; readers load it whole with acquire ordering.

#include "model/edits/PitchEdits.h"
#include "ui/shared/EffectSummary.h"

#include <QObject>
#include <QString>

#include <functional>

/** The song key as (root 0..11, 12-bit mask): mask 0 without a key, 4095 beyond the scale table. */
pitchedit::ScaleKey songKeyScale();

/** The key's long name, such as "D major" or "D Dorian"; "No key" for scale 0 or none. */
QString formatMusicalKey(int root, int scale);

/** The stored key's name or "No key". */
QString formatSongKey();

/** Whether a key is set (a scale other than 0). */
bool songHasKey();

/** Stores the key (root taken modulo 12, a scale outside 1..12 as none), publishes
    it in the key word and tells every listener. [[ gui_thread ]] */
void applyProjectKey(int root, int scale);

/** The published key: root and the scale row its mask names (0 when no row or none). [[ any_thread ]] */
MusicalKey publishedSongKey();

/** Calls `changed` after every applyProjectKey while `guard` lives; returns its id. */
int addSongKeyListener(QObject* guard, std::function<void()> changed);
void removeSongKeyListener(int id);
