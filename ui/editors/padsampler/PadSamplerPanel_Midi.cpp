// MIDI on the panel: the last-hit line, learning one pad's note, auto-mapping
// all pads in order, the recognised controller and the input menu.
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include "engine/devices/MidiIo.h"
#include "engine/pads/PadSampler.h"
#include "ui/editors/padsampler/PadButton.h"
#include "ui/editors/padsampler/PadLookWidgets.h"

#include <QMenu>
#include <QSettings>
#include <QTimer>

#include <algorithm>

namespace {

// Turns incoming notes into pad mappings and keeps the controller pill and the input menu in step
// with the MIDI ports. Two shared fields steer handleMidiNote: autoMapPos walks through the
// visible pads and is served first, learnPad waits for a single note. A learned note goes into the
// pad's slot, then through pushPadParams, then to the button. Ports are reopened in the order
// close, scan, open, after which detectControllers looks up the chosen port and the controller
// name again.
QString portName(int index)
{
    // Zero filled, so the text is terminated even if nothing is written; the size passed below
    // must match the array.
    char buffer[65] = {};
    // A negative index or a failed lookup gives an empty string, which lets refreshControllerPill
    // pass chosenInput while it is -1.
    if (index < 0 || !midiio::inputPortName(index, buffer, 65))
        return {};
    return QString::fromUtf8(buffer);
}

void reopenInputs()
{
    midiio::closeAllInputPorts();
    midiio::scanInputPorts();
    midiio::openPreferredInputs();
}

} // namespace

// When input is already running, nothing is scanned or opened here: a 100 ms timer waits until
// isInputRunning turns false, then updates the pad count and the controller once. Otherwise the
// ports are scanned and opened straight away.
void PadSamplerPanel::startMidiInput()
{
    midiio::setPadsTakeInput(true);
    if (midiio::isInputRunning()) {
        auto* wait = new QTimer(this);
        wait->setInterval(100);
        connect(wait, &QTimer::timeout, this, [this, wait] {
            if (midiio::isInputRunning())
                return;
            wait->stop();
            // Deleted later because this code runs inside the timer's own signal.
            wait->deleteLater();
            updateVisiblePadCount();
            detectControllers();
        });
        wait->start();
        return;
    }
    midiio::scanInputPorts();
    midiio::openPreferredInputs();
}

// Restarts the phase at zero so the pulse begins afresh; onTick advances it from there. A pad
// without a button is ignored.
void PadSamplerPanel::setLearnMark(int pad, bool on)
{
    if (PadButton* b = padButton(pad)) {
        b->learning = on;
        b->learnPhase = 0.0f;
        b->update();
    }
}

void PadSamplerPanel::handleMidiNote(int status, int note, int velocity)
{
    // By MIDI convention 144 is note-on, and a note-on with velocity zero counts as a release, so
    // neither releases nor other messages can map a pad.
    if (status != 144 || velocity <= 0)
        return;
    // Looked up before any learning, so the last-hit line describes the mapping as it was when the
    // note arrived.
    const int pad = engine::padForNote(note);
    lastHitUnmapped = pad < 0;
    lastHitText = pad < 0 ? QStringLiteral("%1 (note %2) - no pad plays this note").arg(padlook::noteName(note)).arg(note)
                          : QStringLiteral("Last hit %1 %2 pad %3, velocity %4")
                                .arg(padlook::noteName(note), QString(QChar(0x2192)))
                                .arg(pad + 1)
                                .arg(velocity);
    refreshControllerPill();
    const int stored = std::clamp(note, 0, 127);
    if (autoMapPos < 0) {
        // With no learning armed, the hit changes the pill text and nothing else.
        if (learnPad < 0 || learnPad >= pads.size())
            return;
        const int p = learnPad;
        pads[p].params.note = stored;
        pushPadParams(p);
        setLearnMark(p, false);
        refreshPadButton(p);
        emit statusMessage(QStringLiteral("Pad %1 mapped to %2").arg(p + 1).arg(padlook::noteName(stored)));
        learnPad = -1;
        // The refresh inside refreshPadButton ran while learnPad was still set, so the display is
        // brought up to date once more now that the wait is over.
        if (selectedPad >= 0 && selectedPad < pads.size())
            refreshDisplay();
        emit kitChanged();
        return;
    }
    const int p = autoMapPos;
    // A repeated note is dropped, so a double hit does not use up two pads: notes 36, 36, 38 give
    // pad 1 note 36 and pad 2 note 38. The second test covers a pad count that shrank while
    // auto-map was armed.
    if (autoMapNotes.contains(stored) || p >= visiblePads)
        return;
    autoMapNotes.insert(stored);
    pads[p].params.note = stored;
    pushPadParams(p);
    refreshPadButton(p);
    emit statusMessage(QStringLiteral("Auto-map: pad %1 <- %2").arg(p + 1).arg(padlook::noteName(stored)));
    // With 8 visible pads the eighth new note takes the position from 7 to 8, which ends the run.
    // The collected notes stay until armAutoMap clears them.
    if (++autoMapPos >= visiblePads) {
        autoMapPos = -1;
        emit statusMessage(QStringLiteral("Auto-map complete - all %1 pads mapped.").arg(visiblePads));
    }
    // Refreshed a second time because the subtitle has to name the next pad, or fall back to the
    // last hit after the final one.
    refreshControllerPill();
    refreshDisplay();
    emit kitChanged();
}

// Moves the waiting mark: a pad still waiting loses its mark before the new one is set, so
// learnPad and the marks agree.
void PadSamplerPanel::beginMidiLearn(int pad)
{
    if (pad < 0 || !padButton(pad))
        return;
    if (learnPad >= 0)
        setLearnMark(learnPad, false);
    learnPad = pad;
    setLearnMark(pad, true);
    refreshDisplay();
    emit statusMessage(QStringLiteral("MIDI Learn: hit a pad on your controller to map it to pad %1").arg(pad + 1));
}

// Starts at the first pad with an empty note set, and drops a pending single learn in both
// directions, so arming or disarming leaves no pad waiting through learnPad.
void PadSamplerPanel::armAutoMap(bool on)
{
    autoMapPos = on ? 0 : -1;
    autoMapNotes.clear();
    if (learnPad >= 0) {
        setLearnMark(learnPad, false);
        learnPad = -1;
    }
    refreshControllerPill();
    emit statusMessage(on ? QStringLiteral("Auto-map armed - hit your controller's pads in order, starting at pad 1.")
                          : QStringLiteral("Auto-map finished."));
}

// The title falls back from the chosen port to the detected controller to a general text. In the
// subtitle the auto-map prompt beats the last hit, which beats the hint; the flag is true for the
// prompt and for a hit no pad answers.
void PadSamplerPanel::refreshControllerPill()
{
    if (!pill)
        return;
    QString title = portName(chosenInput);
    if (title.isEmpty())
        title = controller;
    if (title.isEmpty())
        title = midiio::inputPortCount() == 0 ? QStringLiteral("No MIDI input") : QStringLiteral("All MIDI inputs");
    pill->setTitle(title);
    if (autoMapPos >= 0)
        pill->setSubtitle(QStringLiteral("Auto-map: hit pad %1 on your controller").arg(autoMapPos + 1), true);
    else if (!lastHitText.isEmpty())
        pill->setSubtitle(lastHitText, lastHitUnmapped);
    else
        pill->setSubtitle(midiio::inputPortCount() > 0 ? QStringLiteral("Hit a pad to test it")
                                                       : QStringLiteral("Play with the keys 1-4, Q-R, A-F, Z-V"),
                          false);
}

// During construction nobody has been able to connect to the signal yet, so the message is queued
// and emitted once the event loop runs.
void PadSamplerPanel::post(const QString& text)
{
    if (constructed)
        emit statusMessage(text);
    else
        QMetaObject::invokeMethod(this, [this, text] { emit statusMessage(text); }, Qt::QueuedConnection);
}

void PadSamplerPanel::detectControllers()
{
    const int count = midiio::inputPortCount();
    chosenInput = -1;
    if (count == 0) {
        controller.clear();
        post(QStringLiteral("Pad Sampler: no MIDI input devices detected."));
        refreshControllerPill();
        return;
    }
    const QString preferred = QSettings().value(QStringLiteral("midi/preferredInput")).toString();
    // The saved choice is matched by name because a port's index can change between scans. If the
    // device is absent, chosenInput stays -1.
    if (!preferred.isEmpty())
        for (int i = 0; i < count; ++i)
            if (!midiio::isDuplicatePortName(i) && portName(i) == preferred) {
                chosenInput = i;
                break;
            }
    const int port = midiio::firstControllerPort();
    if (port >= 0) {
        controller = portName(port);
        post(QStringLiteral("Pad controller detected: %1 (%2 pads)")
                 .arg(controller)
                 .arg(midiio::inputPortController(port) == 8 ? 8 : 16));
    } else {
        controller.clear();
    }
    refreshControllerPill();
}

void PadSamplerPanel::fillMidiInputMenu(QMenu* menu)
{
    const int count = midiio::inputPortCount();
    if (count == 0) {
        menu->addAction(QStringLiteral("No MIDI inputs found"))->setEnabled(false);
    } else {
        int distinct = 0;
        for (int i = 0; i < count; ++i)
            distinct += midiio::isDuplicatePortName(i) ? 0 : 1;
        QAction* all = menu->addAction(QStringLiteral("All inputs (%1)").arg(distinct));
        all->setCheckable(true);
        // Also ticked when a preferred device is saved but was not found, since chosenInput is -1
        // in that case too.
        all->setChecked(chosenInput == -1);
        connect(all, &QAction::triggered, this, [this] {
            // The preference is set before reopenInputs, because that ends by opening the
            // preferred inputs.
            midiio::setPreferredInput("");
            QSettings().setValue(QStringLiteral("midi/preferredInput"), QString());
            reopenInputs();
            chosenInput = -1;
            refreshControllerPill();
        });
        for (int i = 0; i < count; ++i) {
            if (midiio::isDuplicatePortName(i))
                continue;
            const QString name = portName(i);
            const int kind = midiio::inputPortController(i);
            QAction* a = menu->addAction(name + (kind == 8 ? QStringLiteral("  (8 pads)") : kind == 16 ? QStringLiteral("  (16 pads)") : QString()));
            a->setCheckable(true);
            a->setChecked(i == chosenInput);
            connect(a, &QAction::triggered, this, [this, i, name] {
                // The converted bytes live until the end of this statement, so the pointer is
                // valid during the call and no longer.
                midiio::setPreferredInput(name.toUtf8().constData());
                QSettings().setValue(QStringLiteral("midi/preferredInput"), name);
                reopenInputs();
                chosenInput = i;
                refreshControllerPill();
            });
        }
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Detect Controllers")), &QAction::triggered, this, [this] {
        // The order matters: the controller is looked up in the fresh port list, and the pad count
        // then follows that controller.
        reopenInputs();
        detectControllers();
        updateVisiblePadCount();
    });
    QAction* autoMap = menu->addAction(QStringLiteral("Auto-map Pads (hit them in order)"));
    autoMap->setToolTip(QStringLiteral("Hit each pad on your controller in order - pad 1 first. Each new note goes to the next pad."));
    autoMap->setCheckable(true);
    autoMap->setChecked(autoMapPos >= 0);
    // triggered passes the new tick state, so choosing the entry again while armed disarms it.
    connect(autoMap, &QAction::triggered, this, [this](bool on) { armAutoMap(on); });
}

void PadSamplerPanel::showMidiInputMenu(const QPoint& globalPos)
{
    QMenu menu(this);
    // QMenu does not show the tooltips of its entries unless told to.
    menu.setToolTipsVisible(true);
    fillMidiInputMenu(&menu);
    menu.exec(globalPos);
}

// Stores the state before any signal goes out; onPadPressed reads it to decide whether a hit is
// reported for recording.
void PadSamplerPanel::setRecordArmed(bool armed)
{
    recordArmed = armed;
    if (recordButtonWidget)
        recordButtonWidget->setOn(armed);
    // Arming posts nothing: the main window names the chosen mode once the dialog is answered.
    if (!armed)
        emit statusMessage(QStringLiteral("Pad recording disarmed."));
    emit recordArmChanged(armed);
}
