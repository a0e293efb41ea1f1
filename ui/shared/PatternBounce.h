#pragma once
// What a render of mixer strips to audio answers, and what the window hands
// the renderer: the strips, their stem names and where the file goes. The
// renderer with its progress dialog is a seam of the window; without one a
// render is refused as the engine refuses it. [[ gui_thread ]]

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace patternbounce {

/** One file rendered. */
struct Result {
    bool ok = false;
    QString path;            // cleared when not ok
    QString error;           // empty when cancelled
    std::int64_t lateBlocks = 0;
};

/** What a bounce was made from, so that a later change of the pattern or its plug-ins shows. */
struct BounceIdentity {
    QString patternId;
    QString contentHash;
    QStringList pluginNames;
};

/** Several strips captured in one pass, one byte per strip set when its file was written. */
struct CaptureResult {
    bool ok = false;
    QString error;
    QByteArray written;
    std::int64_t lateBlocks = 0;
};

/** A render of strips before their faders over the whole song. */
struct StripRender {
    QList<int> tracks;
    QStringList stemNames;   // one per track when rendered together
    QString title;
    QString dialogTitle;
    QString outputPath;      // empty: the renderer's own bounce file
    double lengthSeconds = 0.0;
    double tailSeconds = 2.0;
    bool together = false;
    bool keepOtherSends = false;
};

using StripRenderer = std::function<CaptureResult(const StripRender&)>;

/** The renderer's refusal when none can run. */
inline QString refusedText() { return QStringLiteral("The engine refused to start the render."); }

} // namespace patternbounce
