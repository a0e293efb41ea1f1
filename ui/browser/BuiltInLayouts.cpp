/*
 * Supplies a fixed list of window layouts, each a name, a one-line description and a layout state.
 * The browser's layouts level draws every state as a miniature and hands the name, not the state,
 * to its apply callback, so a renamed preset must be renamed wherever that callback looks it up.
 */
#include "ui/browser/BuiltInLayouts.h"

const QList<LayoutIO::NamedLayout>& builtInLayoutPresets()
{
    // The lambda runs on the first call only, and later calls return a reference to the same list,
    // so callers may keep references into it.
    static const QList<LayoutIO::NamedLayout> presets = [] {
        const QStringList browserFirst { QStringLiteral("browser"), QStringLiteral("assets"),
                                         QStringLiteral("trackHeaders"), QStringLiteral("timeline") };
        QList<LayoutIO::NamedLayout> list;
        list.append({ QStringLiteral("Morvellan (default)"), QStringLiteral("Assets left, browser right."), {} });

        LayoutIO::State fl;
        fl.mainSplitterOrder = browserFirst;
        // Sizes pair by position with the order set above: the browser gets 240, the assets 210,
        // the track headers 180 and the timeline 1010.
        fl.mainSplitterSizes = { 240, 210, 180, 1010 };
        fl.leftSidebarTab = 0;
        fl.stepSequencerOpen = true;
        fl.mixerOpen = false;
        list.append({ QStringLiteral("FL Studio style"), QStringLiteral("Browser left, step sequencer open."), fl });

        LayoutIO::State live;
        live.mainSplitterOrder = browserFirst;
        live.mainSplitterSizes = { 300, 190, 180, 970 };
        live.pianoRollDockOpen = true;
        live.pianoRollDockHeight = 300;
        live.centerSplitterSizes = { 520, 300 };
        list.append({ QStringLiteral("Ableton Live style"), QStringLiteral("Browser left, editor at the bottom."), live });

        LayoutIO::State proTools;
        proTools.browserVisible = false;
        // No order is set here, so the last size belongs to the browser in the usual order; its 0
        // goes with browserVisible being false.
        proTools.mainSplitterSizes = { 190, 180, 1290, 0 };
        list.append({ QStringLiteral("Pro Tools style"), QStringLiteral("No browser; wide edit window."), proTools });

        LayoutIO::State studioOne;
        studioOne.mainSplitterSizes = { 200, 180, 1000, 380 };
        studioOne.rightSidebarTab = 0;
        list.append({ QStringLiteral("Studio One style"), QStringLiteral("Browser right, wide arrangement."), studioOne });

        LayoutIO::State reaper;
        reaper.browserVisible = false;
        reaper.mainSplitterSizes = { 180, 180, 1300, 0 };
        reaper.mixerOpen = true;
        reaper.mixerPlacement = QStringLiteral("docked");
        reaper.outerSplitterSizes = { 520, 300 };
        list.append({ QStringLiteral("REAPER style"), QStringLiteral("Mixer at the bottom, no browser."), reaper });
        return list;
    }();
    return presets;
}
