// The two questions before the project is replaced or the window closes:
// unsaved changes, and generated audio no project holds.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"
#include "model/AssetBin.h"
#include "ui/mainwindow/project/ProjectOpenBoxes.h"
#include "ui/mainwindow/project/SaveStatus.h"
#include "ui/mainwindow/project/UnsavedMediaDialog.h"

#include <QMessageBox>
#include <QUndoStack>

#include <cstdlib>

// The order of the tests decides the text: a project without a file reads "Not saved yet" whatever
// its count. A count of 0, or the -1 from unsavedChangeCount, gives the wording without a number.
QString saveStatusText(bool hasProjectFile, bool hasUnsavedChanges, int changeCount)
{
    if (!hasProjectFile)
        return QStringLiteral("Not saved yet");
    if (!hasUnsavedChanges)
        return {};
    if (changeCount == 1)
        return QStringLiteral("1 change not saved");
    if (changeCount <= 0)
        return QStringLiteral("Changes not saved");
    return QStringLiteral("%1 changes not saved").arg(changeCount);
}

// Distance on the undo stack from the saved state, in either direction: saved at index 5 and
// undone to 3 gives 2. Returns -1 without a stack, or when undo and redo can no longer reach the
// saved state.
int unsavedChangeCount(const QUndoStack* stack)
{
    if (!stack || stack->cleanIndex() < 0)
        return -1;
    return std::abs(stack->index() - stack->cleanIndex());
}

// Any one of the three marks is enough, so a save has to clear them all before this turns false.
bool MainWindow::hasUnsavedChanges() const
{
    return projectModified || isWindowModified() || (undoStack && !undoStack->isClean());
}

bool MainWindow::maybeSaveChanges()
{
    if (!hasUnsavedChanges() || headless)
        return true;
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Unsaved Changes"),
                    QStringLiteral("This project has unsaved changes."),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setInformativeText(QStringLiteral("Do you want to save your changes before continuing?"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const int answer = projectopen::runBox(*this, box);
    if (answer == QMessageBox::Discard)
        return true;
    if (answer != QMessageBox::Save)
        return false;
    saveProject();
    // The marks are asked again after the save, so one that leaves changes behind stops the caller
    // from going on.
    return !hasUnsavedChanges();
}

bool MainWindow::resolveUnsavedMedia(QWidget* parent)
{
    if (unsavedMediaCheck)
        return unsavedMediaCheck();
    AssetBin& bin = AssetBin::instance();
    const QList<AssetBin::Entry> unsaved = bin.unsavedEntries();
    if (unsaved.isEmpty())
        return true;
    QString policy = QStringLiteral("ask");
    // Without a settings store the policy stays "ask"; a stored value other than "keep" or
    // "delete" also leads to the dialog.
    if (auto store = app::openSettings())
        policy = store->value(settingskey::unsavedMediaPolicy, policy).toString();
    if (policy == QLatin1String("keep"))
        return true;
    if (policy == QLatin1String("delete")) {
        QStringList paths;
        for (const AssetBin::Entry& e : unsaved)
            paths << e.path;
        bin.deleteUnsaved(paths);
        return true;
    }
    // Regroups the entries by kind, in enum order from Recording to UniqueCopy. Kinds outside that
    // range are not shown, and if nothing is left the question is skipped.
    QList<AssetBin::Entry> shown;
    for (int kind = AssetBin::Recording; kind <= AssetBin::UniqueCopy; ++kind) {
        for (const AssetBin::Entry& e : unsaved) {
            if (e.kind == kind)
                shown << e;
        }
    }
    if (shown.isEmpty())
        return true;
    genmedia::UnsavedMediaDialog dialog(parent ? parent : this, shown);
    if (unsavedMediaDialogShown)
        unsavedMediaDialogShown(&dialog);
    else
        dialog.exec();
    switch (dialog.choice()) {
    case genmedia::UnsavedMediaDialog::Cancelled:
        return false;
    case genmedia::UnsavedMediaDialog::Delete:
        bin.deleteUnsaved(dialog.checkedFiles());
        return true;
    // Any other choice goes on and deletes nothing.
    default:
        return true;
    }
}
