#pragma once
// Preview copies of video files: a small H.264 copy of each file (at most 640 px,
// a key frame at least every 10 frames) built once in the background and kept in
// the per-user data folder under a name that changes with the file.
// [[ any_thread ]]

#include <QString>

#include <atomic>

/** "<data>/Morvellan/Video Previews". */
QString videoPreviewFolder();
/** The preview file of a source, named by the MD5 of "path|size|mtime"; whether or not it exists. */
QString videoPreviewPath(const QString& sourcePath);
/** Queues a build unless the preview exists; a path is queued at most once per process. */
void requestVideoPreview(const QString& sourcePath);
/** Writes the preview of a source into target; false when it failed or stop was raised. */
bool transcodeVideoPreview(const QString& sourcePath, const QString& target, const std::atomic<bool>& stop);

/** The builder has nothing queued and nothing in progress. */
bool videoPreviewBuilderIdle();
/** What process exit does: stops a build in progress (its part file is removed) and joins the builder. */
void stopVideoPreviewBuilder();
