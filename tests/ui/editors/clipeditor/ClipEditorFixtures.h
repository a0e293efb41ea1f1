/*
 * Makes the input that the clip editor tests feed in and catches what comes out. The tone and the
 * pitch track are built from formulas, so no audio file is read and each run gets the same values.
 * A CanvasRecorder is attached to a canvas before pointer events are sent to it; the hook calls
 * they cause are then kept in order and can be read back by name. Pictures are drawn from a widget
 * straight into the artefacts folder, and waitFor runs the event loop for results that arrive
 * later.
 */
#pragma once
// Generated audio, a recorder for the canvas's hooks, synthetic pitch analyses,
// pointer events with modifiers and the artefacts folder of the clip editor tests.

#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/editors/cliprender/PitchAnalysis.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QPixmap>
#include <QString>
#include <QThread>
#include <QWidget>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace clipfx {

using Pcm = std::shared_ptr<const std::vector<std::int16_t>>;

/** A tone per channel (frequencies differ so the lanes differ), with a slow swell. */
inline Pcm tone(double seconds, int rate, int channels, double hz = 220.0, double amplitude = 0.6)
{
    const std::int64_t frames = std::int64_t(seconds * rate);
    auto out = std::make_shared<std::vector<std::int16_t>>(std::size_t(frames * channels));
    for (std::int64_t j = 0; j < frames; ++j) {
        const double t = double(j) / rate;
        // The swell runs between 0.1 and 1.0, so an amplitude of up to 1 still fits into 16 bits.
        const double swell = 0.55 + 0.45 * std::sin(2.0 * M_PI * 0.7 * t);
        for (int c = 0; c < channels; ++c) {
            // Channel 0 sounds at hz and channel 1 at 1.5 times that, 220 and 330 Hz by default;
            // the samples are interleaved frame by frame.
            const double v = amplitude * swell * std::sin(2.0 * M_PI * hz * (1.0 + 0.5 * c) * t);
            (*out)[std::size_t(j * channels + c)] = std::int16_t(std::lround(v * 32767.0));
        }
    }
    return out;
}

inline QString artefactsDir()
{
    // The macro has to be a string literal set by the build, as QStringLiteral takes nothing else.
    // mkpath does no harm when the folder exists.
    const QString dir = QStringLiteral(MORVELLAN_ARTEFACTS_DIR);
    QDir().mkpath(dir);
    return dir;
}

/** Renders the widget at a device pixel ratio and writes it; "@2x" before ".png" at ratio 2. */
inline QPixmap shoot(QWidget& widget, const QString& name, double ratio)
{
    QPixmap pixmap(widget.size() * ratio);
    // Set before rendering, so the widget draws at its usual size and the extra pixels become
    // detail.
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap holds undefined pixels; black shows where the widget paints nothing.
    pixmap.fill(Qt::black);
    widget.render(&pixmap);
    QString file = name;
    if (ratio != 1.0)
        file.replace(QStringLiteral(".png"), QStringLiteral("@%1x.png").arg(ratio));
    pixmap.save(artefactsDir() + QLatin1Char('/') + file);
    return pixmap;
}

/** Every hook call of a canvas, in order. */
struct HookCall {
    QString hook;
    // The hook's arguments in their order, with flags as 0 or 1 and an enum as its number, so that
    // one list fits all the hooks.
    std::vector<double> values;
    QList<cliplevel::Level> levels;
};

// The hooks it installs point back to this object, so it must stay at its address and outlive any
// call the canvas makes.
struct CanvasRecorder {
    std::vector<HookCall> calls;

    void attach(ClipWaveformCanvas& c)
    {
        c.onAddMarker = [this](double t) { calls.push_back({ "addMarker", { t }, {} }); };
        c.onMarkerMoved = [this](double s, double p, bool free, bool commit) {
            calls.push_back({ "markerMoved", { s, p, double(free), double(commit) }, {} });
        };
        c.onDeleteMarker = [this](double s) { calls.push_back({ "deleteMarker", { s }, {} }); };
        c.onWarpAction = [this](ClipWaveformCanvas::WarpAction a, double s, double t) {
            calls.push_back({ "warp", { double(a), s, t }, {} });
        };
        c.onRangeChanged = [this](double a, double b) { calls.push_back({ "range", { a, b }, {} }); };
        c.onLevelOnRange = [this](double a, double b, double g, bool commit) {
            calls.push_back({ "levelOnRange", { a, b, g, double(commit) }, {} });
        };
        c.onLevelShape = [this](double a, double b, double g, double fi, double fo, bool commit) {
            calls.push_back({ "levelShape", { a, b, g, fi, fo, double(commit) }, {} });
        };
        c.onCopyLevels = [this](double a, double b, double to, bool commit) {
            calls.push_back({ "copyLevels", { a, b, to, double(commit) }, {} });
        };
        c.onPlayRange = [this](double a, double b) { calls.push_back({ "playRange", { a, b }, {} }); };
        c.onSplit = [this](double a, double b) { calls.push_back({ "split", { a, b }, {} }); };
        c.onLevelsMany = [this](const QList<cliplevel::Level>& l, bool commit) {
            calls.push_back({ "levelsMany", { double(commit) }, l });
        };
        c.onSelectionChanged = [this] { calls.push_back({ "selectionChanged", {}, {} }); };
        c.onHoverChanged = [this] { calls.push_back({ "hoverChanged", {}, {} }); };
    }

    // Returns copies in call order, which stay valid after clear.
    std::vector<HookCall> named(const QString& hook) const
    {
        std::vector<HookCall> out;
        for (const HookCall& c : calls)
            if (c.hook == hook)
                out.push_back(c);
        return out;
    }
    void clear() { calls.clear(); }
};

/** A mouse move with the left button held and modifiers, at a fractional position. */
inline void dragTo(QWidget* w, const QPointF& pos, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    // Only the move is sent; the press before it and the release after it are up to the caller.
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, mods);
    QCoreApplication::sendEvent(w, &e);
}

/** A pitch track holding each note's pitch over its span (unvoiced between), and the notes. */
inline std::shared_ptr<const pitchedit::Analysis> analysisOf(const std::vector<pitchedit::Note>& notes,
                                                              double duration, double rate = 44100.0)
{
    auto a = std::make_shared<pitchedit::Analysis>();
    a->sampleRate = rate;
    a->hopSeconds = 0.005;
    a->firstFrameTime = 0.0;
    a->durationSeconds = duration;
    const int frames = int(duration / a->hopSeconds);
    // Frames outside all notes keep these zeros, which marks them as unvoiced.
    a->pitch.assign(std::size_t(frames), 0.0f);
    a->level.assign(std::size_t(frames), 0.0f);
    a->confidence.assign(std::size_t(frames), 0.0f);
    for (const pitchedit::Note& n : notes) {
        // With a hop of 5 ms a note from 0.5 to 1.0 s fills frames 100 to 199; a note that runs
        // past the duration is cut at the last frame.
        for (int k = int(n.start / a->hopSeconds); k < int(n.end / a->hopSeconds) && k < frames; ++k) {
            const double t = k * a->hopSeconds;
            // A vibrato of 0.15 either way, 5.5 times a second, so the track is not perfectly flat
            // while its centre stays on the note.
            a->pitch[std::size_t(k)] = float(n.pitch + 0.15 * std::sin(2.0 * M_PI * 5.5 * t));
            a->level[std::size_t(k)] = 0.4f;
            a->confidence[std::size_t(k)] = 0.9f;
        }
    }
    a->notes = notes;
    return a;
}

/** Lets events run until `done` or the bound; false on the bound. */
inline bool waitFor(const std::function<bool()>& done, int boundMs = 60000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > boundMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace clipfx
