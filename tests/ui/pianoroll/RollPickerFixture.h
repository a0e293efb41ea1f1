// A window with its piano roll, and a pattern clip maker, for the instrument picker tests.
#pragma once

#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"

#include <gtest/gtest.h>

#include <QComboBox>

// Gives picker tests a real main window and clips of 16 steps over 2 seconds; the derived class
// must set roll before rowOf() is used.
class RollPickerFixture : public ::testing::Test
{
protected:
    morvellan::ClipData* makeClip(const QList<NoteData>& notes)
    {
        morvellan::ClipData* c = patternclips::addMidiPatternClip(w, 0, 0.0, false);
        c->patternSteps = 16;
        c->patternBeats = 4;
        c->clipLengthSeconds = 2.0;
        c->patternLengthLocked = true;
        c->midiNotes = notes;
        return c;
    }

    // Gives -1 when no row carries the key, so a misspelt key would clear the choice.
    int rowOf(const QString& key) const { return roll->instrumentBox->findData(key, Qt::UserRole); }

    MainWindow w;
    PianoRollView* roll = nullptr;
};
