/*
 * Applies and removes a clip's bounce link as an undo step, and finds an unused name for a new
 * bounce. The command looks its clip up by id at each run and does nothing when view or clip is
 * gone.
 */
#include "ui/audiotools/ClipAudioTools.h"

#include "ui/shared/ScratchFiles.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QFileInfo>

#include <utility>

namespace audiotools {

BounceLinkCommand::BounceLinkCommand(TimelineView* view, int clipId, const PendingBounce& link, int routeBefore)
    : QUndoCommand(QStringLiteral("Link Bounce")), m_view(view), m_id(clipId), m_link(link), m_routeBefore(routeBefore)
{
}

void BounceLinkCommand::redo()
{
    // QUndoStack::push calls redo at once, when the clip already has the link; later redos apply
    // it.
    if (!std::exchange(m_skip, false))
        apply(m_link);
}

void BounceLinkCommand::undo()
{
    apply({ {}, {}, {}, m_routeBefore });
}

void BounceLinkCommand::apply(const PendingBounce& link)
{
    ClipItem* item = m_view ? m_view->clipItemForId(m_id) : nullptr;
    if (!item || !item->clip)
        return;
    morvellan::ClipData& c = *item->clip;
    c.bounceOfPattern = link.patternId;
    c.bounceHash = link.fingerprint;
    c.bounceNeeds = link.needs;
    // A new route needs a fresh layout; otherwise a repaint is enough.
    if (c.targetMixerChannel != link.mixerRoute) {
        c.targetMixerChannel = link.mixerRoute;
        m_view->relayoutClips();
    }
    item->update();
}

QString freshBounceFilePath(const QString& name)
{
    const QString first = audioclips::bounceFilePath(name.isEmpty() ? QStringLiteral("Pattern") : name);
    if (first.isEmpty())
        return first;
    QString path = first;
    // Numbers are added to the first name, cutting its four-character ending: "Kick.wav", "Kick
    // 2.wav", "Kick 3.wav".
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = first.left(first.size() - 4) + QStringLiteral(" %1.wav").arg(n);
    return path;
}

} // namespace audiotools
