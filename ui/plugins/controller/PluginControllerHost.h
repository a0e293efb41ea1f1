#pragma once
// The interface through which the plug-in controller and the plug-in windows
// reach the main window; the main window is its only implementation. The
// operations keep their slot order, counted from the destructor (slot 0);
// those the window has not taken up yet answer with nothing.

#include "model/ArticulationMap.h"
#include "model/edits/MidiFxChain.h"

#include <QColor>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>

class MixerView;
class QMenu;
class QPoint;
class QWidget;
namespace morvellan { struct ClipData; }

class PluginControllerHost
{
public:
    virtual ~PluginControllerHost() = default;                                            // 0
    /** An instance's editor window closed. */
    virtual void pluginEditorClosed(std::int32_t) {}                                      // 1
    /** A copy of the instance's MIDI effect chain; empty when none. */
    virtual midifx::Chain midiFxFor(std::int32_t id) const = 0;                           // 2
    /** A copy of the instance's articulation map; an empty map when none. */
    virtual artic::Map articulationMapFor(std::int32_t id) const = 0;                     // 3
    /** The instance's mixer channel: a track index, -1000 the master, -1 none. */
    virtual int mixerChannelOfPlugin(std::int32_t) const { return -1; }                   // 4
    virtual void attachPluginAutomationMenu(QMenu*, std::int32_t) {}                      // 5
    virtual void attachPluginRoutingMenu(QMenu*, std::int32_t) {}                         // 6
    virtual bool setPluginInputMonitoring(std::int32_t, bool) { return false; }           // 7
    /** 3 the instrument hears the live input now, 2 it could, 1 no input can be monitored. */
    virtual int inputMonitorStateFor(std::int32_t id) const = 0;                          // 8
    virtual bool setPluginBendRange(std::int32_t, int, const QString&) { return false; }  // 9
    virtual bool isPluginInBottomPane(std::int32_t) const { return false; }               // 10
    virtual void closePluginInBottomPane(std::int32_t) {}                                 // 11
    /** The parent of plug-in dialogs and windows. */
    virtual QWidget* hostWidget() = 0;                                                    // 12
    virtual bool matchSoundIntoInstrument(std::int32_t, const QString&) { return false; } // 13
    /** May be null. */
    virtual MixerView* mixerView() const = 0;                                             // 14
    /** The track header's display name; empty for rows without one. */
    virtual QString trackName(int row) const = 0;                                         // 15
    /** Tracks offered: the mixer's track strips, else the timeline's rows (at least 1); 16 without both. */
    virtual int trackCount() const = 0;                                                   // 16
    /** False outside the rows and for VCA rows and rows that take no plug-ins. */
    virtual bool canTakeInstrument(int row) const = 0;                                    // 17
    /** An invalid colour outside the colour list. */
    virtual QColor trackColorAt(int index) const = 0;                                     // 18
    /** The timeline's clips; null without a timeline. */
    virtual QList<morvellan::ClipData*>* timelineClips() = 0;                             // 19
    virtual void showTopStatus(const QString&, const QString&, std::function<void()>, int) {} // 20
    virtual void releaseKeyboardFromSample() {}                                           // 21
    /** True once the window has made the controller. */
    virtual bool readyForPlugins() const { return true; }                                 // 22
    /** Sets the project's modified flag; no undo step. */
    virtual void markProjectModified() = 0;                                               // 23
    /** The window's undoable "Assign %1 to %2"; false when it cannot take the edit. */
    virtual bool assignPluginToTrack(std::int32_t, int) { return false; }                 // 24
    /** Records a loaded instance as the undoable "Add Plug-in". */
    virtual void notePluginAdded(std::int32_t) {}                                         // 25
    /** An in-house instance whose engine name is "morvellan.sampler". */
    virtual bool isStockSampler(std::int32_t id) const = 0;                               // 26
    /** Shows the in-house instance's editor docked in the bottom pane. */
    virtual void showDockedPluginEditor(std::int32_t id) = 0;                             // 27
    /** The undoable "Remove Plug-in"; false when the window cannot take the edit. */
    virtual bool removePluginWithUndo(std::int32_t) { return false; }                     // 28
    /** The inline sampler pane is open on the id, visible and taller than 1 pixel. */
    virtual bool isInlineEditorShown(std::int32_t) const { return false; }                // 29
    virtual void hideInlineEditor(std::int32_t) {}                                        // 30
    /** No plug-in editor opens while a headless render runs the window. */
    virtual bool isHeadlessRender() const = 0;                                            // 31
    /** A plug-in parameter's automation menu at the point: the parameter by its index in the instance's list. */
    virtual void showParameterAutomationMenu(std::int32_t, int, const QString&, const QPoint&) {} // 32
};
