// Pictures of the canvas, the notes view and the small widgets at device
// pixel ratios 1 and 2, written to the artefacts folder to be looked at.
#include "ui/editors/clipeditor/ClipEditorWidgets.h"
#include "ui/editors/clipeditor/ClipPitchView.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/shared/SongKey.h"
#include "ui/editors/clipeditor/TuneSlider.h"

#include "ClipEditorFixtures.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Puts the clip editor's widgets into hand-made states and checks that each paints something at
// both pixel ratios. A test loads synthetic tones, sets levels, markers or hover fields directly
// instead of sending mouse events, then hands the widget to clipfx::shoot once per ratio.
// hasContent judges the returned pixmap, so a blank picture fails but an ugly one does not. How it
// looks is left to the eye, apart from the draw method and the pill text, which are asserted.
const double kRatios[] = { 1.0, 2.0 };

/** The picture is not one flat colour. */
bool hasContent(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage();
    // The bottom left pixel stands for the background. Every third pixel each way is compared with
    // it, so a 1280x240 picture gives 427 x 80 samples, of which more than 50 must differ.
    const QRgb first = image.pixel(0, image.height() - 1);
    int differ = 0;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 3)
            differ += image.pixel(x, y) != first ? 1 : 0;
    return differ > 50;
}

} // namespace

TEST(ClipEditorPictures, canvasWithLevelsAndASelection)
{
    ClipWaveformCanvas c;
    c.resize(1280, 240);
    c.setWaveform(clipfx::tone(10.0, 44100, 1, 110.0), 1, 44100, {}, 10.0, QColor(60, 120, 200));
    // The second entry's -100 dB is full silence, not just a low gain; the excerpt test in
    // AnalysisTest.cpp expects exact zeros from it.
    c.setLevels({ { 1.0, 3.0, -9.0, 0.3, 0.3 }, { 6.0, 7.5, -100.0, 0.05, 0.4 } }, true);
    c.setSelection(4.0, 5.5);
    c.setPlayheadSeconds(4.6);
    for (double r : kRatios)
        EXPECT_TRUE(hasContent(clipfx::shoot(c, "canvas_levels_selection_1280x240.png", r)));
}

TEST(ClipEditorPictures, stereoCanvasWithBarsAndBeatMarkers)
{
    ClipWaveformCanvas c;
    c.resize(1280, 240);
    c.setWaveform(clipfx::tone(8.0, 44100, 2, 90.0), 2, 44100, {}, 8.0, QColor(200, 90, 60));
    ClipWaveformCanvas::GridModel grid;
    grid.valid = true;
    c.setBeatGrid(grid);
    c.setBeatMarkers({ { 0.0, 0.0, true }, { 2.0, 2.0, false }, { 4.1, 4.1, false }, { 6.0, 6.0, false } }, true);
    c.setOnsets({ 0.5, 1.0, 1.5, 2.0, 2.5, 3.0, 3.5, 4.1, 5.0, 6.0, 7.0 });
    c.setLevels({}, true);
    c.setSounds({ { 2.6, 3.4, 1 } });
    c.hoveredSound = 0;
    for (double r : kRatios)
        EXPECT_TRUE(hasContent(clipfx::shoot(c, "canvas_stereo_bars_markers_1280x240.png", r)));
}

TEST(ClipEditorPictures, wholeFileWithTheLitWindowsEdges)
{
    ClipWaveformCanvas c;
    c.resize(1280, 240);
    c.setWaveform(clipfx::tone(12.0, 44100, 1, 70.0), 1, 44100, {}, 12.0, QColor(120, 200, 90));
    c.setClipRange(2.5, 8.25);
    c.setRangeHandlesShown(true);
    c.setLevels({ { 3.0, 4.0, -6.0, 0.1, 0.1 } }, false);
    c.handleHover = 1;
    for (double r : kRatios)
        EXPECT_TRUE(hasContent(clipfx::shoot(c, "canvas_wholefile_edges_1280x240.png", r)));
}

TEST(ClipEditorPictures, sampleLineCloseUp)
{
    ClipWaveformCanvas c;
    c.resize(640, 200);
    c.setWaveform(clipfx::tone(1.0, 44100, 1, 400.0), 1, 44100, {}, 1.0, QColor(180, 120, 230));
    // Zoom is clip length over visible span, here 1 / (100 / 44100) = 441, which spreads each
    // frame over 6.4 px.
    c.setZoom(1.0 / (100.0 / 44100.0)); // 100 frames across 640 px
    c.setViewStart(0.2);
    c.setLevels({}, true);
    ASSERT_EQ(c.drawMethod(), ClipWaveformCanvas::SampleLine);
    for (double r : kRatios)
        EXPECT_TRUE(hasContent(clipfx::shoot(c, "canvas_sample_line_640x200.png", r)));
}

TEST(ClipEditorPictures, notesViewDuringAMoveWithItsPill)
{
    applyProjectKey(2, 1);
    const auto pcm = clipfx::tone(4.0, 44100, 1, 293.66);
    ClipWaveformCanvas canvas;
    canvas.resize(1280, 240);
    canvas.setWaveform(pcm, 1, 44100, {}, 4.0, QColor(90, 200, 140));
    ClipPitchView view(&canvas);
    view.resize(1280, 300);
    ClipPitchView::Source s;
    s.audio = pcm;
    s.windowEnd = 4.0;
    s.colour = QColor(90, 200, 140);
    s.edits = { { 2.9, 3.6, 1.0, 0.0, 0.0 } };
    view.setSource(s);
    // Let the view's own analysis of the tone arrive first; coming later, it could replace the
    // made-up notes handed over below.
    ASSERT_TRUE(clipfx::waitFor([&] { return view.analysisResults >= 1; }));
    view.takeAnalysis(view.analysisRequest,
                      clipfx::analysisOf({ { 0.2, 0.8, 61.7, 0.4f }, { 0.82, 1.5, 64.2, 0.4f }, { 1.8, 2.6, 66.0, 0.4f },
                                           { 2.9, 3.6, 63.4, 0.4f } }, 4.0));
    view.auditionOn = false;
    // Notes are selected by their start times, here those of the first two.
    view.setSelection({ 0.2, 0.82 });
    view.beginDrag(ClipPitchView::MoveDrag, view.selectedIndices(), 0);
    // No mouse moves, so the drag's shift is written by hand into the live edit of each dragged
    // note.
    for (int i : view.dragIndices)
        view.liveEdits[std::size_t(i)].shift = 2.0;
    for (double r : kRatios)
        EXPECT_TRUE(hasContent(clipfx::shoot(view, "pitchview_drag_pill_1280x300.png", r)));
    // The pill speaks for the grabbed note, index 0: 61.7 + 2 = 63.7, nearest to 64, which is E4.
    // The other dragged note would give 66.2, an F sharp.
    EXPECT_EQ(view.pillText(), "+2   E4");
}

TEST(ClipEditorPictures, controlsSheet)
{
    // The sheet deletes itself on close, so this one on the stack must not be closed.
    ClipControlsSheet sheet(waveformControlRows(), nullptr);
    for (double r : kRatios)
        EXPECT_TRUE(hasContent(clipfx::shoot(sheet, "controls_sheet.png", r)));
}

TEST(ClipEditorPictures, switchesAndTheTuneSlider)
{
    QWidget panel;
    panel.setAutoFillBackground(true);
    QPalette pal = panel.palette();
    pal.setColor(QPalette::Window, QColor(30, 32, 38));
    panel.setPalette(pal);
    auto* column = new QVBoxLayout(&panel);
    auto* row = new QHBoxLayout;
    column->addLayout(row);
    auto* off = new SwitchButton(&panel);
    auto* on = new SwitchButton(&panel);
    on->setChecked(true);
    auto* disabled = new SwitchButton(&panel);
    disabled->setChecked(true);
    disabled->setEnabled(false);
    auto* waveform = new ClipViewSwitch(&panel);
    auto* notes = new ClipViewSwitch(&panel);
    notes->notes = true;
    for (QWidget* w : std::initializer_list<QWidget*> { off, on, disabled, waveform, notes })
        row->addWidget(w);
    row->addStretch();
    ClipWaveformCanvas canvas;
    ClipPitchView view(&canvas);
    auto* slider = new TuneSlider(&view, &panel);
    column->addWidget(slider);
    panel.resize(440, 90);
    // Layouts normally run later, from the event loop; running it now places the children before
    // the picture is taken.
    panel.layout()->activate();
    for (double r : kRatios)
        EXPECT_TRUE(hasContent(clipfx::shoot(panel, "clip_switches.png", r)));
}
