// The note attributes dialog and its widgets: chips and the level bar, the
// information line, the sampler's section and texts, the switch animation,
// the box over the sample and the pictures.
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/noteattrs/NoteAttributeWidgets.h"
#include "ui/noteattrs/NoteAttributesDialog.h"
#include "ui/noteattrs/RegionOverlay.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QTest>

namespace {

using noteattrs::Dialog;

// The folder is created on each call because QImage and QPixmap saving does not make folders.
// mkpath also succeeds when the folder is already there, so repeated calls do no harm.
QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    return QStringLiteral(MORVELLAN_ARTEFACTS_DIR) + QLatin1Char('/') + name;
}

morvellan::Note noteOf(int velocity)
{
    morvellan::Note n;
    n.velocity = velocity;
    return n;
}

// A source without samples: a dialog built from it has no waveform and no start label, and its
// slide switch stays enabled. The sampler source below starts from this one and adds the sound.
Dialog::Source plainSource()
{
    Dialog::Source s;
    s.title = QStringLiteral("E4");
    s.subtitle = QStringLiteral("Bar 2, beat 3  \u00B7  1/8");
    s.colour = QColor(0x3f, 0xa7, 0x7a);
    return s;
}

Dialog::Source samplerSource()
{
    Dialog::Source s = plainSource();
    // 44100 frames a second for 4 s is 176400 frames. With one channel this has to agree with
    // sampleSeconds below, so change the three together. The sine decays from 12000, which stays
    // well inside 16 bits.
    const int frames = 44100 * 4;
    auto samples = std::make_shared<std::vector<std::int16_t>>(frames);
    for (int i = 0; i < frames; ++i)
        (*samples)[std::size_t(i)] = std::int16_t(12000 * std::sin(i * 0.03) * std::exp(-i / 60000.0));
    s.samples = samples;
    s.channels = 1;
    s.sampleSeconds = 4.0;
    s.noteSeconds = 0.5;
    return s;
}

// Reads the chips in the dialog's own order, so one comparison checks both that the right chip is
// lit and that the others are dark.
QList<bool> selection(const Dialog& d)
{
    QList<bool> out;
    for (const noteattrs::DynamicChip* c : d.chips)
        out.append(c->selected);
    return out;
}

} // namespace

TEST(NoteAttributes, ChipsFollowTheLevelBar)
{
    ASSERT_EQ(Dialog::marks().size(), 5);
    const QList<std::pair<QString, int>> want { { "pp", 32 }, { "p", 56 }, { "mf", 80 }, { "f", 104 }, { "ff", 127 } };
    EXPECT_EQ(Dialog::marks(), want);

    struct Case { int velocity; int shown; int chip; };
    // Velocities outside 1 to 127 are clamped before they are shown, and the chips compare with
    // the clamped value: 200 becomes 127 and lights ff, while 0 becomes 1 and lights none. A chip
    // needs an exact match, so 33 does not light pp at 32.
    for (const Case& c : { Case { 80, 80, 2 }, Case { 0, 1, -1 }, Case { 200, 127, 4 }, Case { 33, 33, -1 } }) {
        Dialog d(noteOf(c.velocity), plainSource());
        EXPECT_EQ(d.levelBar->value(), c.shown);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(d.chips[i]->selected, i == c.chip) << c.velocity << " " << i;
    }
    Dialog d(noteOf(80), plainSource());
    d.show();
    // The two controls are tied in both directions. The click on ff moves the bar to 127, and one
    // key step down to 126 leaves every mark, so no chip stays lit.
    QTest::mouseClick(d.chips[4], Qt::LeftButton);
    EXPECT_EQ(d.levelBar->value(), 127);
    EXPECT_EQ(selection(d), QList<bool>({ false, false, false, false, true }));
    QTest::keyClick(d.levelBar, Qt::Key_Down);
    EXPECT_EQ(d.levelBar->value(), 126);
    EXPECT_EQ(selection(d), QList<bool>(5, false));
    EXPECT_EQ(d.chips[0]->toolTip(), "Velocity 32");
    EXPECT_EQ(d.windowTitle(), "Note - E4");
}

TEST(NoteAttributes, InformationLineAndStartTexts)
{
    struct Info { double chance; int repeats; const char* text; };
    // The line is empty only for the plain values, chance 1 and one repeat. As soon as one of them
    // differs both are written out. Repeats are capped, so 9 reads as 4, and the chance is shown
    // as a whole percentage, so 0.9995 reads as 100%.
    const Info infos[] = {
        { 1.0, 1, "" },
        { 0.5, 1, "Chance 50%  \u00B7  Repeats 1  \u00B7  saved with the note" },
        { 1.0, 9, "Chance 100%  \u00B7  Repeats 4  \u00B7  saved with the note" },
        { 0.9995, 2, "Chance 100%  \u00B7  Repeats 2  \u00B7  saved with the note" },
    };
    for (const Info& i : infos)
        EXPECT_EQ(Dialog::infoText(i.chance, i.repeats), QString::fromUtf8(i.text)) << i.chance;
    // The label exists only when there is something to say. A plain note gives a null pointer and
    // not an empty label, so code that uses infoLabel has to check it first.
    morvellan::Note n = noteOf(90);
    n.probability = 0.5f;
    Dialog d(n, plainSource());
    ASSERT_NE(d.infoLabel, nullptr);
    EXPECT_TRUE(d.infoLabel->text().startsWith("Chance 50%"));
    EXPECT_EQ(Dialog(noteOf(90), plainSource()).infoLabel, nullptr);

    struct Start { double seconds; const char* text; };
    // Three decimals are kept even when they are zeros. The half thousandths in 1.2345 and 0.0005
    // do not push the last digit up: they read 1.234 and 0.000.
    for (const Start& s : { Start { 2.5, "2.500 s" }, Start { 1.2345, "1.234 s" }, Start { 0.0005, "0.000 s" },
                            Start { 12.0, "12.000 s" }, Start { 1.2, "1.200 s" } })
        EXPECT_EQ(Dialog::startText(s.seconds), s.text);
}

TEST(NoteAttributes, SamplerNotesHaveTheSampleSectionAndCannotSlide)
{
    Dialog plain(noteOf(90), plainSource());
    EXPECT_EQ(plain.waveform, nullptr);
    EXPECT_EQ(plain.startLabel, nullptr);
    EXPECT_TRUE(plain.slideSwitch->isEnabled());
    EXPECT_EQ(plain.slideSwitch->description, "Bends from the note before instead of playing again");

    morvellan::Note n = noteOf(90);
    // 2.5 s lies inside the 4 s sample, so the start is shown unclamped and the box has room to
    // move right during the drag below.
    n.sampleStart = 2.5;
    Dialog sampler(n, samplerSource());
    ASSERT_NE(sampler.waveform, nullptr);
    EXPECT_FALSE(sampler.slideSwitch->isEnabled());
    EXPECT_EQ(sampler.slideSwitch->description, "The built-in sampler cannot bend");
    EXPECT_TRUE(sampler.slideSwitch->toolTip().startsWith("The built-in sampler has no pitch wheel"));
    EXPECT_EQ(sampler.startLabel->text(), "2.500 s");

    // The box follows the mouse; the start label and the preview follow the box.
    QList<double> previews;
    int stops = 0;
    sampler.onPreview = [&](double t) { previews.append(t); };
    sampler.onPreviewStop = [&] { ++stops; };
    sampler.resize(520, 600);
    sampler.show();
    // Lets the layout run before geometry is read. The overlay must then cover the waveform
    // exactly, because the drag below turns overlay pixels into seconds with the waveform's
    // visible span.
    QApplication::processEvents();
    EXPECT_EQ(sampler.regionOverlay->geometry(), sampler.waveform->rect());
    const QRectF box = sampler.regionOverlay->boxRect();
    // Four pixels inside the left edge, so that the press takes hold of the box. A press outside
    // would centre the box on the pointer, and the expected position below would no longer be the
    // old start plus the drag.
    const QPoint inside(int(box.left() + 4), 40);
    QTest::mousePress(sampler.regionOverlay, Qt::LeftButton, {}, inside);
    QTest::mouseMove(sampler.regionOverlay, inside + QPoint(50, 0));
    QTest::mouseRelease(sampler.regionOverlay, Qt::LeftButton, {}, inside + QPoint(50, 0));
    // Seconds per overlay pixel. A drag of 50 px must move the start by 50 times this, whatever
    // width the layout gave the overlay, with one pixel of tolerance.
    const double perPixel = sampler.waveform->visibleSpan() / sampler.regionOverlay->width();
    EXPECT_NEAR(sampler.regionOverlay->position(), 2.5 + 50 * perPixel, perPixel);
    // Press, move and release together give two previews and one stop, so a drag neither leaves a
    // preview running nor stops it more than once.
    EXPECT_EQ(previews.size(), 2);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(sampler.startLabel->text(), Dialog::startText(sampler.regionOverlay->position()));
    EXPECT_DOUBLE_EQ(sampler.result().sampleStart, sampler.regionOverlay->position());

    // The overlay has to follow the waveform after a later resize too, not just when the dialog is
    // first shown.
    sampler.resize(700, 640);
    QApplication::processEvents();
    EXPECT_EQ(sampler.regionOverlay->geometry(), sampler.waveform->rect());
}

TEST(NoteAttributes, ResultCarriesTheWidgetsAndPlayAsFallsBackToTheFirst)
{
    Dialog::Source source = plainSource();
    // Each entry is an id and a name, and a note stores the id, not the position in the box. Id 5
    // therefore selects index 1, and choosing index 0 below stores id 3.
    source.articulations = { { 3, "Legato" }, { 5, "Staccato" } };
    morvellan::Note n = noteOf(70);
    n.artic = 5;
    n.ratchet = 2;
    Dialog d(n, source);
    ASSERT_NE(d.articulationBox, nullptr);
    EXPECT_EQ(d.articulationBox->currentText(), "Staccato");
    d.levelBar->setValue(100);
    d.muteSwitch->setChecked(true);
    d.articulationBox->setCurrentIndex(0);
    const morvellan::Note r = d.result();
    EXPECT_EQ(r.velocity, 100);
    EXPECT_TRUE(r.mute);
    EXPECT_EQ(r.artic, 3);
    EXPECT_EQ(r.ratchet, 2); // untouched fields stay

    n.artic = 9; // not in the list
    EXPECT_EQ(Dialog(n, source).articulationBox->currentIndex(), 0);
    // With no articulations to offer there is no box to read, so the note's own id has to pass
    // through result() unchanged.
    n.artic = 4;
    Dialog none(n, plainSource());
    EXPECT_EQ(none.articulationBox, nullptr);
    EXPECT_EQ(none.result().artic, 4);
}

TEST(NoteAttributeWidgets, LevelBarInput)
{
    noteattrs::LevelBar bar;
    // At 201 px wide the values 1 to 127 spread over the 200 px between 0.5 and 200.5. The middle,
    // 100.5, gives 1 + 126 / 2 = 64.
    bar.resize(201, 32);
    int reports = 0;
    bar.onChanged = [&](int) { ++reports; };
    EXPECT_EQ(bar.valueAt(0.5), 1);
    EXPECT_EQ(bar.valueAt(200.5), 127);
    EXPECT_EQ(bar.valueAt(100.5), 64);

    // The count is cleared after the value is set, so only the keys are counted. At the top of the
    // range both keys leave 127 as it is, and an unchanged value must not be reported.
    bar.setValue(127);
    reports = 0;
    QTest::keyClick(&bar, Qt::Key_Up);
    QTest::keyClick(&bar, Qt::Key_PageUp);
    EXPECT_EQ(reports, 0);
    struct Case { int key; int from; int to; };
    for (const Case& c : { Case { Qt::Key_Home, 50, 1 }, Case { Qt::Key_End, 50, 127 }, Case { Qt::Key_Left, 50, 49 },
                           Case { Qt::Key_Right, 50, 51 }, Case { Qt::Key_PageDown, 50, 40 } }) {
        bar.setValue(c.from);
        QTest::keyClick(&bar, Qt::Key(c.key));
        EXPECT_EQ(bar.value(), c.to) << c.key;
    }
    struct Wheel { int delta; Qt::KeyboardModifiers mods; int to; };
    // One wheel notch is a delta of 120 and moves the value by 1, or by 10 with Shift: 240 with
    // Shift gives 50 + 2 * 10 = 70. Half a notch changes nothing and is not carried into the next
    // rows, or -120 would not end at 49. The event stays accepted even then, so it does not go on
    // to a parent widget.
    for (const Wheel& w : { Wheel { 60, {}, 50 }, Wheel { 240, Qt::ShiftModifier, 70 }, Wheel { -120, {}, 49 } }) {
        bar.setValue(50);
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, w.delta), Qt::NoButton, w.mods,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(&bar, &event);
        EXPECT_EQ(bar.value(), w.to) << w.delta;
        EXPECT_TRUE(event.isAccepted());
    }
    // A double click gives 100 wherever it lands; x = 3 alone would give a value near the bottom.
    QTest::mouseDClick(&bar, Qt::LeftButton, {}, QPoint(3, 10));
    EXPECT_EQ(bar.value(), 100);
}

TEST(NoteAttributeWidgets, SwitchTakesEightTicksOrJumpsWithAnimationsOff)
{
    // The preferences are shared by the whole program, so the old value is kept here and put back
    // at the end, or later tests would run with animations off.
    const bool was = uiprefs::current().animatePanels;
    uiprefs::current().animatePanels = true;
    noteattrs::SwitchRow row("Mute", "Kept in the pattern, but silent", false);
    EXPECT_EQ(row.animationInterval(), 15);
    row.setChecked(true);
    EXPECT_TRUE(row.animating());
    int ticks = 0;
    // The ticks are made by hand, without waiting for a timer. A step is 0.14, so seven reach 0.98
    // and the eighth is cut to exactly 1.0. The limit of 20 ends the loop if the animation never
    // finishes.
    while (row.animating() && ticks < 20) {
        row.stepAnimation();
        ++ticks;
    }
    EXPECT_EQ(ticks, 8);
    EXPECT_EQ(row.position, 1.0);
    // Back halfway, then reversed from where the knob is.
    row.setChecked(false);
    for (int i = 0; i < 3; ++i)
        row.stepAnimation();
    // The turn must go on from this position. Starting again from the off end would give 0.14, and
    // jumping to the on end would give 1.0; both miss the expected value.
    const double halfway = row.position;
    row.setChecked(true);
    row.stepAnimation();
    EXPECT_NEAR(row.position, halfway + 0.14, 1e-9);

    uiprefs::current().animatePanels = false;
    noteattrs::SwitchRow jumps("Slide", "", false);
    jumps.setChecked(true);
    EXPECT_FALSE(jumps.animating());
    EXPECT_EQ(jumps.position, 1.0);
    jumps.setEnabled(false);
    QTest::mouseClick(&jumps, Qt::LeftButton);
    EXPECT_TRUE(jumps.isChecked()); // a disabled row ignores presses
    uiprefs::current().animatePanels = was;
}

TEST(NoteAttributeWidgets, RegionBoxClampsAndKeepsAMinimumWidth)
{
    ClipWaveformCanvas canvas;
    canvas.resize(400, 132);
    canvas.setLength(4.0);
    noteattrs::RegionOverlay overlay(&canvas);
    overlay.setGeometry(canvas.rect());
    // A length of 0.001 s in a 4 s view of 400 px is a tenth of a pixel, so the box is widened to
    // stay visible and easy to grab.
    overlay.bind(&canvas, 0.001);
    EXPECT_GE(overlay.boxRect().width(), 3.0);
    struct Case { double to, want; };
    // A start may not be negative and stays 0.0001 s short of the end, so that it always lies
    // inside the sample: 9 becomes 3.9999.
    for (const Case& c : { Case { -1, 0 }, Case { 9, 4 - 0.0001 }, Case { 1.5, 1.5 } }) {
        overlay.setPosition(c.to);
        EXPECT_DOUBLE_EQ(overlay.position(), c.want);
    }
    // The box is not cut to the view: 8 s over a 4 s view is about twice the overlay's width.
    overlay.bind(&canvas, 8.0); // longer than the view
    EXPECT_GT(overlay.boxRect().width(), overlay.width());
    // Pressing outside the box centres it on the pointer.
    overlay.bind(&canvas, 0.4);
    // From 0 the box of 0.4 s covers about the first 40 px, so a press at x = 300 is clearly
    // outside it.
    overlay.setPosition(0);
    QTest::mousePress(&overlay, Qt::LeftButton, {}, QPoint(300, 50));
    EXPECT_NEAR(overlay.boxRect().center().x(), 300, 1.0);
    QTest::mouseRelease(&overlay, Qt::LeftButton, {}, QPoint(300, 50));
}

TEST(NoteAttributes, Pictures)
{
    QApplication::setPalette(theme::qtPalette()); // as the program sets it from the theme
    Dialog mf(noteOf(80), plainSource());
    mf.show();
    QApplication::processEvents();
    // The picture is written for people to look at and is not compared with a stored one. The
    // check fails only when saving fails; the rules below test the layout.
    EXPECT_TRUE(mf.grab().save(artefact("note-attributes-mf.png")));
    // Layout rules: the chips sit in one row right of the label, in mark order, inside the dialog.
    for (int i = 1; i < 5; ++i)
        EXPECT_GT(mf.chips[i]->geometry().left(), mf.chips[i - 1]->geometry().right());
    EXPECT_LE(mf.chips[4]->geometry().right(), mf.width() - 20);
    EXPECT_GT(mf.levelBar->geometry().top(), mf.chips[0]->geometry().bottom());
    EXPECT_GT(mf.slideSwitch->geometry().top(), mf.muteSwitch->geometry().bottom());

    morvellan::Note n = noteOf(104);
    n.sampleStart = 1.2;
    n.probability = 0.75f;
    Dialog sampler(n, samplerSource());
    // The height comes from the size hint, so that the sample section is laid out in full below
    // the switches.
    sampler.resize(520, sampler.sizeHint().height());
    sampler.show();
    QApplication::processEvents();
    EXPECT_TRUE(sampler.grab().save(artefact("note-attributes-sampler.png")));
    EXPECT_GT(sampler.waveform->geometry().top(), sampler.slideSwitch->geometry().bottom());
    EXPECT_GT(sampler.stripScrollBar->geometry().top(), sampler.waveform->geometry().bottom());
}
