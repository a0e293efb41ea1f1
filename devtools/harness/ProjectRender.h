#pragma once
// The offline render of the project the main window holds: its audio clips and
// mixer routing go to the engine, the plug-ins settle, then the song renders
// block by block through the engine's offline render, with the render mode's
// progress lines. [[ gui_thread ]]

#include <QMap>
#include <QString>

#include <cstdint>
#include <cstdio>

class MainWindow;

namespace harness {

struct RenderResult
{
    bool ok = false;
    QString error;
    int sampleRate = 0;
    std::uint64_t frames = 0;     // stereo frames rendered
    float peak = 0.0f;            // of the master output
    QMap<int, float> channelPeaks; // mixer channel to the louder side's peak, channels with sound only
    int clipsPublished = 0;
    int settlePasses = 0;
};

/** One marker line of the render mode: "MORVELLAN_RENDER_PROGRESS <phase> <done> <total>". */
QString renderProgressLine(const QString& phase, std::uint64_t done, std::uint64_t total);

/** Renders [0, seconds) of the window's applied project. Starts the engine
    render-only (at rate, 48000 below 1) when it is not processing. With
    progress, the settle and render marker lines go there, flushed. */
RenderResult renderProject(MainWindow& window, double seconds, int rate, std::FILE* progress);

} // namespace harness
