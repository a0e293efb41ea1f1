// Files dragged onto the note grid: the first local MIDI or audio file of the
// drag is taken, everything else refused.
#include "ui/pianoroll/PianoRollGridWidget.h"

#include "ui/pianoroll/NoteTools.h"
#include "ui/pianoroll/PianoRollGridHost.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cmath>

namespace {

QString firstUsableFile(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return {};
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        if (notetools::isMidiFileName(path) || notetools::isAudioFileName(path))
            return path;
    }
    return {};
}

} // namespace

void PianoRollGridWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (!firstUsableFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void PianoRollGridWidget::dropEvent(QDropEvent* event)
{
    const QString path = m_host ? firstUsableFile(event->mimeData()) : QString();
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    if (notetools::isMidiFileName(path)) {
        const int step = std::max(0, int(std::trunc(event->position().x() / std::max(m_pps, 1e-6))));
        // The import runs once the drop has finished.
        QPointer<PianoRollGridWidget> self(this);
        QTimer::singleShot(0, this, [self, path, step] {
            if (self && self->m_host)
                self->m_host->importMidiFile(path, step);
        });
        event->acceptProposedAction();
        return;
    }
    // An audio file counts only when it became the pattern's sample.
    if (m_host->useDroppedAudioFile(path))
        event->acceptProposedAction();
    else
        event->ignore();
}
