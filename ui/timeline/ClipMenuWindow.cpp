// The main window's side of the clip menu: the window's own calls where it has
// them (clip effects and the automation picker among them); the services it
// does not offer yet answer as the base does.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "model/media/VideoFiles.h"
#include "ui/audiotools/ClipAudioTools.h"
#include "ui/mainwindow/AudioClips.h"
#include "ui/mainwindow/TrackColourUndo.h"
#include "ui/mainwindow/media/VideoConvert.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/ClipMenu.h"
#include "ui/timeline/TimelineView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QUndoStack>

#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

namespace {

// Adapter between the clip menu and the main window: many calls go straight to the window or are
// emitted as signals of its timeline view. The state it keeps itself is that of a single video
// conversion, which convertVideoAudio starts, m_thread runs and finishConversion applies back on
// the GUI thread. The window owns it as a child object.
class WindowClipCalls : public QObject, public ClipMenuWindow
{
public:
    explicit WindowClipCalls(MainWindow* window)
        : QObject(window), m_window(window)
    {
        // clipMenuWindowFor finds the object again by this name, so the two strings must stay the
        // same.
        setObjectName(QStringLiteral("clipMenuCalls"));
    }

    // Waits for a running conversion to end, however long that takes, because destroying a
    // joinable std::thread terminates the program.
    ~WindowClipCalls() override
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    // Searched anew on each call and not stored, so no stale view is kept. Callers must expect
    // null.
    TimelineView* view() const { return m_window ? m_window->findChild<TimelineView*>() : nullptr; }

    // Stays true until finishConversion runs on the GUI thread, so also while the worker is done
    // but its call is still queued.
    bool conversionRunning() const override { return m_job != nullptr; }
    void convertVideoAudio(morvellan::ClipData* clip, const QString& suffix) override;

    QColor trackColor(int track) const override
    {
        TimelineView* v = view();
        // Without a timeline the colour is invalid, which callers can test with isValid.
        return v ? v->trackColour(track) : QColor();
    }
    void showToast(const QString& text, int ms) override { m_window->showToast(text, ms); }
    void showClipEditor(morvellan::ClipData* clip) override
    {
        if (TimelineView* v = view())
            emit v->openClipEditor(clip);
    }
    void editClipPitch(morvellan::ClipData* clip) override
    {
        // Null clips and pattern clips are dropped here, while showClipEditor passes on whatever
        // it gets.
        if (TimelineView* v = view(); v && clip && clip->kind != QLatin1String("pattern"))
            emit v->openAudioPitchEditor(clip);
    }
    void makeAudioClipUnique(morvellan::ClipData* clip) override { m_window->makeAudioClipUnique(clip); }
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
    // Renders the pattern to a fresh file and gathers the outcome in one Render. The window fills
    // in the pattern name and the identity through pointers, so both are read after the call.
    Render renderPatternToAudio(const QString& patternId) override
    {
        Render r;
        patternbounce::BounceIdentity identity;
        const auto it = m_window->patterns.find(patternId);
        // An unknown id yields an empty name here; the render call still runs and reports through
        // done.ok.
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
    void transcribeClipToMidi(morvellan::ClipData* clip) override { m_window->transcribeClipToMidi(clip); }
    void turnClipIntoSynthPatch(morvellan::ClipData* clip) override { m_window->turnClipIntoSynthPatch(clip); }
    void notePendingBounce(const QString& path, const audiotools::PendingBounce& link) override
    {
        // The key is the cleaned path, so a lookup has to clean its path in the same way.
        m_window->pendingBounceLinks.insert(QDir::cleanPath(path), link);
    }
    QList<int> applyPendingBounceLinks(TimelineView*) override { return m_window->applyPendingBounceLinks(); }
    // Calls placed exactly once, before returning: with the new clip, or with null when the file
    // could not be taken or no clip matches afterwards. The callback must not be empty.
    void placeAudioWithTempoCheck(const QString& path, int track, double seconds,
                                  std::function<void(morvellan::ClipData*)> placed) override
    {
        // The render is read here, so that it places now rather than once a loader has it.
        if (!audiotools::takeRenderedFile(*m_window, path)) {
            placed(nullptr);
            return;
        }
        m_window->placeAudioWithTempoCheck(path, track, seconds, true);
        // The window's call is not asked for the clip, so it is looked up by track, start time
        // within a microsecond, and file. If several match, the last one in the list wins.
        morvellan::ClipData* found = nullptr;
        if (TimelineView* v = view())
            for (morvellan::ClipData* c : std::as_const(v->clips))
                if (c->trackIndex == track && std::abs(c->timelinePositionSeconds - seconds) < 1e-6
                    && QDir::cleanPath(c->filePath) == QDir::cleanPath(path))
                    found = c;
        placed(found);
    }

private:
    // Shows one text both in the status line and as a toast for 4.5 seconds. Callers must have
    // checked m_window first.
    void say(const QString& text)
    {
        setStatusText(text);
        m_window->showToast(text, 4500);
    }
    void finishConversion(const std::shared_ptr<videoconvert::Job>& job);

    // Turns null by itself when the window is destroyed.
    QPointer<MainWindow> m_window;
    std::shared_ptr<videoconvert::Job> m_job; // the running conversion; null when none
    // Must be joined before it is assigned again or destroyed.
    std::thread m_thread;
    // Set at the start of a conversion and read by finishConversion; one value is enough because
    // one job runs at a time.
    QString m_formatName;
};

// Opens the source pattern and brings up the piano roll. A clip without a bounce source is ignored
// silently, while a pattern that has since been removed is reported to the user.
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

// Checks everything on the GUI thread, copies what the worker needs into a Job and then starts the
// thread. The method returns at once; clips are changed later, in finishConversion. Until the
// thread starts, each early return leaves the object's state as it was.
void WindowClipCalls::convertVideoAudio(morvellan::ClipData* clip, const QString& suffix)
{
    TimelineView* v = view();
    if (!clip || !v || !m_window || clip->kind == QLatin1String("pattern") || !media::isVideoFileName(clip->filePath))
        return;
    // There is one thread and one job slot, so a second request is turned away rather than queued.
    if (m_job) {
        say(QStringLiteral("Convert: one conversion is already running - wait for it to finish"));
        return;
    }
    const std::optional<videoconvert::Format> format = videoconvert::formatByName(suffix.toLower());
    if (!format)
        return;
    // The job takes the clip's loaded sound along, so the conversion has to wait until the samples
    // are there.
    if (clip->sourceAudio.samples().empty()) {
        say(QStringLiteral("Convert: this video has not finished loading"));
        return;
    }
    const QString source = QDir::cleanPath(clip->filePath);
    if (!QFileInfo(source).isFile()) {
        m_window->flashStatus(QStringLiteral("Convert: the video file could not be found"));
        return;
    }
    const QFileInfo video(source);
    const QString label = QString::fromLatin1(format->label);
    const QString ext = QString::fromLatin1(format->suffix);
    // Drops the last dot and what follows, so "my.clip.mp4" gives "my.clip".
    const QString base = video.fileName().section(QLatin1Char('.'), 0, -2);
    QString output;
    // When this variable names a folder, the result goes there under the video's base name and no
    // file dialog opens.
    const QString folder = qEnvironmentVariable("MORVELLAN_CONVERT_OUT");
    if (folder.isEmpty()) {
        output = QFileDialog::getSaveFileName(m_window, QStringLiteral("Convert Video to %1").arg(label),
                                              video.dir().filePath(base + QLatin1Char('.') + ext),
                                              QStringLiteral("%1 audio (*.%2)").arg(label, ext));
        if (output.isEmpty())
            return;
        // The chosen name must end in the format's suffix. With "mp3", "take" becomes "take.mp3",
        // and "take.wav" becomes "take.wav.mp3" instead of losing its own ending; "take.MP3"
        // stays.
        if (QFileInfo(output).suffix().compare(ext, Qt::CaseInsensitive) != 0)
            output += QLatin1Char('.') + ext;
    } else {
        output = QDir(folder).filePath(base + QLatin1Char('.') + ext);
    }
    output = QDir::cleanPath(output);
    // Refuses an output that a clip on the timeline already uses, since writing it would replace
    // the sound under that clip. Both paths are cleaned, so different spellings of the same path
    // still match.
    for (const morvellan::ClipData* c : std::as_const(v->clips)) {
        if (QDir::cleanPath(c->filePath) != output)
            continue;
        const QString text = QStringLiteral("\"%1\" is already part of this project, so it cannot be replaced. "
                                            "Choose another name.").arg(QFileInfo(output).fileName());
        // With harness set, the text is recorded and no modal box opens that would wait for an
        // answer.
        if (m_window->audioClips().harness)
            m_window->harnessNotes.append(text);
        else
            QMessageBox::warning(m_window, QStringLiteral("Convert Video"), text);
        return;
    }

    // Shared by this object, the worker and the queued call, so it lives until the last of them
    // lets go.
    auto job = std::make_shared<videoconvert::Job>();
    job->sourcePath = source;
    job->outputPath = output;
    job->temporaryPath = videoconvert::temporaryPathFor(output);
    job->formatLabel = label;
    job->formatIndex = format->index;
    job->clipSound = clip->sourceAudio.pcm;
    job->clipGain = clip->sourceAudio.scale;
    // At least one channel and a rate of at least 1, so later divisions by these values cannot be
    // by zero.
    job->clipChannels = std::max(1, clip->channels);
    job->clipSampleRate = std::max(1, clip->sampleRate);
    // Compared again at the end, to tell whether another project was loaded while the conversion
    // ran.
    job->projectGeneration = m_window->loadGeneration;
    // Assigning to a std::thread that is still joinable would terminate the program.
    if (m_thread.joinable())
        m_thread.join();
    m_job = job;
    m_formatName = QString::fromLatin1(format->name);
    m_window->flashStatus(QStringLiteral("Converting \"%1\" to %2...").arg(video.fileName(), label));
    // The worker just carries this pointer; it is tested on the GUI thread, where the object is
    // also destroyed.
    QPointer<WindowClipCalls> self(this);
    m_thread = std::thread([self, job] {
        videoconvert::run(*job);
        // Posts to the application object and not to this one, so the call is delivered even if
        // this object has gone; the test of self then makes it do nothing.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, job] {
                if (self)
                    self->finishConversion(job);
            },
            Qt::QueuedConnection);
    });
}

// Runs on the GUI thread after the worker has posted its result, so the join is short. It reports
// a failure, or registers the new file and moves each clip that used the video over to it as one
// undo step.
void WindowClipCalls::finishConversion(const std::shared_ptr<videoconvert::Job>& job)
{
    if (m_thread.joinable())
        m_thread.join();
    // Cleared before the returns and the message box below, so a new conversion is possible
    // whatever the outcome.
    if (m_job == job)
        m_job.reset();
    if (!m_window)
        return;
    const QString name = m_formatName;
    const QString video = QFileInfo(job->sourcePath).fileName();
    if (!job->error.isEmpty()) {
        const QString text = QStringLiteral("\"%1\" could not be converted to %2:\n%3").arg(video, name, job->error);
        if (m_window->audioClips().harness)
            m_window->harnessNotes.append(text);
        else
            QMessageBox::warning(m_window, QStringLiteral("Convert Video"), text);
        m_window->flashStatus(QStringLiteral("Convert: failed"));
        return;
    }
    const QString shown = QDir::toNativeSeparators(job->outputPath);
    TimelineView* v = view();
    // If the project changed meanwhile, the file stays on disk and is announced, but the clips now
    // loaded are left alone.
    if (!v || m_window->loadGeneration != job->projectGeneration) {
        m_window->flashStatus(QStringLiteral("Converted to %1").arg(shown));
        return;
    }
    const AudioFile& made = job->result;
    const QString outName = QFileInfo(job->outputPath).completeBaseName();
    const QStringList videoNames = { video, QFileInfo(job->sourcePath).completeBaseName() };
    // Stores the decoded sound under the output path before the file is added as an asset.
    m_window->audioClips().decodedAudio.insert(job->outputPath, made);
    AssetBin::instance().noteFile(job->outputPath, AssetBin::Import, outName);
    m_window->addAssetFile(job->outputPath, false);

    // Gathers all clips that use the video now, not just the one the menu was opened on. Ids are
    // collected first because the loop below changes the file paths this test relies on.
    QList<int> ids;
    for (morvellan::ClipData* c : std::as_const(v->clips))
        if (c->kind != QLatin1String("pattern") && QDir::cleanPath(c->filePath) == job->sourcePath)
            ids.append(v->assignClipId(c));
    QUndoStack* stack = m_window->undoStack;
    const QString text = QStringLiteral("Convert Video to %1").arg(name);
    if (stack)
        stack->beginMacro(text);
    // One sample buffer, shared by all the converted clips.
    auto payload = std::make_shared<const std::vector<std::int16_t>>(made.samples);
    const int ch = std::max(1, made.channels);
    // Samples are interleaved, so dividing by the channels gives frames: 96000 samples in 2
    // channels are 48000 frames, or 1.0 second at 48000 Hz.
    const double duration = double(made.samples.size() / std::size_t(ch)) / std::max(1, made.sampleRate);
    const double lag = job->lag;
    for (int id : ids) {
        ClipItem* item = v->clipItemForId(id);
        if (!item || !item->clip)
            continue;
        morvellan::ClipData& c = *item->clip;
        // Must be taken before the first change below, as it is what undo goes back to.
        const audioclips::ClipFileState before = audioclips::captureClipFileState(c);
        const int oldCh = std::max(1, c.channels);
        const double oldDuration = double(c.sourceAudio.samples().size() / std::size_t(oldCh)) / std::max(1, c.sampleRate);
        // A window length of zero or less means the rest of the file from the window's start, so
        // it is worked out from the old sound while that is still attached.
        const double window = c.sourceWindowSeconds > 0.0 ? c.sourceWindowSeconds
                                                          : std::max(0.0, oldDuration - c.sourceWindowStartSeconds);
        // Shifts the window by the lag of the new file and keeps at least a millisecond of sound
        // behind it. With a start of 2.0, a lag of 0.05, a window of 3 and a duration of 10, it
        // begins at 2.05 and stays 3 seconds long, as 7.95 are left.
        const double start = std::clamp(c.sourceWindowStartSeconds + lag, 0.0, std::max(0.0, duration - 0.001));
        c.filePath = job->outputPath;
        c.sourceAudio.pcm = payload;
        c.sourceAudio.scale = made.gain;
        // Copied after pcm and scale are set, so the playing sound matches the new source.
        c.playingAudio = c.sourceAudio;
        c.playingCompanion.reset();
        c.sourceCompanion.reset();
        c.channels = ch;
        c.sampleRate = made.sampleRate;
        c.sourceWindowStartSeconds = start;
        c.sourceWindowSeconds = std::min(window, duration - start);
        // Warp markers, pitch edits and level edits are moved by the same lag as the window, so
        // they stay on the same sound.
        if (lag != 0.0) {
            for (morvellan::WarpMarker& m : c.warp.markers)
                m.sourceSeconds = std::max(0.0, m.sourceSeconds + lag);
            for (auto& e : c.pitchEdits) {
                e.start += lag;
                e.end += lag;
            }
            for (auto& l : c.levels) {
                l.start += lag;
                l.end += lag;
            }
        }
        // Just an empty name or one taken from the video, such as "intro.mp4" or "intro", is
        // replaced; a name the user gave is kept.
        if (c.name.isEmpty() || videoNames.contains(c.name))
            c.name = outName;
        item->clipPeaks.reset();
        item->refreshContent();
        item->syncGeometry();
        item->update();
        // QUndoStack::push calls redo at once, on a clip that already has the new state, so redo
        // must tolerate being applied twice.
        if (stack)
            stack->push(new audioclips::ConsolidateClipCommand(v, id, before, audioclips::captureClipFileState(c), text));
    }
    if (stack)
        stack->endMacro();
    v->relayoutClips();
    m_window->flashStatus(QStringLiteral("Converted to %1 (%2)").arg(name, shown));
}

} // namespace

// Returns the window's single adapter and creates it on first use. Reusing it matters because it
// holds the running conversion; a second object would not know of that job. The window owns the
// result, so callers must not delete it.
ClipMenuWindow* clipMenuWindowFor(MainWindow* window)
{
    if (!window)
        return nullptr;
    QObject* held = window->findChild<QObject*>(QStringLiteral("clipMenuCalls"), Qt::FindDirectChildrenOnly);
    // A dynamic_cast, because the class has no Q_OBJECT macro and qobject_cast needs one.
    if (auto* calls = dynamic_cast<WindowClipCalls*>(held))
        return calls;
    return new WindowClipCalls(window);
}

// Gives null for a null widget or one whose top-level window is not a MainWindow. A popup menu is
// its own top-level window, so pass a widget from inside the main window.
MainWindow* clipMenuMainWindowOf(QWidget* widget)
{
    return widget ? dynamic_cast<MainWindow*>(widget->window()) : nullptr;
}
