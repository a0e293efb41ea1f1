#pragma once
/*
 * The sound library: the 37 factory sounds and the user's own sounds ("My
 * sounds"), one ".mpoly" JSON file per sound in the generic data location
 * followed by "/Morvellan/MorvPoly Presets", and the favourites, kept under the
 * setting "MorvPoly/favourites" of the host application's default settings.
 *
 * PresetStore works on a SoundLibrary record that the editor owns; a sound
 * reaches the audio side only through the plug-in's parameters.
 * Everything here runs on the GUI thread.
 */

#include "mvp/poly/PolyParameters.h"

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <vector>

namespace mpoly {

class PolyPlugin;

using SoundValues = std::array<float, kParamCount>;

struct UserSound {
    QString name;          // as the user typed it
    QString path;          // absolute path of its file
    SoundValues values {};
};

/** One item of the unified list; exactly one index is 0 or more. */
struct SoundEntry {
    int factoryIndex = -1;
    int userIndex = -1;
    QString name;
    QString kind;
    QString key;           // "f:" or "u:" followed by the name
};

struct SoundLibrary {
    PolyPlugin* plugin = nullptr;
    std::vector<UserSound> mySounds;  // in folder-scan order
    QStringList favourites;           // keys, compared case-sensitively
    int matchedFactory = -1;          // the playing sound, or -1
    int matchedMySound = -1;
    /** Runs after a save changed the list (the editor repaints its bar and browser). */
    std::function<void()> soundsSaved;
};

namespace PresetStore {

QString soundsFolder();
QString sanitizeName(const QString& name);

/** Writes the plug-in's current values as a sound file named after name (trimmed
    already); on failure puts the message in error when one is given. */
bool saveSound(SoundLibrary& library, const QString& name, QString* error = nullptr);

/** Refills mySounds from the folder and re-matches the playing user sound. */
void reloadUserSounds(SoundLibrary& library);

/** Reads one sound file; false when it cannot be read or holds no values. */
bool readSoundFile(const QString& path, UserSound& out);

std::vector<SoundEntry> listSounds(const SoundLibrary& library);
void factoryValues(int row, SoundValues& values);
bool entryValues(const SoundLibrary& library, const SoundEntry& entry, SoundValues& values);

/** Removes a user sound's file and rescans; false when the file stayed. */
bool deleteUserSound(SoundLibrary& library, int userIndex);

void loadFavourites(SoundLibrary& library);
void toggleFavourite(SoundLibrary& library, const QString& key);
bool isFavourite(const SoundLibrary& library, const QString& key);

/** Whether two sounds are the same, ignoring "Bend Range" and "Tune". */
bool soundsMatch(const SoundValues& a, const SoundValues& b);
/** The plug-in's values as a sound. */
SoundValues currentValues(PolyPlugin& plugin);
int matchFactoryPreset(const SoundLibrary& library);
int matchMySound(const SoundLibrary& library);

} // namespace PresetStore
} // namespace mpoly
