#pragma once
// The song key as the clip editor reads and sets it: the stored key, its
// scale and mask, its display name, and the listeners told when it changes.
// The project's own key handling replaces these once it exists; until then
// the key lives here and is published to in-house plug-ins. [[ gui_thread ]]

#include "model/edits/PitchEdits.h"

#include <QObject>
#include <QString>

#include <functional>

/** The song key as (root 0..11, 12-bit mask): mask 0 without a key, 4095 beyond the scale table. */
pitchedit::ScaleKey songKeyScale();

/** The key's name, such as "D major"; "No key" for scale 0 or none. */
QString formatMusicalKey(int root, int scale);

/** The stored key's name or "No key". */
QString formatSongKey();

/** Whether a key is set (a scale other than 0). */
bool songHasKey();

/** Stores and publishes the song key (scale 0 = none), then tells every listener. */
void applyProjectKey(int root, int scale);

/** Calls `changed` after every applyProjectKey while `guard` lives; returns its id. */
int addSongKeyListener(QObject* guard, std::function<void()> changed);
void removeSongKeyListener(int id);
