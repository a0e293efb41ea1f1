/*
 * Connects the shared audio import flow to the main window by filling its hooks with a file
 * chooser, an asset adder and a status line.
 */
#include "ui/mainwindow/media/ImportAudio.h"

#include "ui/browser/library/AudioImport.h"
#include "ui/mainwindow/MainWindow.h"

#include <QFileDialog>
#include <QPointer>

namespace audioimport {

void importIntoWindow(MainWindow& window)
{
    // The guarded pointer turns null when the window is destroyed, so a later hook call returns
    // nothing or does nothing.
    QPointer<MainWindow> self(&window);
    Hooks hooks;
    hooks.chooseFiles = [self](const QString& caption, const QString& folder, const QString& filter) -> QStringList {
        if (!self)
            return {};
        if (self->chooseAudioAssets)
            return self->chooseAudioAssets();
        return QFileDialog::getOpenFileNames(self, caption, folder, filter);
    };
    hooks.addAssetFile = [self](const QString& path, bool force) { return self && self->addAssetFile(path, force); };
    hooks.flashStatus = [self](const QString& text) {
        if (self)
            self->flashStatus(text);
    };
    importAudio(hooks);
}

} // namespace audioimport
