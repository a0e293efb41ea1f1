#pragma once
// The quick clip window: a floating tool window for one audio clip of the
// arrangement, or several selected at once. Its Edit tab shows the whole
// file with the clip's window lit (both edges drag), the clip's waveform
// (click to hear), the clip cards and a focus view when several clips are
// open, and the compact clip controls; every change reaches every open clip.
// The Chop tab hosts a hidden stock sampler's editor loaded with the clip.
// [[ gui_thread ]]

#include "ui/mainwindow/layout/ShellWidgets.h"

#include <QColor>
#include <QList>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class ClipCardStrip;
class ClipEditControls;
class ClipWaveformCanvas;
class MainWindow;
class QFrame;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class TimelineView;

namespace morvellan {
struct ClipData;
}

/** The whole decoded file's length: samples / channels / rate (a rate of 0 or less is 44100). */
double clipFileDuration(const morvellan::ClipData& clip);
/** "0:03.5" for 3.5 s, "1:05.3" for 65.25 s. */
QString formatClipDuration(double seconds);

class ClipQuickWindow : public DawToolWindow
{
public:
    ClipQuickWindow(TimelineView* timeline, MainWindow* window, QWidget* parent = nullptr);
    ~ClipQuickWindow() override;

    QPointer<TimelineView> timeline;
    MainWindow* mainWindow = nullptr; // not owned

    // Title bar.
    QLabel* swatch = nullptr;
    QLabel* infoLine = nullptr;
    QFrame* tabs = nullptr;
    QPushButton* editTab = nullptr;
    QPushButton* chopTab = nullptr;
    QPushButton* openButton = nullptr;
    QPushButton* copiesButton = nullptr;

    QWidget* body = nullptr;
    QStackedWidget* pages = nullptr;
    QWidget* editorPage = nullptr;
    ClipWaveformCanvas* overview = nullptr;
    QFrame* overviewRule = nullptr;
    ClipWaveformCanvas* mainCanvas = nullptr;
    QWidget* cardSection = nullptr;
    ClipCardStrip* cardStrip = nullptr;
    QFrame* focusFrame = nullptr;
    QLabel* colourDot = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* infoLabel = nullptr;
    ClipWaveformCanvas* focusCanvas = nullptr;
    ClipEditControls* controls = nullptr;
    QWidget* chopPage = nullptr;

    int mainId = 0;
    QList<int> companions;
    QList<int> twins;
    int focusedId = 0;
    ClipWaveformCanvas* auditionCanvas = nullptr;
    double auditionStart = 0.0;
    QTimer* auditionTimer = nullptr;
    std::shared_ptr<const std::vector<std::int16_t>> overviewBuffer;
    QColor overviewColour;
    std::int32_t chopperId = 0;
    int chopperClipId = 0;
    QPointer<QWidget> chopperEditor;
    bool showingProgress = false;
    int tab = 0;

    bool multi() const { return !companions.isEmpty(); }
    QList<int> clipIds() const;
    morvellan::ClipData* clipFor(int id) const;

    void buildTitleBar();
    void setClips(morvellan::ClipData* clip, const QList<int>& selected);
    void pruneMissingClips();
    void refreshCanvas();
    void refreshOverview(const morvellan::ClipData& clip, const QColor& colour);
    void refreshInfoLine();
    void refreshCards();
    void applyMultiLayout();
    void findTwins();
    /** Plays the clip from `seconds`, its playhead on `canvas`. */
    void auditionClip(int clipId, ClipWaveformCanvas* canvas, double seconds);
    void stopAudition();
    /** Edit (0) or Chop (1); Chop falls back to Edit when no chopper can be made. */
    void setTab(int index);
    bool ensureChopper();
    void releaseChopper();

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void focusClip(int id);
    void clickToHear(int clipId, ClipWaveformCanvas* canvas, double seconds, bool jump);
    QColor colourFor(const morvellan::ClipData& clip) const;
};
