// The window's settings dialog: the Performance and Saving pages' changes
// reach the window before the control's signal returns, and the MIDI page's
// velocity shaping is applied when MIDI starts.
#include "../../engine/midi/FakeMidi.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/settings/SettingsDialog.h"

#include "app/core/SettingsStore.h"
#include "engine/devices/MidiIo.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTest>

// Drives the settings from both ends. One test changes controls on the dialog that a window makes
// and reads the window's fields straight after each change; the other writes stored MIDI values
// and checks what startMidi makes of them. The first clears the store before the window is built,
// so old values cannot shape the result, and the second resets the velocity values at its end.
TEST(SettingsReactions, FrameRateAndAutosaveChangesReachTheWindow)
{
    app::openNativeSettings()->clear();
    MainWindow window;
    SettingsDialog* dialog = window.makeSettingsDialog();

    auto* rate = dialog->pageWidget(0, 2)->findChild<QComboBox*>(QStringLiteral("FrameRate"));
    ASSERT_TRUE(rate);
    // The entry is looked up by its data and not by its position, so reordering the list does not
    // matter here. The entry whose data is -1 lifts the cap.
    rate->setCurrentIndex(rate->findData(30));
    EXPECT_FALSE(window.frameRateUncapped);
    EXPECT_EQ(window.frameRateCapFps, 30);
    rate->setCurrentIndex(rate->findData(-1));
    EXPECT_TRUE(window.frameRateUncapped);
    dialog->pageWidget(0, 2)->findChild<QCheckBox*>(QStringLiteral("WarnOverload"))->setChecked(false);
    EXPECT_FALSE(window.warnOnAudioOverload);

    QWidget* saving = dialog->pageWidget(0, 3);
    auto* interval = saving->findChild<QComboBox*>(QStringLiteral("AutosaveInterval"));
    interval->setCurrentIndex(interval->findData(30));
    EXPECT_EQ(window.autosaveIntervalSeconds, 30);
    saving->findChild<QCheckBox*>(QStringLiteral("Autosave"))->setChecked(false);
    EXPECT_FALSE(window.autosaveEnabled);
    delete dialog;
}

TEST(SettingsReactions, StartingMidiAppliesTheStoredVelocityShaping)
{
    auto store = app::openNativeSettings();
    store->setValue(QStringLiteral("midi/velocityFixed"), true);
    store->setValue(QStringLiteral("midi/velocityFixedValue"), 300);
    store->setValue(QStringLiteral("midi/velocityCurveGamma"), 2.5);
    store.reset();
    miditest::FakeMidi midi;
    MainWindow::deviceCalls().startMidi();
    EXPECT_EQ(midiio::fixedVelocityValue(), 127) << "kept within 1 to 127";
    EXPECT_DOUBLE_EQ(midiio::velocityCurvePower(), 2.5);
    // Waits up to ten seconds for MIDI input to report itself stopped. The velocity values live
    // outside the window, so they are reset below or they would carry over to later tests in this
    // process.
    EXPECT_TRUE(QTest::qWaitFor([] { return !midiio::isInputRunning(); }, 10000));
    midiio::closeInputs();
    midiio::setFixedVelocity(false, 100);
    midiio::setVelocityCurvePower(1.0);
    midiio::setPadsTakeInput(true);
}
