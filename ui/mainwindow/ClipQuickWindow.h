#pragma once
// The quick clip window: a floating "Audio Clip" tool window to work on one
// audio clip of the arrangement without the clip editor pane: the whole
// file with its two range edges, a large waveform, the clip cards with a
// focus view, and the clip editor's compact controls. [[ gui_thread ]]

#include "ui/mainwindow/ShellWidgets.h"

class ClipCardStrip;
class ClipEditControls;
class ClipWaveformCanvas;
class MainWindow;
class QFrame;
class QLabel;
class QStackedWidget;
class TimelineView;

class ClipQuickWindow : public DawToolWindow
{
public:
    ClipQuickWindow(TimelineView* timeline, MainWindow* window, QWidget* parent = nullptr);

    TimelineView* timeline = nullptr; // not owned
    MainWindow* mainWindow = nullptr; // not owned

    QWidget* body = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* editorPage = nullptr;
    ClipWaveformCanvas* overview = nullptr;
    ClipWaveformCanvas* mainCanvas = nullptr;
    QWidget* cardSection = nullptr;
    ClipCardStrip* cardStrip = nullptr;
    QFrame* focusFrame = nullptr;
    QLabel* colourDot = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* infoLabel = nullptr;
    ClipWaveformCanvas* focusCanvas = nullptr;
    ClipEditControls* controls = nullptr;
    QWidget* emptyPage = nullptr;
    QLabel* statusLabel = nullptr;

    int shownClip = -1;
    int focusedCard = -1;
    ClipWaveformCanvas* playingCanvas = nullptr;
    bool holdLength = false; // the first hold flag: the canvas keeps its length
    bool holdEdits = false;  // the second: the canvas keeps its levels
    bool playing = false;
    int refreshes = 0;

    void buildTitleBar();
    /** Re-reads the clip and refreshes the canvases and labels. */
    void refreshCanvas();
    /** Plays the clip from `seconds`, the playhead shown on `canvas`. */
    void playFrom(int clipId, ClipWaveformCanvas* canvas, double seconds);
    /** Stops the preview and hides the playheads. */
    void stopPreview();
    void refreshFocus();
    void refreshStatus();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void focusCard(int clipId);
    bool clipLength(int clipId, double& seconds) const;
};
