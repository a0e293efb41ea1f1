#pragma once
// The processing new clips of a file start with: what the last edge drag of a
// clip of that file left (stretch, pitch, warp and pitch edits), kept by the
// window under the cleaned file path. The project keeps it in the bin edit
// fields of the file's sounds-bin entry.
// [[ gui_thread ]]

#include "model/ClipEdits.h"

#include <QHash>
#include <QList>
#include <QString>

class MainWindow;
namespace morvellan { struct AssetState; struct ClipData; }

namespace fileprocessing {

struct Entry {
    double stretchRatio = 1.0;
    double pitchSemitones = 0.0;
    int stretchMode = 0;
    morvellan::ClipWarp warp;
    QList<pitchedit::Edit> pitchEdits;
    bool operator==(const Entry&) const = default;
};
using Table = QHash<QString, Entry>;

/** Whether an audio clip plays its file other than plainly (stretch, pitch, warp or pitch edits). */
bool isProcessed(const morvellan::ClipData& clip);
/** Stores an audio clip's processing under its file, or drops the file's entry when it has none;
    false for a clip without a file or a pattern clip. */
bool remember(Table& table, const morvellan::ClipData& clip);
/** A new clip of a file takes the file's stored processing; its length follows the stretch. */
bool applyTo(const Table& table, morvellan::ClipData& clip);

/** The entry a sounds-bin record carries in its bin edit fields; false when it plays its file plainly. */
bool fromAsset(const morvellan::AssetState& asset, Entry& out);
/** Writes an entry into a sounds-bin record's bin edit fields. */
void toAsset(const Entry& entry, morvellan::AssetState& asset);

/** The window's table (a child of the window, made on first use). */
Table& tableOf(MainWindow& w);
const Table* findTable(const MainWindow& w);

} // namespace fileprocessing
