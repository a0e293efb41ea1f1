#pragma once
// The decoded-audio cache of older versions ("Decoded Audio" in the data
// folder, files named *.mvdc*) is no longer used: it is removed once at start.

#include <QString>

/** The writable generic data location + "/Morvellan/Decoded Audio"; empty
    when there is no such location. [[ any_thread ]] */
QString decodedAudioCacheFolder();

/** When the cache folder exists, starts a detached thread that runs
    deleteCacheFolderAsync on it; returns at once. [[ gui_thread ]] */
void removeDecodedAudioCache();

/** Deletes the folder's files (not folders) whose names hold ".mvdc" in any
    case, then the folder itself when it is empty. Reports nothing. [[ any_thread ]] */
void deleteCacheFolderAsync(const QString& folder);
