#pragma once
// A window for drop and audio-load tests: its own data folder, eight rows, the
// loop tempo menu and the failure report answered here, WAV files written with
// libsndfile, and waits that turn the event loop until the loader answered.

#include "ui/mainwindow/MainWindow.h"
#include "ui/shared/AudioLoadPool.h"
#include "ui/timeline/TimelineView.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>

#include <sndfile.h>

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace loadrig {

/** A sine of `hz` at a quarter of full scale, 16-bit PCM, written in blocks. */
inline bool writeTone(const QString& path, double seconds, int rate = 44100, int channels = 1, double hz = 440.0)
{
    SF_INFO info {};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* sf = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (!sf)
        return false;
    const sf_count_t frames = sf_count_t(std::llround(seconds * rate));
    std::vector<float> block(std::size_t(65536) * std::size_t(channels));
    bool ok = true;
    for (sf_count_t done = 0; done < frames && ok;) {
        const sf_count_t n = std::min<sf_count_t>(65536, frames - done);
        for (sf_count_t i = 0; i < n; ++i)
            for (int c = 0; c < channels; ++c)
                block[std::size_t(i * channels + c)] = 0.25f * float(std::sin(2.0 * M_PI * hz * double(done + i) / rate));
        ok = sf_writef_float(sf, block.data(), n) == n;
        done += n;
    }
    return sf_close(sf) == 0 && ok;
}

/** A file with an audio name that no decoder reads. */
inline bool writeGarbage(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(QByteArray(256, 'x')) == 256;
}

inline QList<morvellan::ClipData*> clipsOfFile(MainWindow& w, const QString& path)
{
    QList<morvellan::ClipData*> found;
    for (morvellan::ClipData* c : std::as_const(w.timeline->clips))
        if (c && QDir::cleanPath(c->filePath) == QDir::cleanPath(path))
            found.append(c);
    return found;
}

/** Turns the event loop until done() holds or the deadline passed; the final answer of done(). */
inline bool waitFor(const std::function<bool()>& done, int deadlineMs = 60000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < deadlineMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return done();
}

/** Waits until no file is decoding any more and the answers have been handled. */
inline bool waitForLoads(MainWindow& w)
{
    const bool idle = waitFor([&w] { return !w.audioLoads || w.audioLoads->loadingCount() == 0; });
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    return idle;
}

/** Runs the event loop for a few turns: queued questions run on the next one. */
inline void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

/** Shows the window with four tracks, snap off and scrolled home; the viewport
 * point of `seconds` in the middle of `track`'s row, none without that row. */
inline std::optional<QPointF> shownTimelinePoint(MainWindow& w, int track, double seconds)
{
    w.resize(1400, 900);
    w.show();
    settle();
    TimelineView* view = w.timeline.data();
    view->setTrackCount(4);
    view->relayoutRows();
    view->setSnapEnabled(false);
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    const TimelineRows::Row* row = view->trackRows.trackRow(track);
    if (!row)
        return std::nullopt;
    return QPointF(view->mapFromScene(QPointF(seconds / view->secondsPerPixel(), row->top + row->height / 2.0)));
}

struct Rig {
    QTemporaryDir data;
    QTemporaryDir files;
    std::unique_ptr<MainWindow> w;
    int questions = 0;
    QStringList titles;
    QStringList reports; // "text|lines" of each failure report

    Rig()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        w = std::make_unique<MainWindow>();
        w->timeline->setRowCount(8);
        w->runLoopTempoMenu = [this](QMenu* menu, QAction*) -> QAction* {
            ++questions;
            titles.append(menu->actions().value(0) ? menu->actions().value(0)->text() : QString());
            return nullptr; // closed without a choice
        };
        w->presentLoadReport = [this](const QString& text, const QString& lines, const std::function<void()>& closed) {
            reports.append(text + QLatin1Char('|') + lines);
            closed();
        };
    }
    QString file(const QString& name) const { return files.filePath(name); }
};

} // namespace loadrig
