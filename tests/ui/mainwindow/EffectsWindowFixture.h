/*
 * Builds a main window around a known small song, so that tests can run effect and routing
 * operations and read the result from the mixer, the timeline and the undo stack. The constructor
 * puts its own mixer, timeline and headers in place of the window's and catches plug-in requests
 * in a list. Tests then add clips through place, call the window and compare. The free functions
 * supply the effect to load and read menus as plain texts.
 */
#pragma once
// A main window with a mixer of four tracks and a master and a timeline of
// five rows, for the effect and routing operations; the shipped dynamic EQ is
// the real effect they load.

#include "model/ClipData.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/PluginEditorRequest.h"
#include "ui/mixer/MixerView.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"
#include "ui/timeline/TrackHeaderWidget.h"

#include <QCoreApplication>
#include <QDir>
#include <QMenu>
#include <QTemporaryDir>

struct EffectsWindow {
    // Declared before the window, so the folder is removed only after the window is gone.
    QTemporaryDir data;
    MainWindow window;
    // The mixer and the timeline are children of the window, which deletes them.
    MixerView* mixer = new MixerView(&window);
    TimelineView* timeline = new TimelineView(&window);
    QList<PluginEditorRequest> requests;

    EffectsWindow()
    {
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        // The third argument is the instrument: strip 0 plays 900100 and the others have none. The
        // master's id is -1000.
        mixer->strips = { makeStripRecord(0, QStringLiteral("Bass"), 900100),
                          makeStripRecord(1, QStringLiteral("Keys")),
                          makeStripRecord(2, QStringLiteral("Vox")),
                          makeStripRecord(3, QStringLiteral("Pad")),
                          makeStripRecord(-1000, QStringLiteral("Master"), 0, {}, 1.0f, true) };
        window.mixerViewWidget = mixer;
        window.timeline = timeline;
        window.trackHeaders.clear();
        timeline->setRowCount(5);
        // One header for each of the five rows. The empty names are there for the labels that fall
        // back to a number, such as Track 2.
        for (const char* name : { "Bass", "", "Vox", "", "" }) {
            auto* header = new TrackHeaderWidget(&window);
            header->modelName = QString::fromLatin1(name);
            window.trackHeaders.append(header);
        }
        // Returning true marks the request as handled. The handler holds this fixture's address,
        // so the fixture must not be moved.
        window.pluginRequestHandler = [this](const PluginEditorRequest& r) {
            requests.append(r);
            return true;
        };
    }

    ~EffectsWindow()
    {
        // The undo steps go first, as they may still refer to clips; then the clips are taken off
        // the timeline and deleted while the window still stands.
        window.undoStack->clear();
        qDeleteAll(timeline->takeClips());
    }

    // Returns the timeline's own clip, not the argument. The pointer is good only as long as that
    // clip stays on the timeline.
    morvellan::ClipData* place(const morvellan::ClipData& clip)
    {
        morvellan::ClipData* live = timeline->createClipFromData(clip, false)->clip;
        timeline->assignClipId(live);
        return live;
    }

    morvellan::ClipData* placeAudio(int track, double at, const QString& path, const QString& name = {})
    {
        morvellan::ClipData c;
        c.kind = QStringLiteral("audio");
        c.name = name;
        c.filePath = path;
        c.trackIndex = track;
        c.timelinePositionSeconds = at;
        c.clipLengthSeconds = 4.0;
        return place(c);
    }

    QString lastUndoText() const
    {
        const QUndoStack* s = window.undoStack;
        // index counts the steps that are done, so after an undo this names the step before it and
        // not the one just undone. With nothing done it is empty.
        return s->index() > 0 ? s->text(s->index() - 1) : QString();
    }
};

inline PluginDescriptor dynamicEq()
{
    PluginDescriptor d;
    d.name = QStringLiteral("Dynamic EQ");
    d.inHouseId = QStringLiteral("morvellan.dynamiceq");
    d.kind = 1;
    return d;
}

/** The menu's entry with the text, submenus included at the top level only. */
inline QAction* entryNamed(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

inline QStringList entryTexts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("--") : a->text());
    return out;
}

inline void settleEvents()
{
    // Handling one event can post others, such as a layout followed by a paint, so several rounds
    // are run.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
