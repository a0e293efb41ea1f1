// The typing keyboard: letter keys play notes through the live MIDI routing,
// found by their physical place first, so other layouts play the same shape.
#include "ui/mainwindow/MainWindow.h"

#include "app/core/Shortcuts.h"
#include "engine/devices/MidiIo.h"
#include "ui/mainwindow/transport/LiveMidi.h"
#include "ui/topbar/TopHeaderBar.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextEdit>

#include <utility>

namespace {

/** The evdev code of the key on X11 and Wayland (whose key codes are evdev + 8); 0 elsewhere. */
int scanByteOf(const QKeyEvent* event)
{
    // The offset of 8 holds only on xcb and Wayland; startsWith also takes variants such as
    // "wayland-egl". Elsewhere the 0 leaves the lookup to rely on event->key().
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && !platform.startsWith(QLatin1String("wayland")))
        return 0;
    const quint32 code = event->nativeScanCode();
    // Below 8 the unsigned subtraction would wrap to a huge number. A native code of 38 gives 30.
    if (code < 8)
        return 0;
    return int((code - 8) & 0xFF);
}

// Empty when no key is bound; both toasts then leave out the part that names the key.
QString typingToggleKey()
{
    return QKeySequence(shortcuts::bindingFor(QStringLiteral("midi.typingKeyboard")))
        .toString(QKeySequence::PortableText);
}

} // namespace

bool MainWindow::textEntryHasFocus()
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus)
        return false;
    if (qobject_cast<QLineEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QTextEdit*>(focus)
        || qobject_cast<QPlainTextEdit*>(focus))
        return true;
    // Widgets that are none of these Qt text classes can still claim their keystrokes by setting
    // this property.
    return focus->property("morvellanOwnsEditKeys").toBool();
}

// Returns true when the event is consumed, false to let it travel on. The gates come first, then
// the key lookup, and only then the event type decides between claiming, releasing and playing.
bool MainWindow::handleTypingKeyboard(QKeyEvent* event)
{
    livemidi::State& s = liveMidi;
    if (!typingKeyboard || overlayWaiting)
        return false;
    if (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    if (textEntryHasFocus())
        return false;
    QWidget* active = QApplication::activeWindow();
    if (!active || active->isModal() || QApplication::activeModalWidget())
        return false;
    if (padSamplerWindow && active == padSamplerWindow)
        return false;
    // Besides this window, an active window whose parent widget lives in this one also plays
    // notes; an unrelated top-level window does not.
    if (active != this && !(active->parentWidget() && active->parentWidget()->window() == this))
        return false;

    int keyId = 0;
    const int scan = scanByteOf(event);
    const livemidi::TypingKey* row = livemidi::findTypingKey(scan, event->key(), &keyId);
    if (!row)
        return false;
    // Qt sends this before matching shortcuts. Accepting it makes the key arrive as an ordinary
    // KeyPress instead of firing a shortcut bound to the same letter; nothing is played yet.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    // Repeats are swallowed before the release and press branches, so a held key neither
    // retriggers its note nor steps the octave or velocity again.
    if (event->isAutoRepeat())
        return true;
    if (event->type() == QEvent::KeyRelease) {
        // The note off uses the number stored at the press, not one worked out afresh. A key
        // pressed at base 60 with offset 0 stores 60; if the base moves to 72 while it is held,
        // the release still ends 60.
        if (s.typingHeldKeys.contains(keyId))
            routeMidiMessage(0x80, 0, s.typingHeldKeys.take(keyId), 0, true);
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    switch (row->action) {
    case livemidi::TypingKey::Note: {
        if (s.typingHeldKeys.contains(keyId))
            break;
        const int note = s.typingOctaveBase + row->offset;
        // A high base plus the key's offset can leave the MIDI range: 108 + 20 would be 128. Such
        // a key is consumed but sounds nothing and is not stored as held.
        if (note < 0 || note > 127)
            break;
        s.typingHeldKeys.insert(keyId, note);
        routeMidiMessage(0x90, 0, note, s.typingVelocity, true);
        break;
    }
    case livemidi::TypingKey::OctaveDown:
        if (s.typingOctaveBase - 12 >= 0) {
            s.typingOctaveBase -= 12;
            flashStatus(QStringLiteral("Computer keyboard: %1").arg(livemidi::typingRangeText(s.typingOctaveBase)));
        } else {
            flashStatus(QStringLiteral("Computer keyboard: already at the %1 octave").arg(QStringLiteral("lowest")));
        }
        break;
    case livemidi::TypingKey::OctaveUp:
        // The base moves in twelves and stops at 108: from 96 it goes to 108, and the next step,
        // 120, is refused. Held notes keep sounding at their old pitch.
        if (s.typingOctaveBase + 12 <= 108) {
            s.typingOctaveBase += 12;
            flashStatus(QStringLiteral("Computer keyboard: %1").arg(livemidi::typingRangeText(s.typingOctaveBase)));
        } else {
            flashStatus(QStringLiteral("Computer keyboard: already at the %1 octave").arg(QStringLiteral("highest")));
        }
        break;
    case livemidi::TypingKey::VelocityDown:
    case livemidi::TypingKey::VelocityUp:
        s.typingVelocity = livemidi::nextTypingVelocity(s.typingVelocity, row->action == livemidi::TypingKey::VelocityUp);
        flashStatus(QStringLiteral("Computer keyboard: velocity %1").arg(s.typingVelocity));
        break;
    }
    return true;
}

void MainWindow::releaseTypingKeyboardNotes()
{
    // The hash is emptied before any note off goes out, so the loop walks a local copy and a later
    // key release finds nothing to end twice.
    const QHash<int, int> held = std::exchange(liveMidi.typingHeldKeys, {});
    for (int note : held)
        routeMidiMessage(0x80, 0, note, 0, true);
}

void MainWindow::setTypingKeyboardEnabled(bool on, bool announce)
{
    // Notes must end while they are still known here: once the flag is off, handleTypingKeyboard
    // returns early and their key releases no longer reach the note off.
    if (!on)
        releaseTypingKeyboardNotes();
    typingKeyboard = on;
    QSettings().setValue(QStringLiteral("midi/typingKeyboard"), on);
    if (TopHeaderBar* bar = topHeaderBar())
        bar->setTypingKeyboardAction(on);
    if (!announce)
        return;
    const QString k = typingToggleKey();
    if (on) {
        showToast(QStringLiteral("Your computer keyboard now plays notes: A S D F G H J K are the white keys, "
                                 "W E T Y U O P the black keys. Z / X change octave (now %1), C / V the velocity.%2")
                      .arg(livemidi::typingRangeText(liveMidi.typingOctaveBase),
                           k.isEmpty() ? QString() : QStringLiteral(" %1 turns it off.").arg(k)),
                  4500);
    } else {
        statusText = QStringLiteral("Computer keyboard no longer plays notes");
        showToast(statusText, 4500);
    }
}

// Shows the hint at most once per settings store. The flag is written only after all the checks
// pass, so a start with a MIDI input present leaves the hint for another time.
void MainWindow::maybeHintTypingKeyboard()
{
    if (typingKeyboard || headless)
        return;
    QSettings settings;
    if (settings.value(QStringLiteral("midi/typingKeyboardHinted"), false).toBool())
        return;
    if (midiio::isInputRunning() || midiio::inputPortCount() >= 1)
        return;
    settings.setValue(QStringLiteral("midi/typingKeyboardHinted"), true);
    const QString k = typingToggleKey();
    showToast(QStringLiteral("No MIDI keyboard? Turn on VIEW > Play Notes From Computer Keyboard%1 and play with "
                             "A S D F G H J K.")
                  .arg(k.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(k)),
              7000);
}

void MainWindow::showPianoRollPane()
{
    maybeHintTypingKeyboard();
    // Each page is paired with a pointer to its shown flag, so the flag is cleared even when the
    // page does not exist.
    for (auto [page, shown] : { std::pair { clipEditorPage.data(), &clipEditorShown },
                                std::pair { automationEditorPage.data(), &automationEditorShown },
                                std::pair { effectRackPage.data(), &effectRackShown } }) {
        if (page)
            page->hide();
        *shown = false;
    }
    if (dockedEditorContainer)
        dockedEditorContainer->hide();
    dockedEditorShown = false;
    hideTrackChain();
    if (pianoRollPage && pianoRollInBottomPane)
        pianoRollPage->show();
    openBottomPane(pianoRollPage);
    // Set only after openBottomPane, because the check above needs the old value; it stays false
    // when there is no piano roll page.
    pianoRollInBottomPane = pianoRollPage != nullptr;
    updateEditingToolbar();
}
