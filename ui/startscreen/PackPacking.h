#pragma once
// Packing a sound pack's folder into one zip for a share link: which files go
// (no programs, archives or links), the size limits, one top folder named
// after the pack, stored or deflated by suffix, and the zip's SHA-256.
// [[ any_thread ]]: touches no widgets.

#include <QString>
#include <QStringList>

#include <functional>

namespace libshare {

struct PackResult
{
    bool ok = false;
    QString error;
    QString zipPath;
    qint64 bytes = 0;
    QString sha256;
    int sounds = 0;
    int leftOut = 0;
};

/** The most packed bytes one link may carry. */
inline constexpr qint64 kMaxPackedBytes = 2080374784;

/** What a pack folder would give: relative paths of the files to pack, their
    total, the sounds among them, the files left out; `error` for a refusal. */
struct PackScan
{
    QStringList files;
    qint64 totalBytes = 0;
    int sounds = 0;
    int leftOut = 0;
    QString error;
};
PackScan scanPack(const QString& folder);

/** Programs, scripts, plug-ins, disk images, archives and package files by
    suffix, and anything inside an ".app" folder. */
bool isBlockedFile(const QString& relativePath);
/** Already compressed: stored, not deflated. */
bool isStoredSuffix(const QString& path);
/** A sound: MIDI, an instrument, or audio that is not video. */
bool isSoundFile(const QString& path);
/** The pack's name made safe for a file name: at most 80 characters, "Sound
    Pack" when empty or hidden. */
QString packSafeName(const QString& name);
/** A fresh private folder for one share attempt, under the user's private
    temporary folder; empty when it cannot be made. */
QString makeShareWorkFolder();

/** Packs the folder into workFolder/<safe name>.zip; `progress` gets 0..1. */
PackResult packPack(const QString& folder, const QString& name, const std::function<void(double)>& progress,
                    const QString& workFolder = {});

} // namespace libshare
