#pragma once
// The window's tracks as slots: one `TrackSlots` per window over its timeline,
// mixer and engine, and the add and delete edits the menu, the add-track
// button and the actions run. [[ gui_thread ]]

#include <QList>
#include <cstdint>

class MainWindow;
class TrackSlots;

/** The window's slot machinery, made on first use; null without a timeline. */
TrackSlots* windowTrackSlots(MainWindow& window);
/** A free vacated slot revived as "Track %1", else a new track; -1 at the limit. */
int addWindowTrack(MainWindow& window);
/** Deletes tracks as one undo step; the status line tells what happened or why not. */
bool deleteWindowTracks(MainWindow& window, const QList<int>& tracks);
/** Duplicates tracks beside their sources as one undo step. */
bool duplicateWindowTracks(MainWindow& window, const QList<int>& tracks);
/** Records a mute or solo change already made in a header or strip (not while loading). */
bool noteWindowMuteSoloEdit(MainWindow& window, int track, bool solo, bool on);
/** Records a strip's volume (0), pan (1) or width (2) edit; one gesture is one step. */
bool recordWindowMixerParamEdit(MainWindow& window, int channel, int param, float before, float after,
                                qulonglong gesture);
/** Gives a track without a colour the one after the nearest coloured track before it,
    else the next of the sequence (a random place first after the project was cleared). */
void ensureWindowTrackColor(MainWindow& window, int track);
/** The project was emptied: parked plug-ins and held slots are forgotten, the colour
    sequence starts again. */
void forgetWindowTrackSlots(MainWindow& window);
/** The palette index after which the next new track takes its colour; -1 starts the
    sequence at a random place. */
void setWindowColourCursor(MainWindow& window, int paletteIndex);
int windowColourCursor(MainWindow& window);
/** Enables the add-track button unless the slots are full. */
void refreshAddTrackButton(MainWindow& window);
/** Records the mixer strips' mute, solo, volume, pan and width edits as undo steps. */
void connectWindowMixerEdits(MainWindow& window);
/** Takes the instance's state as its settings baseline when it has none (its editor opened). */
void watchWindowPluginEditor(MainWindow& window, std::int32_t id);
/** The periodic step of the plug-in edit watch over the instances with a baseline:
    a settled change becomes one "Change %1 Settings" step. */
void tickWindowPluginEdits(MainWindow& window);
