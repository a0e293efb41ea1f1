// Stopping a by-ear version comparison.
#include "ui/mainwindow/VersionComparePanel.h"

#include "engine/audition/Audition.h"

#include <QFile>

namespace versionab {

void ComparePanel::stopAll()
{
    timer->stop();
    for (Slot& slot : sides) {
        if (slot.render && slot.render->state() != QProcess::NotRunning) {
            QProcess* process = slot.render;
            // Cutting the signals first keeps the killed render from calling back into the panel
            // while this waits.
            process->disconnect(this);
            process->kill();
            // Blocks for up to two seconds so that the process has normally let go of its files
            // before they are removed.
            process->waitForFinished(2000);
            process->deleteLater();
            slot.render = nullptr;
            if (!slot.renderFile.isEmpty())
                QFile::remove(slot.renderFile);
            if (!slot.projectFile.isEmpty())
                QFile::remove(slot.projectFile);
        }
        // Swapping with an empty vector frees the memory, which clear() would keep.
        std::vector<float>().swap(slot.samples);
        slot.ready = false;
    }
    if (auditionTakenOver) {
        engine::stopPreview();
        engine::unloadPreview();
        engine::setPreviewVolume(savedPreviewVolume);
        auditionTakenOver = false;
    }
    phase = 0;
    running = false;
    statusText.clear();
}

} // namespace versionab
