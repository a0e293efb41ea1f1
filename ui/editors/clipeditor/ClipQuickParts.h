#pragma once
// The clip editor's parts the quick clip window is built from, in the
// small form this build has: the strip of clip cards and the compact clip
// controls with the callbacks and edit operations the window wires up. The
// full strip painting and the controls' rows come with the clip editor.
// [[ gui_thread ]]

#include "model/ClipEdits.h"

#include <QList>
#include <QWidget>

#include <functional>

class MainWindow;
class TimelineView;

/** One card per clip; reports the current and the activated card by clip id. */
class ClipCardStrip : public QWidget
{
public:
    explicit ClipCardStrip(QWidget* parent = nullptr);

    std::function<void(int clipId)> onCurrentChanged;
    std::function<void(int clipId)> onActivated;

    QList<int> cards;
    int current = -1;

    void setCards(const QList<int>& clipIds);
    /** Makes the card current (reported when it changes). */
    void setCurrent(int clipId);
    /** Activates the card as a double-click on it does. */
    void activate(int clipId);
};

/** The clip editor's controls in their compact form. */
class ClipEditControls : public QWidget
{
public:
    ClipEditControls(TimelineView* timeline, MainWindow* window, bool compact, QWidget* parent = nullptr);

    TimelineView* timeline = nullptr;
    MainWindow* window = nullptr;
    bool compact = false;

    std::function<void()> onChanged;
    std::function<void()> onEditStateChanged;
    std::function<void(double seconds)> onPlayhead;
    std::function<void(double seconds)> onLengthChanged;

    /** What the controls are editing: the clip's levels. */
    QList<cliplevel::Level> levels;
    double rangeStart = 0.0;
    double rangeEnd = -1.0;
    int edits = 0; // edit requests taken

    /** The clip's new start and end in its file. */
    void applyClipRange(double start, double end);
    void levelOnRange(double start, double end, double gainDb, bool commit);
    void levelShape(double start, double end, double gainDb, double fadeIn, double fadeOut, bool commit);
    void copyLevels(double start, double end, double newStart, bool commit);
    void split(double start, double end);
    void setLevelsMany(const QList<cliplevel::Level>& many, bool commit);

private:
    void edited(bool commit);
};
