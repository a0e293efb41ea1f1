#pragma once

// What the sound and hardware pages share with other code: the status texts
// they show and the MIDI output grants of an extension package.

#include <QString>
#include <QStringList>

/** "packages/grants/%1/midiOut" for the package id. */
QString midiOutGrantKey(const QString& packageId);
/** The MIDI output names the package may send to; empty for an empty id. */
QStringList midiOutGrants(const QString& packageId);

class QLabel;
class QVBoxLayout;

/** Refills the MIDI page's port list from the MIDI layer and sets its status line. */
void refreshMidiPortList(QVBoxLayout* list, QLabel* status);
/** Colours the activity lamp from whether MIDI arrived in the last half second. */
void updateMidiActivityLamp(QLabel* lamp);

/** The Latency page's line on what delay compensation does now. */
QString delayCompensationStatusText();

#include <functional>

class QWidget;

namespace soundpages {

/** Processor counts the Performance page lists threads for: the logical
    processors and the automatic mix-thread count. Tests replace them. */
struct ProcessorCounts
{
    std::function<int()> logical;
    std::function<int()> automatic;
};
ProcessorCounts& processorCounts();

/** The folder chooser of "Browse..." (caption, start folder); empty when cancelled. */
std::function<QString(QWidget* parent, const QString& caption, const QString& start)>& folderChooser();

/** A question with a list of answers (title, body, answers); the chosen
    answer's index, -1 when cancelled. Tests replace it. */
std::function<int(QWidget* parent, const QString& title, const QString& body, const QStringList& answers)>& askChoice();

} // namespace soundpages
