#pragma once
// The track header's context menu and the add-track button's state: which
// entries exist, their labels, when they are enabled and what they call. The
// window fills a `TrackMenuModel` from its state; the operations are callbacks,
// the track edits among them run a turn later. [[ gui_thread ]]

#include <QList>
#include <QString>

#include <functional>

class QMenu;
class QPushButton;
class QWidget;

struct TrackMenuModel
{
    struct InputChoice {
        int value = 0;
        QString label;          // "Input 1", "Inputs 1 + 2", "Stereo"
        QString detail;         // shown as "  (detail)" when not empty
        bool stereoPair = false;
        bool firstTwo = false;  // the pair of the first two inputs
    };
    struct VcaEntry {
        int index = -1;
        QString name;           // empty: "VCA %1"
        bool member = false;
    };

    int track = -1;
    int kind = 0;               // the track tree's lane kind
    int parent = -1;
    int workflow = 0;           // 1 linear and 2 simple show the chain entry
    QList<int> tracks;          // what duplicate and delete act on
    int selectedCount = 0;      // selected track headers, for grouping
    bool hasClips = false;

    bool ownInputInUse = false; // the window's own recording input stream
    int ownInputChannels = 0;
    bool hasAudioInput = false;
    int deviceInputChannels = 0;
    unsigned long long loopbackMask = 0; // inputs that are monitor sources
    QList<InputChoice> inputChoices;
    int inputChoice = 0;        // the track's stored choice
    int autoPick = -1;          // the automatic pick's choice value; -1: none yet

    int monitoring = 0;
    bool frozen = false;
    QString freezeBlocker;      // empty: the track can be frozen
    QList<VcaEntry> vcas;

    std::function<void()> openChain;
    std::function<void(QMenu*)> addAutomationEntries;
    std::function<void(const QList<int>&)> duplicate;
    std::function<void(const QList<int>&)> remove;
    std::function<void()> findPlugin;
    std::function<void(int value)> setInput;
    std::function<void(int mode)> setMonitoring;
    std::function<void(bool freeze)> setFrozen;
    std::function<void()> group;
    std::function<void()> removeFromFolder;
    std::function<void(int kind)> setKind;
    std::function<void(int vca, bool on)> setVcaMember;
    std::function<void(QMenu*)> addExtensionEntries;
};

/** The shown input count: the own stream's channels when in use, else the device's, at most 64. */
int trackMenuInputCount(const TrackMenuModel& model);
/** The automatic input entry's text. */
QString autoInputLabel(const TrackMenuModel& model);
/** Builds the menu; the track edits (duplicate, delete, freeze) run on the next event-loop turn. */
QMenu* buildTrackMenu(const TrackMenuModel& model, QWidget* parent);
/** Appends the grouping, conversion and VCA entries, starting with a separator. */
void addGroupingActions(QMenu* menu, const TrackMenuModel& model);

/** Enables the add-track button unless the slots are full; the tooltip says which. */
void updateAddTrackButton(QPushButton* button, bool canAdd);
