#pragma once

// The window's answers to the settings dialog's three layout requests, and
// the layout-file step of MainWindow::applyLayoutFile. Written against any
// window type offering applyLayoutFile, captureLayout, applyLayout and
// flashStatus, so the main window and a test double share them.

#include "ui/theme/LayoutIO.h"

#include <QString>

namespace layouthandlers {

inline const QString kExportName = QStringLiteral("Morvellan Workspace");

/** Reads `path`; on success applies it and reports "Applied layout '<name>'". */
template <class Window>
bool applyLayoutFile(Window& window, const QString& path)
{
    QString name;
    LayoutIO::State state;
    if (!readLayoutJson(path, name, state))
        return false;
    window.applyLayout(state);
    window.flashStatus(QStringLiteral("Applied layout '%1'").arg(name));
    return true;
}

/** layoutApplyRequested */
template <class Window>
void onApplyRequested(Window& window, const QString& path)
{
    if (!window.applyLayoutFile(path))
        window.flashStatus(QStringLiteral("That file is not a valid Morvellan layout"));
}

/** layoutExportRequested: a failed write keeps the old file. */
template <class Window>
void onExportRequested(Window& window, const QString& path)
{
    const LayoutIO::State state = window.captureLayout();
    if (writeLayoutFile(path, writeLayoutJson(kExportName, state)))
        window.flashStatus(QStringLiteral("Exported the current layout"));
    else
        window.flashStatus(QStringLiteral("Could not write the layout file"));
}

/** layoutResetRequested */
template <class Window>
void onResetRequested(Window& window)
{
    LayoutIO::State state;
    state.hasHeaderLayout = true;
    window.applyLayout(state);
    window.flashStatus(QStringLiteral("Workspace layout reset"));
}

/** Connects the three requests of `dialog` to `window` for the dialog's life. */
template <class Dialog, class Window>
void connectLayoutHandlers(Dialog* dialog, Window* window)
{
    QObject::connect(dialog, &Dialog::layoutApplyRequested, window,
                     [window](const QString& path) { onApplyRequested(*window, path); });
    QObject::connect(dialog, &Dialog::layoutExportRequested, window,
                     [window](const QString& path) { onExportRequested(*window, path); });
    QObject::connect(dialog, &Dialog::layoutResetRequested, window, [window] { onResetRequested(*window); });
}

} // namespace layouthandlers
