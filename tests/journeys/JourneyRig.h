#pragma once
// What the journeys share: a window that answers its own boxes, the menus'
// entries, a bin card dragged onto the timeline, clip gestures on the
// timeline's viewport, sox tones, an offline render of the song, the start
// screen's recent list as the road back into a saved project, and the
// window's picture in the artefacts folder.
#include "tests/ui/mainwindow/AudioLoadRig.h"
#include "tests/ui/mainwindow/BinDragRig.h"

#include "engine/offline/OfflineRender.h"
#include "model/ProjectState.h"
#include "model/MissingMedia.h"
#include "support/MenuTexts.h"
#include "support/TestSandbox.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/header/TopHeaderBar.h"
#include "ui/mainwindow/layout/LeftSidebar.h"
#include "ui/mainwindow/startup/StartupFlowController.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/RecentShelf.h"
#include "ui/timeline/AssetBinList.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

namespace journey {

constexpr int kRate = 48000;

inline QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(JOURNEY_ARTEFACT_DIR));
    return QStringLiteral(JOURNEY_ARTEFACT_DIR "/") + name;
}

/** Saves the window's picture under the artefacts folder. */
inline void shoot(QWidget& window, const QString& name)
{
    loadrig::settle();
    EXPECT_TRUE(window.grab().save(artefact(name + QStringLiteral(".png")))) << name.toStdString();
}

/** A 48 kHz 16-bit file made by sox: `seconds` of `synth` (sox's words after the length). */
inline bool soxTone(const QString& path, double seconds, const QStringList& synth, int channels = 2)
{
    const QStringList args = QStringList { "-n", "-r", QString::number(kRate), "-c", QString::number(channels), "-b",
                                           "16", path, "synth", QString::number(seconds) }
                             + synth;
    return QProcess::execute(QStringLiteral("sox"), args) == 0;
}

/** Boxes, the name sheet and the open and import choosers, answered as a musician would. */
struct Answers {
    QStringList boxes;            // "title|text" of every box shown
    QString songName = QStringLiteral("Journey");
    QStringList imports;          // what the audio file chooser gives
};

/** Points a window's seams at the answers; for the windows the start screen builds too. */
inline void answer(MainWindow& w, Answers* a)
{
    w.modalBoxShown = [a](QMessageBox* box) { a->boxes.append(box->windowTitle() + u'|' + box->text()); };
    w.missingMediaDialog = [a](QList<missingmedia::Item>& items, const QString&) {
        for (const missingmedia::Item& i : std::as_const(items))
            a->boxes.append(QStringLiteral("missing|") + i.path);
        return false;
    };
    w.askNameSheet = [a](const QString&, const QString&, const QString&) { return std::optional<QString>(a->songName); };
    w.chooseAudioAssets = [a] { return a->imports; };
}

/** Runs a menu entry of the header bar (in a menu or its submenus), as a click on it does. */
inline bool runMenuEntry(MainWindow& w, const QString& text)
{
    for (QMenu* menu : std::as_const(w.topHeaderBar()->menus))
        if (QAction* entry = menu ? nestedMenuAction(menu, text) : nullptr) {
            if (!entry->isEnabled())
                return false;
            entry->trigger();
            loadrig::settle();
            return true;
        }
    return false;
}

/** EDIT > Undo, then EDIT > Redo. */
inline void undoRedo(MainWindow& w, const std::function<void()>& checkUndone, const std::function<void()>& checkRedone)
{
    ASSERT_TRUE(runMenuEntry(w, QStringLiteral("Undo")));
    checkUndone();
    ASSERT_TRUE(runMenuEntry(w, QStringLiteral("Redo")));
    checkRedone();
}

/** Once a popup menu opens (a menu's exec runs its own loop), clicks its entry of this text;
    `picked` tells whether it did. Gives up after about ten seconds. */
inline void pickFromNextPopup(const QString& text, std::shared_ptr<bool> picked, int tries = 500)
{
    QTimer::singleShot(20, qApp, [text, picked, tries] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) {
            if (tries > 0)
                pickFromNextPopup(text, picked, tries - 1);
            return;
        }
        QAction* entry = menuAction(*menu, text);
        *picked = entry && entry->isEnabled();
        if (*picked)
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(entry).center());
        if (menu->isVisible())
            menu->close();
    });
}

/** The arrangement's audio clips. */
inline QList<morvellan::ClipData*> audioClips(const MainWindow& w)
{
    QList<morvellan::ClipData*> out;
    for (morvellan::ClipData* c : std::as_const(w.timeline->clips))
        if (c && c->kind == QLatin1String("audio"))
            out.append(c);
    return out;
}

inline morvellan::ClipData* clipOfFile(const MainWindow& w, const QString& fileName)
{
    for (morvellan::ClipData* c : audioClips(w))
        if (QFileInfo(c->filePath).fileName() == fileName)
            return c;
    return nullptr;
}

using bindrag::binRow;
using bindrag::drawsWaveform;

/** The viewport point of a time on a track's row, dy px below the row's top. */
inline QPoint timelinePoint(const MainWindow& w, double seconds, int track, double dy)
{
    TimelineView& view = *w.timeline;
    return view.mapFromScene(QPointF(seconds / view.secondsPerPixel(), view.laneTopForTrack(track) + dy));
}

/** A left-button drag on the timeline's viewport, through a point half way. */
inline void dragOnTimeline(MainWindow& w, QPoint from, QPoint to)
{
    QWidget* vp = w.timeline->viewport();
    QTest::mousePress(vp, Qt::LeftButton, {}, from);
    QTest::mouseMove(vp, from + (to - from) / 2);
    QTest::mouseMove(vp, to);
    QTest::mouseRelease(vp, Qt::LeftButton, {}, to);
    loadrig::settle();
}

/** Drags the bin card of `path` onto a track at a time, half way down the track's row. */
inline bool dragCardToTimeline(MainWindow& w, const QString& path, int track, double seconds)
{
    const auto* row = w.timeline->trackRows.trackRow(track);
    return bindrag::dragCardToTimeline(w, path, QPointF(timelinePoint(w, seconds, track, row ? row->height / 2.0 : 20.0)));
}

/** Shows the window at a working size with `tracks` rows, snap off and scrolled home. */
inline void showWindow(MainWindow& w, int tracks)
{
    // The test drives its own event loop; closing the last window must not end it.
    QApplication::setQuitOnLastWindowClosed(false);
    w.resize(1500, 950);
    w.show();
    loadrig::settle();
    w.timeline->setTrackCount(tracks);
    w.timeline->relayoutRows();
    w.timeline->setSnapEnabled(false);
    w.timeline->horizontalScrollBar()->setValue(0);
    w.timeline->verticalScrollBar()->setValue(0);
    loadrig::settle();
}

/** Interleaved stereo frames of the song rendered offline from 0 s; empty when it did not run. */
using Stereo = std::vector<float>;

inline Stereo render(double seconds)
{
    if (!engine::beginOfflineRender(0.0, seconds, 0.0, false))
        return {};
    std::vector<float> block(2 * 512);
    Stereo out;
    for (int n; (n = engine::renderOffline(block.data(), 512)) > 0;)
        out.insert(out.end(), block.begin(), block.begin() + 2 * n);
    engine::finishOfflineRender();
    return out;
}

/** The loudest sample of a channel (0 left, 1 right, -1 both) between two times. */
inline float peak(const Stereo& song, double from = 0.0, double to = 1e9, int channel = -1)
{
    const std::size_t a = std::min(song.size() / 2, std::size_t(std::max(0.0, from) * kRate));
    const std::size_t b = std::min(song.size() / 2, std::size_t(std::min(to, 1e6) * kRate));
    float p = 0.0f;
    for (std::size_t i = a; i < b; ++i)
        for (int c = 0; c < 2; ++c)
            if (channel < 0 || channel == c)
                p = std::max(p, std::fabs(song[2 * i + std::size_t(c)]));
    return p;
}

/** The largest difference between two renders, +inf when their lengths differ. */
inline float largestDifference(const Stereo& a, const Stereo& b)
{
    if (a.size() != b.size())
        return INFINITY;
    float d = 0.0f;
    for (std::size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

/** What a song is made of, in words: strips, clips, plug-ins with their sound, racks and lanes. */
inline QString described(const morvellan::ProjectState& s, int tracks)
{
    QStringList out;
    for (int t = 0; t < tracks && t < s.tracks.size(); ++t) {
        const morvellan::TrackState& tr = s.tracks[t];
        QString line = QStringLiteral("track %1 vol %2 pan %3 mute %4")
                           .arg(t)
                           .arg(tr.volumeLevel, 0, 'f', 4)
                           .arg(tr.panLevel, 0, 'f', 4)
                           .arg(tr.isMuted);
        for (const morvellan::SendState& send : tr.sends)
            line += QStringLiteral(" send>%1@%2%3").arg(send.dest).arg(send.level, 0, 'f', 4).arg(send.preFader ? "pre" : "");
        out << line;
        for (const morvellan::ClipState& c : tr.clips)
            out << QStringLiteral("  clip %1 %2 at %3 for %4")
                       .arg(c.kind, QFileInfo(c.filePath).fileName())
                       .arg(c.timelinePositionSeconds, 0, 'f', 4)
                       .arg(c.clipLengthSeconds, 0, 'f', 4);
    }
    QStringList plugins;
    for (const morvellan::PluginState& p : s.plugins)
        plugins << QStringLiteral("plugin %1 %2 ch%3 slot%4 rack%5.%6 bypass %7 sound %8")
                       .arg(QFileInfo(p.path).fileName(), p.role)
                       .arg(p.mixerChannel)
                       .arg(p.slotIndex)
                       .arg(p.rackChain)
                       .arg(p.rackSlot)
                       .arg(p.bypassed)
                       .arg(QString::fromLatin1(QCryptographicHash::hash(p.stateChunk, QCryptographicHash::Md5).toHex()));
    plugins.sort();
    out << plugins;
    for (const morvellan::RackState& r : s.effectRacks)
        out << QStringLiteral("rack %1 mode %2 ch%3 slot%4 chains %5 mix %6")
                   .arg(r.name)
                   .arg(r.mode)
                   .arg(r.mixerChannel)
                   .arg(r.slotIndex)
                   .arg(r.chains.size())
                   .arg(r.mix, 0, 'f', 4);
    for (const morvellan::AutomationLaneState& l : s.automation) {
        QString line = QStringLiteral("lane %1 kind %2 param %3 muted %4:").arg(l.name).arg(l.targetKind).arg(l.paramId).arg(l.muted);
        for (const morvellan::AutomationClipState& c : l.clips)
            for (const morvellan::AutomationPointState& p : c.points)
                line += QStringLiteral(" %1/%2").arg(c.startSeconds + p.t, 0, 'f', 4).arg(p.v, 0, 'f', 4);
        out << line;
    }
    return out.join(u'\n');
}

/** The start screen, as the program shows it at start-up, with windows built by `factory`. */
struct StartScreen {
    std::unique_ptr<StartupFlowController> flow;

    explicit StartScreen(std::function<MainWindow*()> factory)
    {
        qputenv("MORVELLAN_NO_PREWARM", "1");
        StartupFlowController::resetProcessGuards();
        StartupFlowController::argumentOverride().clear();
        StartupFlowController::mainWindowFactory() = std::move(factory);
        flow = std::make_unique<StartupFlowController>();
    }
    ~StartScreen()
    {
        flow.reset();
        StartupFlowController::mainWindowFactory() = {};
    }

    /** Presents the screen and waits until it takes picks. */
    bool present()
    {
        flow->presentCentred();
        return loadrig::waitFor([&] { return flow->handOverReady; }, 20000);
    }

    /** RECENT in the side bar, then the hero card's open button when `path` heads the list:
        the window that opened it, null when it did not. */
    MainWindow* openFromRecent(const QString& path)
    {
        MorvellanDashboard& d = *flow->dashboard;
        if (!d.recentNav)
            return nullptr;
        QTest::mouseClick(d.recentNav, Qt::LeftButton);
        loadrig::settle();
        recentshelf::Shelf* shelf = d.recentShelf;
        if (!shelf || !loadrig::waitFor([&] { return shelf->isVisible() && shelf->heroShown(); }, 5000))
            return nullptr;
        EXPECT_EQ(QDir::cleanPath(shelf->heroPath()), QDir::cleanPath(path)) << "the saved song heads the recent list";
        shelf->stopAnimation();
        QTest::mouseClick(shelf, Qt::LeftButton, {}, shelf->heroLayout().open.center());
        const bool opened = loadrig::waitFor(
            [&] {
                return flow->mainWindow && flow->mainWindow->isVisible()
                       && QDir::cleanPath(flow->mainWindow->currentProjectPath) == QDir::cleanPath(path);
            },
            30000);
        return opened ? flow->mainWindow : nullptr;
    }
};

/** Closes the window as its close button does and waits until it is gone. */
inline void closeWindow(std::unique_ptr<MainWindow>& w)
{
    w->close();
    loadrig::settle();
    EXPECT_FALSE(w->isVisible()) << "the window closes";
    w.reset();
    loadrig::settle();
}

} // namespace journey
