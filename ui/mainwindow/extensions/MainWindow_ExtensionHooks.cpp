// The extension events the periodic update finds by comparison.

#include "engine/transport/TransportControl.h"
#include "model/PatternContentHash.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mainwindow/project/ProjectLoadOverlay.h"
#include "ui/shared/ScriptBridge.h"
#include "ui/timeline/TimelineView.h"

QString MainWindow::patternContentHashById(const QString& id) const
{
    const auto it = patterns.find(id);
    return it == patterns.end() ? QString() : morvellan::patternContentHash(it->second);
}

void MainWindow::dispatchExtensionHooks()
{
    Scripts::Extensions* host = Scripts::extensions();
    // Without a host the mask is 0, so dispatch sends nothing and the lambda below does not touch
    // the null pointer. The call is still made, which keeps the play state current and drops the
    // baseline.
    const std::uint32_t mask = host ? host->hookMask() : 0u;

    scripthooks::Facts f;
    f.songMode = transportMode != QLatin1String("pattern");
    // When songPositionSeconds is set it replaces the engine's position, and the engine's own
    // playing state is then ignored as well.
    if (f.songMode)
        f.playing = ready && (playing || (!songPositionSeconds && engine::isPlaying()));
    else
        f.playing = patternPlaying;
    if (ready)
        f.position = !f.songMode              ? engine::patternPositionSeconds()
            : songPositionSeconds ? songPositionSeconds()
                                  : engine::positionSeconds();
    f.tempo = songTempo;
    // The flag moves into force, which stays set until a comparison or a new baseline uses it up,
    // so clearing it here loses no edit.
    if (markersChangedSinceUpdate) {
        markersChangedSinceUpdate = false;
        extensionHookState.force = true;
    }
    // Without a timeline tempoMap stays null, and dispatch then drops its baseline instead of
    // comparing the default tempo and an empty marker list.
    if (timeline) {
        f.tempoMap = &timeline->tempoMap();
        f.baseTempo = timeline->tempoMap().baseTempo;
        f.markers = &timeline->markers();
    }
    f.loading = m_loadOverlay && m_loadOverlay->isVisible();
    f.patterns = &patterns;
    if (const morvellan::ClipData* active = patternclips::activeClip(*this))
        f.activePattern = active->patternId;
    f.keyRoot = songKeyRoot;
    f.keyScale = songKeyMode;
    f.numerator = timeSigNumerator;
    f.denominator = timeSigDenominator;
    scripthooks::dispatch(extensionHookState, f, mask, [host](int kind, const QVariantMap& payload) {
        host->runHook(kind, payload);
    });
}
