/*
 * Keeps, per audio file, the stretch, pitch, warp and pitch edits that later clips of that file
 * start with. remember() writes a clip's values into the table and applyTo() copies them onto
 * another clip, both keyed by the cleaned path. fromAsset() and toAsset() carry one entry from and
 * to a bin record. The table hangs off the window as a named child object, so it lives as long as
 * the window.
 */
#include "ui/mainwindow/audio/FileProcessing.h"

#include "model/ClipData.h"
#include "model/AssetState.h"
#include "ui/mainwindow/MainWindow.h"

#include <QDir>
#include <QObject>

#include <algorithm>
#include <cmath>

namespace fileprocessing {

namespace {

const char* const kTableName = "morvellanFileProcessing";

struct Holder : QObject {
    explicit Holder(MainWindow* w) : QObject(w) { setObjectName(QString::fromLatin1(kTableName)); }
    Table table;
};

bool isAudioWithFile(const morvellan::ClipData& clip)
{
    return clip.kind != QLatin1String("pattern") && !clip.filePath.isEmpty();
}

} // namespace

// The stretch mode is not tested: a clip that differs only in its mode counts as plain, and
// remember() then drops the file's entry.
bool isProcessed(const morvellan::ClipData& clip)
{
    return std::abs(clip.timeStretchRatio - 1.0) > 1e-6 || std::abs(clip.pitchSemitones) > 1e-6
        || clip.warp.isActive() || !clip.pitchEdits.isEmpty();
}

bool remember(Table& table, const morvellan::ClipData& clip)
{
    if (!isAudioWithFile(clip))
        return false;
    const QString key = QDir::cleanPath(clip.filePath);
    if (!isProcessed(clip)) {
        table.remove(key);
        return true;
    }
    table.insert(key, Entry { clip.timeStretchRatio, clip.pitchSemitones, clip.stretchMode, clip.warp, clip.pitchEdits });
    return true;
}

bool applyTo(const Table& table, morvellan::ClipData& clip)
{
    if (!isAudioWithFile(clip))
        return false;
    const auto found = table.constFind(QDir::cleanPath(clip.filePath));
    if (found == table.constEnd())
        return false;
    // The span of the file the plain clip plays, at the stored speed.
    const double span = clip.clipLengthSeconds / std::max(clip.stretchFactor(), 1e-9);
    // The span above has to be taken before these writes, since stretchFactor() is read again
    // after them. If it goes from 1 to 1.5, a 4 s clip becomes 6 s; with an active warp the length
    // stays as it was.
    clip.timeStretchRatio = found->stretchRatio;
    clip.pitchSemitones = found->pitchSemitones;
    clip.stretchMode = found->stretchMode;
    clip.warp = found->warp;
    clip.pitchEdits = found->pitchEdits;
    if (!clip.warp.isActive())
        clip.clipLengthSeconds = span * clip.stretchFactor();
    return true;
}

bool fromAsset(const morvellan::AssetState& asset, Entry& out)
{
    // The entry is filled even when the answer is false. The tests mirror isProcessed() and must
    // change with it.
    out = Entry { asset.timeStretchRatio, asset.pitchSemitones, asset.stretchMode, asset.warp, asset.pitchEdits };
    return std::abs(out.stretchRatio - 1.0) > 1e-6 || std::abs(out.pitchSemitones) > 1e-6 || out.warp.isActive()
        || !out.pitchEdits.isEmpty();
}

void toAsset(const Entry& entry, morvellan::AssetState& asset)
{
    asset.timeStretchRatio = entry.stretchRatio;
    asset.pitchSemitones = entry.pitchSemitones;
    asset.stretchMode = entry.stretchMode;
    asset.warp = entry.warp;
    asset.pitchEdits = entry.pitchEdits;
}

Table& tableOf(MainWindow& w)
{
    // Holder has no meta-object of its own, so the object name is what identifies it; no other
    // direct child of the window may use that name.
    auto* found = w.findChild<Holder*>(QString::fromLatin1(kTableName), Qt::FindDirectChildrenOnly);
    return (found ? found : new Holder(&w))->table;
}

const Table* findTable(const MainWindow& w)
{
    const auto* found = w.findChild<Holder*>(QString::fromLatin1(kTableName), Qt::FindDirectChildrenOnly);
    return found ? &found->table : nullptr;
}

} // namespace fileprocessing
