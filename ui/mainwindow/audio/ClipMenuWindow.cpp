// The main window's side of the clip menu: the window's own calls where it has
// them (clip effects and the automation picker among them); the services it
// does not offer yet answer as the base does.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "ui/audiotools/AudioToolHooks.h"
#include "ui/audiotools/ClipAudioTools.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/AudioTools.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/shared/TrackColourUndo.h"
#include "ui/timeline/ClipMenu.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QPointer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>

namespace {

// Answers the clip menu's requests by passing them to the main window, the pattern helpers, the
// timeline view or the audio tool hooks. It keeps no clip state of its own. As a QObject child of
// the window it is deleted with it, and clipMenuWindowFor hands out the same instance each time.
class WindowClipCalls : public QObject, public ClipMenuWindow
{
public:
    explicit WindowClipCalls(MainWindow* window)
        : QObject(window), m_window(window)
    {
        // clipMenuWindowFor finds the existing object by this exact name. Change one string
        // without the other and every call there would add another child to the window.
        setObjectName(QStringLiteral("clipMenuCalls"));
    }

    // Looks the view up on each call instead of keeping a pointer, so a view that has been
    // replaced or removed is not used by mistake. Callers must expect null.
    TimelineView* view() const { return m_window ? m_window->findChild<TimelineView*>() : nullptr; }

    bool conversionRunning() const override { return m_window && m_window->videoConversionRunning(); }
    void convertVideoAudio(morvellan::ClipData* clip, const QString& suffix) override
    {
        if (m_window)
            m_window->convertVideoAudio(clip, suffix);
    }

    // Without a timeline view the answer is an invalid QColor, so a caller should test isValid()
    // before painting with it.
    QColor trackColor(int track) const override
    {
        TimelineView* v = view();
        return v ? v->trackColour(track) : QColor();
    }
    void showToast(const QString& text, int ms) override { m_window->showToast(text, ms); }
    void showClipEditor(morvellan::ClipData* clip) override
    {
        if (TimelineView* v = view())
            emit v->openClipEditor(clip);
    }
    // Emits the view's signal for audio clips. A null clip, a pattern clip or a missing view makes
    // this a silent no-op.
    void editClipPitch(morvellan::ClipData* clip) override
    {
        if (TimelineView* v = view(); v && clip && clip->kind != QLatin1String("pattern"))
            emit v->openAudioPitchEditor(clip);
    }
    void makeAudioClipUnique(morvellan::ClipData* clip) override { m_window->makeAudioClipUnique(clip); }
    void makePatternClipUnique(morvellan::ClipData* clip) override { patternclips::makePatternClipUnique(*m_window, clip); }
    void makeEveryClipUnique() override { patternclips::makeEveryClipUnique(*m_window); }
    void forkPatternForCopy(morvellan::ClipData* copy) override { patternclips::forkPatternForCopy(*m_window, copy); }
    void consolidateClip(morvellan::ClipData* clip) override { m_window->consolidateClip(clip); }
    QString patternDisplayName(const QString& id) const override { return m_window->patternDisplayName(id); }
    void unlinkBounce(morvellan::ClipData* clip) override { m_window->unlinkClipFromPattern(clip); }
    void renamePattern(const QString& id, const QString& name) override
    {
        if (m_window)
            trackundo::renamePattern(*m_window, id, name);
    }
    void setTrackColor(int track, const QColor& colour) override
    {
        if (m_window)
            trackundo::chooseTrackColour(*m_window, track, colour);
    }
    QList<std::pair<int, QString>> patternEffects(const morvellan::ClipData& clip) const override
    {
        return m_window->patternEffects(clip);
    }
    void addPatternFxRegion(morvellan::ClipData* clip, int id, int start, int length) override
    {
        m_window->addPatternFxRegion(clip, id, start, length);
    }
    void removePatternFxRegions(morvellan::ClipData* clip, int id) override { m_window->removePatternFxRegions(clip, id); }
    void findPatternEffect(morvellan::ClipData* clip, int start, int length) override
    {
        m_window->findPatternEffect(clip, start, length);
    }
    void populateClipEffectsMenu(QMenu* menu, morvellan::ClipData* clip) override
    {
        m_window->populateClipEffectsMenu(menu, clip);
    }
    void openAutomationPicker(QPoint at, int track, int clipId, bool pattern) override
    {
        m_window->openAutomationPicker(at, track, clipId, pattern);
    }
    int firstTrackWithoutClips() const override { return m_window->firstTrackWithoutClips(); }
    int instrumentRouteTrack(const morvellan::ClipData* clip) const override
    {
        return m_window->instrumentRouteTrack(clip);
    }
    void routePluginToTrack(morvellan::ClipData* clip, int track) override { m_window->routePluginToTrack(clip, track); }
    // Renders a pattern to a new file and repacks the window's result into the menu's own Render
    // struct. The pattern's name is written straight into it by the render call, while the
    // fingerprint and plugin names come from the identity that the same call fills.
    Render renderPatternToAudio(const QString& patternId) override
    {
        Render r;
        patternbounce::BounceIdentity identity;
        const auto it = m_window->patterns.find(patternId);
        // An unknown pattern id is not refused here: the file path is then made from an empty
        // name, and the render's own result decides what ok says.
        const QString file = audiotools::freshBounceFilePath(it == m_window->patterns.end() ? QString() : it->second.name);
        const patternbounce::Result done = m_window->renderPatternToAudio(patternId, file, &r.patternName, &identity);
        r.ok = done.ok;
        r.path = done.path;
        r.fingerprint = identity.contentHash;
        r.needs = identity.pluginNames;
        r.lateBlocks = int(done.lateBlocks);
        return r;
    }
    QString statusText() const override { return m_window ? m_window->statusText : QString(); }
    void setStatusText(const QString& text) override
    {
        if (m_window)
            m_window->statusText = text;
    }
    // The path is cleaned first, so that two spellings of one file, such as "a/../b.wav" and
    // "b.wav", are noted under the same key.
    void noteAssetFile(const QString& path, const QString& name) override
    {
        AssetBin::instance().noteFile(QDir::cleanPath(path), AssetBin::Render, name);
    }
    bool bounceChanged(const morvellan::ClipData* clip) const override { return m_window->bounceChangedSinceRender(clip); }
    QString bounceRefreshBlocker(const morvellan::ClipData* clip) const override
    {
        return m_window->bounceRefreshBlocker(clip);
    }
    void showBouncePattern(morvellan::ClipData* clip) override;
    void updateBounceFromPattern(morvellan::ClipData* clip) override { m_window->updateBounceFromPattern(clip); }
    void separateStemsFromClip(morvellan::ClipData* clip) override { m_window->separateStemsFromClip(clip); }
    bool stemsModelAvailable() const override
    {
        // The hook is an optional function. While none has been installed the answer is false, and
        // the hook is not called.
        const auto& hook = audiotools::toolHooks().stemsModelAvailable;
        return hook && m_window && hook(*m_window);
    }
    bool separationRunning() const override
    {
        const auto& hook = audiotools::toolHooks().separationRunning;
        return hook && m_window && hook(*m_window);
    }
    void transcribeClipToMidi(morvellan::ClipData* clip) override { m_window->transcribeClipToMidi(clip); }
    void turnClipIntoSynthPatch(morvellan::ClipData* clip) override { m_window->turnClipIntoSynthPatch(clip); }
    void notePendingBounce(const QString& path, const audiotools::PendingBounce& link) override
    {
        // Keyed by the cleaned path, so whoever looks a link up must clean its path in the same
        // way or it will miss the entry.
        m_window->pendingBounceLinks.insert(QDir::cleanPath(path), link);
    }
    // The view passed in is ignored: the window applies the links itself.
    QList<int> applyPendingBounceLinks(TimelineView*) override { return m_window->applyPendingBounceLinks(); }
    // Reads the file, places it, then searches the timeline for the clip that resulted. The
    // callback runs exactly once on either path, before this method returns, and gets null when
    // the file cannot be read or no matching clip is found.
    void placeAudioWithTempoCheck(const QString& path, int track, double seconds,
                                  std::function<void(morvellan::ClipData*)> placed) override
    {
        // The render is read here, so that it places now rather than once a loader has it.
        if (!audiotools::takeRenderedFile(*m_window, path)) {
            placed(nullptr);
            return;
        }
        m_window->placeAudioWithTempoCheck(path, track, seconds, true);
        // The new clip is recognised by its track, its start within a millionth of a second and
        // its cleaned path. Should several clips match, the last one in the view's list is taken.
        morvellan::ClipData* found = nullptr;
        if (TimelineView* v = view())
            for (morvellan::ClipData* c : std::as_const(v->clips))
                if (c->trackIndex == track && std::abs(c->timelinePositionSeconds - seconds) < 1e-6
                    && QDir::cleanPath(c->filePath) == QDir::cleanPath(path))
                    found = c;
        placed(found);
    }

private:
    // Puts the message in the status text, which stays until it is replaced, and also in a toast
    // for 4.5 seconds.
    void say(const QString& text)
    {
        setStatusText(text);
        m_window->showToast(text, 4500);
    }
    // Goes null when the window is destroyed, unlike a plain pointer.
    QPointer<MainWindow> m_window;
};

// Opens the pattern a bounced clip was rendered from and brings up the piano roll. The clip can
// outlive its pattern, so the id is looked up first, and a missing pattern gives a message instead
// of an empty editor.
void WindowClipCalls::showBouncePattern(morvellan::ClipData* clip)
{
    if (!clip || clip->bounceOfPattern.isEmpty() || !m_window)
        return;
    if (m_window->patterns.find(clip->bounceOfPattern) != m_window->patterns.end()) {
        m_window->openPatternById(clip->bounceOfPattern);
        m_window->showPianoRollWorkspace(true);
        return;
    }
    say(QStringLiteral("The pattern this was rendered from is no longer in the project."));
}

} // namespace

// Gets or creates the one adapter for this window. The window owns the result, so callers must not
// delete it. A null window gives null.
ClipMenuWindow* clipMenuWindowFor(MainWindow* window)
{
    if (!window)
        return nullptr;
    // Searching direct children alone avoids walking the whole widget tree and keeps a deeper
    // object of the same name from being picked up.
    QObject* held = window->findChild<QObject*>(QStringLiteral("clipMenuCalls"), Qt::FindDirectChildrenOnly);
    if (auto* calls = dynamic_cast<WindowClipCalls*>(held))
        return calls;
    return new WindowClipCalls(window);
}

// Goes by the top-level window the widget sits in. A widget inside a separate tool window or
// dialog therefore gives null, even if the main window is that window's parent.
MainWindow* clipMenuMainWindowOf(QWidget* widget)
{
    return widget ? dynamic_cast<MainWindow*>(widget->window()) : nullptr;
}
