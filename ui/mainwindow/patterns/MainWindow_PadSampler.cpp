// The pad sampler's workspace window: made on first use, then only shown,
// raised and closed; the panel's signals reach the window's handlers, the
// computer keys reach the pads while the window is active, and the project's
// life cycle reaches the pad kit.
#include "ui/mainwindow/MainWindow.h"

#include "engine/pads/PadSampler.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/mixer/MixerSends.h"
#include "ui/mixer/MixerView.h"
#include "ui/mainwindow/layout/ShellWidgets.h"
#include "ui/theme/Icons.h"
#include "ui/timeline/AssetBinList.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDir>
#include <QIcon>
#include <QKeyEvent>

// Keeps one pad sampler panel and its window for the main window, and carries keys, MIDI notes,
// track names and project pads to that panel. Both are built together in showPadSamplerWorkspace,
// so the other handlers test padSamplerPanel for null to learn whether the pad sampler was ever
// opened. Loading a project that has pads builds the window first, because a kit is applied
// through the panel. Clearing without a panel goes straight to the engine, and saving without one
// writes an empty kit.
void MainWindow::showPadSamplerWorkspace()
{
    if (!padSamplerPanel) {
        auto* panel = new PadSamplerPanel(this);
        connect(panel, &PadSamplerPanel::padHitRecorded, this, [this](int note, int velocity) {
            if (padRecording)
                recordPadHit(note, velocity);
        });
        connect(panel, &PadSamplerPanel::sampleAssigned, this, [this](const QString& path) {
            if (!path.isEmpty())
                addAssetFile(path, false);
        });
        connect(panel, &PadSamplerPanel::kitChanged, this, [this] { refreshPatternColors(); });
        connect(panel, &PadSamplerPanel::recordArmChanged, this, &MainWindow::onPadRecordArmChanged);
        connect(panel, &PadSamplerPanel::sliceExportRequested, this, &MainWindow::exportPadSlices);
        connect(panel, &PadSamplerPanel::statusMessage, this, [this](const QString& text) {
            statusText = text;
            showToast(text, 4500);
        });
        connect(panel, &PadSamplerPanel::padEffectRequested, this, [this](int channel, const QPoint& at) {
            if (MixerView* mixer = mixerView())
                mixer->showAddEffectMenu(channel, at);
        });
        // Pad edits are no undo steps, but they change the project.
        connect(panel, &PadSamplerPanel::kitChanged, this, [this] { markProjectModified(); });
        // Set before the calls below: refreshPadTrackNames returns at once while this pointer is
        // null, so the new panel would otherwise start without track names.
        padSamplerPanel = panel;
        refreshPatternColors();
        // "Record MIDI" while the window is active arms the pads instead.
        midiTake.armPadRecording = [this] {
            // Acts only on a real change, so a panel that is already armed is not armed a second
            // time. The lambda reads the member when it runs, not when it is made.
            if (padSamplerPanel && !padSamplerPanel->isRecordArmed())
                padSamplerPanel->setRecordArmed(true);
        };
        midiTake.disarmPadRecordButton = [this] {
            if (padSamplerPanel && padSamplerPanel->isRecordArmed())
                padSamplerPanel->setRecordArmed(false);
        };
        refreshPadTrackNames();

        auto* window = new DawToolWindow(QStringLiteral("Morvellan - Live Trigger"), this);
        window->setResizable(true);
        window->setWindowIcon(QIcon(themedIcon(QStringLiteral("live-trigger.svg"))));
        if (auto* content = qobject_cast<QBoxLayout*>(window->content->layout()))
            content->addWidget(panel, 1);
        window->resize(1280, 800);
        new ViewStateWatcher(window, this, &MainWindow::scheduleViewButtonRefresh, false);
        padSamplerWindow = window;
    }
    // This part also runs for a window that is already open, which brings it to the front.
    // Activating matters for playing: handlePadSamplerKey accepts keys only while this window is
    // the active one.
    padSamplerWindow->show();
    padSamplerWindow->raise();
    padSamplerWindow->activateWindow();
}

void MainWindow::togglePadSampler()
{
    // No sound stays chosen in the bin beside the timeline.
    if (assetList)
        assetList->setCurrentRow(-1);
    if (padSamplerWindow && padSamplerWindow->isVisible())
        padSamplerWindow->close();
    else
        showPadSamplerWorkspace();
}

// Sends one name per mixer strip in strip order, so the list index is the strip index. A blank
// name is replaced by the default one instead of being skipped, which would shift the names after
// it. Without a mixer the list is empty.
void MainWindow::refreshPadTrackNames()
{
    if (!padSamplerPanel)
        return;
    QStringList names;
    if (MixerView* mixer = mixerView()) {
        const int count = mixer->countTrackStrips();
        for (int i = 0; i < count; ++i) {
            const QString name = mixer->trackName(i);
            names << (name.isEmpty() ? defaultTrackName(i) : name);
        }
    }
    padSamplerPanel->setTrackNames(names);
}

bool MainWindow::handlePadSamplerKey(QObject* watched, QEvent* e)
{
    if (!padSamplerPanel || !padSamplerWindow || QApplication::activeWindow() != padSamplerWindow)
        return false;
    const QEvent::Type t = e->type();
    // Qt sends ShortcutOverride before it matches a key against shortcuts, so the panel gets to
    // see a pad key at that stage too. These three types arrive as QKeyEvent, which the cast at
    // the end depends on.
    if (t != QEvent::KeyPress && t != QEvent::KeyRelease && t != QEvent::ShortcutOverride)
        return false;
    // A key event that a widget ignores travels on to its parents. Accepting it only at the focus
    // widget, or at the active window when nothing has focus, keeps one press from reaching the
    // pads several times.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
    if (watched != target)
        return false;
    return padSamplerPanel->handlePadKey(static_cast<QKeyEvent*>(e));
}

bool MainWindow::routeMidiToPadSampler(int status, int note, int velocity, bool fromComputerKeyboard, bool learningOnly)
{
    if (fromComputerKeyboard || !padSamplerPanel || !padSamplerWindow || !padSamplerWindow->isVisible())
        return false;
    // Read before the note is handed over, so the result tells the state in which the note
    // arrived. The method returns true only while learning; a note that merely plays a pad still
    // gives false.
    const bool learning = padSamplerPanel->isLearningNotes();
    if (learningOnly && !learning)
        return false;
    padSamplerPanel->handleMidiNote(status, note, velocity);
    return learning;
}

void MainWindow::padSamplerProjectCleared()
{
    if (padSamplerPanel)
        padSamplerPanel->resetPads();
    else
        engine::resetAllPads();
}

void MainWindow::applyProjectPads(const morvellan::ProjectState& state)
{
    // Pads in the project open the window if needed; a project without pads never opens it, but
    // clears a panel left from before so that the earlier kit does not carry over.
    if (!state.padKit.pads.isEmpty()) {
        if (!padSamplerPanel)
            showPadSamplerWorkspace();
        padSamplerPanel->applyPadKitState(state.padKit);
        showSongWorkspace();
    } else if (padSamplerPanel) {
        padSamplerPanel->resetPads();
    }
}

void MainWindow::writeProjectPads(morvellan::ProjectState& state) const
{
    state.padKit = padSamplerPanel ? padSamplerPanel->padKitState() : morvellan::PadKitState();
}

void MainWindow::relocatePadSamples(const QString& oldPath, const QString& newPath)
{
    if (!padSamplerPanel)
        return;
    // Both sides are cleaned and compared without regard to case, so "C:/Kits//kick.wav" matches
    // "c:/kits/kick.wav". The changes are made in a local list and applied in one call, and only
    // if at least one pad used the old file.
    const QString from = QDir::cleanPath(oldPath);
    QList<PadSlot> kit = padSamplerPanel->padSlots();
    bool changed = false;
    for (PadSlot& s : kit)
        if (!s.filePath.isEmpty() && QDir::cleanPath(s.filePath).compare(from, Qt::CaseInsensitive) == 0) {
            s.filePath = newPath;
            changed = true;
        }
    if (changed)
        padSamplerPanel->applyKit(kit, padSamplerPanel->padLayoutChoice());
}
