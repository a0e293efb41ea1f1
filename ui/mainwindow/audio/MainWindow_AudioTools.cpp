// The window's audio tools of a clip's menu: the pattern bounce's link and
// update, and the stem, MIDI and instrument flows, whose engines (separation,
// transcription, sound matching) are not part of this build: each checks its
// clip as the full flow does and then says what is missing.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "model/media/AudioFiles.h"
#include "ui/audiotools/AudioToolHooks.h"
#include "ui/audiotools/ClipAudioTools.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/audio/AudioTools.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/mixer/MixerView.h"
#include "ui/shared/AudioLoader.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineEditCommands.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QUndoStack>

#include <utility>

namespace audiotools {

namespace {

// Renders a pattern's bounce again and swaps it in for the old clip, and answers the clip menu's
// audio tools. The swap runs in a fixed order: check, render, decode, delete the old clip, place
// the new one, link it to its pattern. The link travels through pendingBounceLinks, keyed by
// cleaned file path, and is taken up by the first unlinked clip that plays that file. The tools
// check their clip and report through the status line, a message box or, in an unattended run, the
// run notes.
PendingBounce linkOf(const morvellan::ClipData& c)
{
    // Filled by position: pattern id, content hash, needed plug-ins, mixer route.
    // updateBounceFromPattern fills the same type in the same order, so a new field has to be
    // added in both places.
    return { c.bounceOfPattern, c.bounceHash, c.bounceNeeds, c.targetMixerChannel };
}

/** The clip's name, or its file's base name; an audio file name loses its suffix. */
QString displayNameOf(const morvellan::ClipData& clip)
{
    QString name = clip.name.isEmpty() ? QFileInfo(clip.filePath).completeBaseName() : clip.name;
    // This matters for clips named after their file: "loop.v2.wav" becomes "loop.v2", since only
    // the last suffix is cut.
    if (media::isAudioFile(name))
        name = QFileInfo(name).completeBaseName();
    return name;
}

bool hasSound(const morvellan::ClipData& clip)
{
    // Looks at the source audio, not at what is playing, so a clip whose file is still loading
    // counts as silent.
    return !clip.sourceAudio.samples().empty() && clip.channels >= 1;
}

/** A box of the flow, or a run note in an unattended run. */
void tell(MainWindow& w, const QString& title, const QString& text, bool warning)
{
    // A message box waits for a click, which would stall an unattended run. The note holds the
    // text only, without the title.
    if (w.headless || w.headlessRender || w.audioClips().harness) {
        w.harnessNotes.append(text);
        return;
    }
    if (warning)
        QMessageBox::warning(&w, title, text);
    else
        QMessageBox::information(&w, title, text);
}

} // namespace

// Decodes on the calling thread and hands the result to onAudioLoaded, the same way in as a file
// the window loaded itself. Returns false, with the window untouched, when the file cannot be
// read.
bool takeRenderedFile(MainWindow& window, const QString& path)
{
    const QString clean = QDir::cleanPath(path);
    // A render lasts as long as its pattern: decoding it here is quick and lets it place now.
    const AudioFile file = audio::loadFile(clean);
    if (!file.ok)
        return false;
    window.onAudioLoaded(clean, file);
    return true;
}

} // namespace audiotools

// An empty answer means the bounce can be refreshed; any other text is the reason it cannot. A
// null clip is treated like one without a pattern, and plug-in names are gathered only for a
// pattern that still exists.
QString MainWindow::bounceRefreshBlocker(const morvellan::ClipData* clip) const
{
    if (!clip)
        return audiotools::bounceBlocker({}, false, {}, {});
    const bool exists = patterns.find(clip->bounceOfPattern) != patterns.end();
    return audiotools::bounceBlocker(clip->bounceOfPattern, exists, clip->bounceNeeds,
                                     exists ? patternPluginNames(clip->bounceOfPattern) : QStringList());
}

// False also when there is nothing to compare: no clip, no link, no stored hash or a deleted
// pattern. The hash of the pattern's content is worked out last, after the cheap checks have
// passed.
bool MainWindow::bounceChangedSinceRender(const morvellan::ClipData* clip) const
{
    return clip && !clip->bounceOfPattern.isEmpty() && !clip->bounceHash.isEmpty()
        && patterns.find(clip->bounceOfPattern) != patterns.end()
        && patternContentHashById(clip->bounceOfPattern) != clip->bounceHash;
}

// Returns the ids of the clips that got a link, so that the caller can record them for undo.
// Pattern clips and clips that already have a link are passed over.
QList<int> MainWindow::applyPendingBounceLinks()
{
    QList<int> linked;
    TimelineView* view = timeline.data();
    if (pendingBounceLinks.isEmpty() || !view)
        return linked;
    for (morvellan::ClipData* c : std::as_const(view->clips)) {
        if (!c || c->kind == QLatin1String("pattern") || !c->bounceOfPattern.isEmpty())
            continue;
        const auto found = pendingBounceLinks.constFind(QDir::cleanPath(c->filePath));
        if (found == pendingBounceLinks.constEnd())
            continue;
        // Copied before the erase, which ends the entry it points to. Each link is used once: with
        // two unlinked clips on the same file, only the first in the timeline's list gets it.
        const audiotools::PendingBounce link = *found;
        pendingBounceLinks.erase(found);
        c->bounceOfPattern = link.patternId;
        c->bounceHash = link.fingerprint;
        c->bounceNeeds = link.needs;
        ClipItem* item = view->clipItemForId(view->assignClipId(c));
        if (item)
            item->patternChanged = false;
        // A route is only filled in where the clip has none; a channel already chosen for it
        // stays.
        if (link.mixerRoute >= 0 && c->targetMixerChannel < 0) {
            c->targetMixerChannel = link.mixerRoute;
            view->relayoutClips();
            if (MixerView* mixer = mixerViewWidget.data())
                mixer->setStripAudioFile(link.mixerRoute, c->filePath, c->name);
        }
        if (item)
            item->update();
        linked.append(c->id);
        if (pendingBounceLinks.isEmpty())
            break;
    }
    return linked;
}

// Nothing on the timeline is touched until the render has succeeded and been read back, so a
// failure before that point leaves the old bounce in place.
void MainWindow::updateBounceFromPattern(morvellan::ClipData* clip)
{
    TimelineView* view = timeline.data();
    if (!clip || !view)
        return;
    if (const QString problem = bounceRefreshBlocker(clip); !problem.isEmpty()) {
        statusText = problem + QStringLiteral(" - the bounce was left as it is.");
        showToast(statusText, 4500);
        return;
    }
    // Everything needed later is copied now. Rendering opens the pattern and may change the
    // timeline, so from then on the clip is found again by id and the pointer passed in is no
    // longer used.
    const QString patternId = clip->bounceOfPattern;
    const int track = clip->trackIndex;
    const double start = clip->timelinePositionSeconds;
    const int route = clip->targetMixerChannel;
    const int clipId = view->assignClipId(clip);
    const morvellan::ClipData* active = patternclips::activeClip(*this);
    const QString activePattern = active ? active->patternId : QString();

    QString name;
    patternbounce::BounceIdentity identity;
    const auto it = patterns.find(patternId);
    const QString file = audiotools::freshBounceFilePath(it == patterns.end() ? QString() : it->second.name);
    const patternbounce::Result done = renderPatternToAudio(patternId, file, &name, &identity);
    // The render opened its pattern; the user goes back to the one they were editing.
    if (!activePattern.isEmpty() && activePattern != patternId) {
        const morvellan::ClipData* now = patternclips::activeClip(*this);
        // Done before the result is looked at, so the user gets back to their pattern after a
        // failed render too. If that pattern has no clip left, the active one stays as it is.
        if (!now || now->patternId != activePattern)
            if (morvellan::ClipData* back = patternclips::firstClipOfPattern(*this, activePattern))
                patternclips::setActiveClip(*this, back);
    }
    if (!done.ok)
        return;
    ClipItem* old = view->clipItemForId(clipId);
    if (!old || !old->clip)
        return; // the bounce went while its pattern rendered
    const QString clean = QDir::cleanPath(done.path);
    AssetBin::instance().noteFile(clean, AssetBin::Render, QStringLiteral("Pattern bounce - %1").arg(name));
    if (!audiotools::takeRenderedFile(*this, clean)) {
        flashStatus(QStringLiteral("The render could not be read back - the bounce was left as it is."));
        return;
    }
    // The old audio goes and the new one takes its place: one step.
    const audiotools::PendingBounce link { identity.patternId, identity.contentHash, identity.pluginNames, route };
    QUndoStack* stack = undoStack;
    if (!stack)
        return; // the window always has one; the swap is never made without its step
    const int indexBefore = stack->index();
    stack->beginMacro(QStringLiteral("Update Bounce"));
    // Pushing a command runs it at once, so the old clip is deleted here, inside the macro.
    stack->push(new DeleteClipCommand(view, *old->clip));
    // Registered before the placement and applied after it, since applyPendingBounceLinks can only
    // match a clip that is already on the timeline.
    pendingBounceLinks.insert(clean, link);
    morvellan::ClipData* placed = requestAudioPlacement(clean, track, start, false, false);
    // The link was written straight into the clip, without a command. Pushing one with the
    // resulting values makes the link part of the same undo step as the delete and the placement.
    for (int id : applyPendingBounceLinks())
        if (ClipItem* item = view->clipItemForId(id); item && item->clip)
            stack->push(new audiotools::BounceLinkCommand(view, id, audiotools::linkOf(*item->clip), -1));
    stack->endMacro();
    if (!placed) {
        // The old audio comes back and the step goes.
        pendingBounceLinks.remove(clean);
        if (stack->index() > indexBefore) {
            const_cast<QUndoCommand*>(stack->command(stack->index() - 1))->setObsolete(true);
            stack->undo();
        }
        flashStatus(QStringLiteral("The render could not be placed - the bounce was left as it is."));
        return;
    }
    markProjectModified();
    flashStatus(QStringLiteral("Updated the bounce of \"%1\"").arg(name));
}

// An installed flow takes over completely. It is called before the checks below, so it receives
// the clip as given, which may be null or a pattern clip.
void MainWindow::separateStemsFromClip(morvellan::ClipData* clip)
{
    if (const auto& flow = audiotools::toolHooks().separateStems) {
        flow(*this, clip);
        return;
    }
    if (!clip || !timeline || clip->kind == QLatin1String("pattern"))
        return;
    // The separation model is not part of this build: no model is ever found.
    if (headless || headlessRender || audioClips().harness) {
        harnessNotes.append(QStringLiteral("stems: no separation model on this computer"));
        return;
    }
    QMessageBox::information(this, QStringLiteral("Separate Stems"),
                             QStringLiteral("Stem separation needs its model file, and this copy of Morvellan does not "
                                            "have one yet.\n\nThe separator is built in; the model it runs is not "
                                            "included until it can be shipped with Morvellan."));
}

// Hands over to an installed flow first, unchecked, as separateStemsFromClip does. Without one, a
// clip that is still loading gets only a status line, and a loaded one gets the warning.
void MainWindow::transcribeClipToMidi(morvellan::ClipData* clip)
{
    if (const auto& flow = audiotools::toolHooks().extractMidi) {
        flow(*this, clip);
        return;
    }
    if (!clip || !timeline || clip->kind == QLatin1String("pattern"))
        return;
    if (!audiotools::hasSound(*clip)) {
        flashStatus(QStringLiteral("Extract MIDI: this clip's audio has not finished loading"));
        return;
    }
    const QString name = clip->name.isEmpty() ? QFileInfo(clip->filePath).completeBaseName() : clip->name;
    flashStatus(QStringLiteral("Listening to \"%1\"...").arg(name));
    audiotools::tell(*this, QStringLiteral("Extract MIDI"),
                     QStringLiteral("The audio could not be transcribed:\n%1")
                         .arg(QStringLiteral("the transcriber is not part of this build")),
                     true);
}

// Has no installable flow, unlike the stem and MIDI tools. Missing audio is reported before the
// missing instrument, so the message fits the clip's own state first.
void MainWindow::turnClipIntoSynthPatch(morvellan::ClipData* clip)
{
    if (!clip || !timeline || clip->kind == QLatin1String("pattern"))
        return;
    const QString name = audiotools::displayNameOf(*clip);
    if (!audiotools::hasSound(*clip)) {
        flashStatus(QStringLiteral("Convert to Instrument: \"%1\" has not finished loading").arg(name));
        return;
    }
    // The sound-matching instrument is not part of this build.
    flashStatus(QStringLiteral("Convert to Instrument: the instrument could not be loaded"));
}
