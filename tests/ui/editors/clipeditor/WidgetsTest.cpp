// The editor's small widgets: the switches, the help sheet and its placement,
// the strip's pieces, the note outline and the song key stand-ins.
#include "ui/editors/clipeditor/ClipEditorWidgets.h"

#include "plugins/mvphost/HostServices.h"
#include "ui/editors/clipeditor/ClipPitchView.h"
#include "ui/editors/clipeditor/ClipWaveformCanvas.h"
#include "ui/shared/SongKey.h"
#include "ui/theme/UiFonts.h"

#include "ClipEditorFixtures.h"

#include <QFontMetricsF>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

// Checks the small widgets by their sizes, names, clicks and published values, without comparing
// pictures. Expected sizes are worked out again from the same fonts and paddings, so a change to a
// widget's metrics has to be repeated here. The scroll bar and note outline tests drive a real
// ClipWaveformCanvas, which holds the zoom and view start that both depend on. The song key is
// global state, so its test removes its listener and ends with no key set.
TEST(ClipWidgets, switchButtonIsASmallPillThatFadesWhenDisabled)
{
    SwitchButton b;
    EXPECT_EQ(b.size(), QSize(30, 16));
    EXPECT_EQ(b.sizeHint(), QSize(30, 16));
    EXPECT_TRUE(b.isCheckable());
    EXPECT_EQ(b.focusPolicy(), Qt::NoFocus);
    const auto trackAlpha = [&](bool enabled) {
        b.setChecked(true);
        b.setEnabled(enabled);
        QImage image(b.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // DrawChildren without DrawWindowBackground, on a transparent image, means the alpha read
        // at (8, 8) comes only from what the button itself paints.
        b.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return qAlpha(image.pixel(8, 8));
    };
    EXPECT_EQ(trackAlpha(true), 255);
    EXPECT_NEAR(trackAlpha(false), 110, 2);
}

TEST(ClipWidgets, viewSwitchCallsOnlyWhenTheHalfChanges)
{
    ClipViewSwitch s;
    EXPECT_EQ(s.size(), QSize(70, 24));
    EXPECT_EQ(s.toolTip(), "Waveform, or the clip's notes (tune them, or drag one up or down)");
    std::vector<bool> calls;
    s.onChanged = [&](bool notes) { calls.push_back(notes); };
    // The switch is 70 px wide and splits at 35, which belongs to the notes. Of the five clicks,
    // the first and third land on the half already chosen and the fourth is a right click, so only
    // the second and fifth call back.
    QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(10, 12)); // already the waveform
    QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(35, 12)); // x = w / 2 is the notes half
    QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(60, 12));
    QTest::mouseClick(&s, Qt::RightButton, Qt::NoModifier, QPoint(5, 12));
    QTest::mouseClick(&s, Qt::LeftButton, Qt::NoModifier, QPoint(5, 12));
    EXPECT_EQ(calls, (std::vector<bool> { true, false }));
}

TEST(ClipWidgets, helpSheetSizeFollowsItsRows)
{
    const QFontMetricsF key(makeUiFont(11, 500, true)), meaning(makeUiFont(11, 400, true)), heading(makeUiFont(12, 600, true));
    const QString longText = QString(200, QLatin1Char('w'));
    struct Row {
        std::vector<ControlRow> rows;
        double meaningWidth;
    };
    // The second case has a meaning far wider than 460 px, the cap on that column, and no heading,
    // so its height is 14 + 26 + 14 = 54.
    const Row table[] = {
        { { { "Tune", "", true }, { "Drag", "Move it", false }, { "Look", "", true }, { "Ctrl + wheel", "Zoom", false } },
          std::max(meaning.horizontalAdvance("Move it"), meaning.horizontalAdvance("Zoom")) },
        { { { "Wheel", longText, false } }, 460.0 },
    };
    for (const Row& row : table) {
        double keyW = 0, h = 14;
        for (const ControlRow& r : row.rows) {
            if (r.heading) {
                // h is still 14 only before the first row, so a heading at the top gets 6 px of
                // extra space and a later one 16.
                h += heading.height() + (h < 15 ? 6 : 16);
            } else {
                keyW = std::max(keyW, key.horizontalAdvance(r.gesture));
                h += 26;
            }
        }
        ClipControlsSheet sheet(row.rows, nullptr);
        EXPECT_EQ(sheet.keyWidth, int(std::ceil(keyW)) + 16);
        EXPECT_EQ(sheet.width(), sheet.keyWidth + int(std::ceil(std::min(row.meaningWidth, 460.0))) + 42);
        EXPECT_EQ(sheet.height(), int(std::ceil(h + 14)));
        EXPECT_EQ(sheet.objectName(), "ClipControlsSheet");
        EXPECT_TRUE(sheet.testAttribute(Qt::WA_DeleteOnClose));
    }
    // These counts are repeated in the next test through showControlsSheet, so a new row means
    // changing both.
    EXPECT_EQ(waveformControlRows().size(), 24u);
    EXPECT_EQ(pitchViewControlRows().front().gesture, "Tune");
    EXPECT_EQ(ClipPitchView::gestureHelp().size(), 17u);
}

TEST(ClipWidgets, helpSheetOpensBelowTheButtonOrAboveNearTheBottom)
{
    const QRect area(0, 0, 1920, 1080);
    const QSize sheet(400, 300);
    // Right-aligned means x = 1000 + 80 - 400 = 680, and below means y = 100 + 22 + 4 = 126. From
    // y = 900 the sheet would end at 1226, past 1080, so it goes to 900 - 4 - 300 = 596. The last
    // x would be 180 - 400 = -220 and is held at 0.
    const struct { QRect button; QPoint at; } table[] = {
        { QRect(1000, 100, 80, 22), QPoint(680, 126) },   // right-aligned below
        { QRect(1000, 900, 80, 22), QPoint(680, 596) },   // above, 4 px clear
        { QRect(100, 100, 80, 22), QPoint(0, 126) },      // kept inside on the left
    };
    for (const auto& row : table)
        EXPECT_EQ(controlsSheetPosition(row.button, sheet, area), row.at) << row.button.y();

    QWidget panel;
    QPushButton button("Controls", &panel);
    button.setCheckable(true);
    ClipControlsSheet* shown = showControlsSheet(&panel, &button, false);
    EXPECT_TRUE(button.isChecked());
    EXPECT_EQ(shown->rows.size(), 24u);
    // Deleting directly makes the button's uncheck testable on the next line; close() would only
    // schedule the deletion for the event loop.
    delete shown; // closing deletes it
    EXPECT_FALSE(button.isChecked());
    ClipControlsSheet* notes = showControlsSheet(&panel, &button, true);
    EXPECT_EQ(notes->rows.size(), 17u);
    notes->close();
}

TEST(ClipWidgets, stripPiecesCarryTheirNames)
{
    QWidget strip;
    QWidget* row = makeControlRow(&strip);
    EXPECT_EQ(row->objectName(), "ClipCtlRow");
    QLabel* heading = makeControlHeading("Pitch", &strip);
    EXPECT_EQ(heading->objectName(), "ClipCtlHeading");
    EXPECT_EQ(heading->font().pixelSize(), 12);
    QFrame* vertical = makeControlDivider(&strip, true);
    QFrame* horizontal = makeControlDivider(&strip, false);
    EXPECT_EQ(vertical->objectName(), "ClipCtlDivider");
    // The line is no frame shape: a 1 px limit across and an Expanding policy along it give the
    // form.
    EXPECT_EQ(vertical->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(vertical->maximumWidth(), 1);
    EXPECT_EQ(vertical->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(horizontal->maximumHeight(), 1);
    EXPECT_EQ(horizontal->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
}

TEST(ClipWidgets, scrollBarAnswersFromTheCanvas)
{
    ClipWaveformCanvas canvas;
    canvas.resize(1000, 200);
    ClipEditorScrollBar bar;
    EXPECT_FALSE(bar.hasView());
    EXPECT_EQ(bar.visibleSpan(), 0.0);
    bar.setCanvas(&canvas);
    EXPECT_FALSE(bar.hasView()); // nothing loaded
    canvas.setWaveform(clipfx::tone(10.0, 1000, 1), 1, 1000, {}, 10.0, QColor(1, 2, 3));
    EXPECT_TRUE(bar.hasView());
    EXPECT_EQ(bar.contentLength(), 10.0);
    EXPECT_DOUBLE_EQ(bar.minVisibleSpan(), 10.0 / 500000);
    // The arguments are visible span and start, so 10 s of content over 2.5 s gives zoom 4.
    bar.applyView(2.5, 4.0);
    EXPECT_DOUBLE_EQ(canvas.zoom, 4.0);
    EXPECT_DOUBLE_EQ(canvas.viewStart, 4.0);
    bar.applyView(1e-10, 0.0); // ignored
    EXPECT_DOUBLE_EQ(canvas.zoom, 4.0);
    // 2e-9 is large enough to be acted on, but 10 / 2e-9 is far over the zoom limit of 500000, so
    // the zoom stops there.
    bar.applyView(1e-9 * 2, 0.0); // narrower than the zoom limit stops there
    EXPECT_DOUBLE_EQ(canvas.zoom, 500000.0);
    // The furthest scroll leaves one visible span before the end, here 10 - 0.00002 s.
    bar.applyScroll(100.0);
    EXPECT_DOUBLE_EQ(bar.scrollPosition(), 10.0 - canvas.visibleSpan());
}

TEST(ClipWidgets, noteOutlineTapersAndStaysInsideTheMargins)
{
    ClipWaveformCanvas canvas;
    canvas.resize(1060, 200);
    canvas.setWaveform(clipfx::tone(3.0, 1000, 1), 1, 1000, {}, 3.0, QColor(1, 2, 3));
    ClipPitchView view(&canvas);
    view.resize(1060, 300);
    ClipPitchView::Source s;
    s.windowEnd = 3.0;
    s.sampleRate = 1000;
    view.setSource(s);
    view.takeAnalysis(view.analysisRequest, clipfx::analysisOf({ { 1.0, 1.009, 60.0, 0.3f }, { 0.2, 0.8, 62.0, 0.3f } }, 3.0, 1000));
    view.envelopeStep = 4;
    // A flat envelope makes the outline's height predictable: the square root of 0.25 gives half
    // the full height.
    view.peakEnvelope.assign(1000, 0.25f);
    const QPainterPath thin = view.noteOutline(0, 60.0); // three pixels wide
    ASSERT_FALSE(thin.isEmpty());
    const double H = std::clamp(1.15 * view.rowHeight(), 5.0, 26.0);
    const QPointF first = thin.elementAt(0);
    // The outline begins above the centre line, as y grows downwards. With H at its upper limit of
    // 26 the offset is 0.5 x 26 x 0.35 = 4.55 px.
    EXPECT_NEAR(view.pitchToY(60.0) - first.y(), 0.5 * H * 0.35, 1e-6); // sqrt(0.25) x H x 0.35
    EXPECT_LT(thin.boundingRect().width(), 6.0);
    canvas.setZoom(2.0);
    // At zoom 2 half of the 3 s is visible, 1.5 to 3.0, while the second note ends at 0.8.
    canvas.setViewStart(1.5); // the second note lies wholly left of the margin
    EXPECT_TRUE(view.noteOutline(1, 62.0).isEmpty());
    // A dark colour is lifted to lightness 0.72; one already lighter, here about 0.84, comes back
    // unchanged.
    EXPECT_NEAR(ClipPitchView::noteColour(QColor(20, 40, 120)).lightnessF(), 0.72, 1e-3);
    EXPECT_EQ(ClipPitchView::noteColour(QColor(230, 230, 200)), QColor(230, 230, 200));
}

TEST(ClipWidgets, songKeyStandInsStoreAndPublishTheKey)
{
    int told = 0;
    QObject guard;
    const int id = addSongKeyListener(&guard, [&] { ++told; });
    // The mask has one bit per semitone above the root: 2741 sets bits 0, 2, 4, 5, 7, 9 and 11,
    // the major scale. An unknown scale such as 40 gives mask 0 and "No key", yet the root is
    // still stored.
    const struct { int root, scale, mask; const char* name; } table[] = {
        { 2, 1, 2741, "D major" }, { 9, 2, 1453, "A minor" }, { 0, 0, 0, "No key" }, { 4, 40, 0, "No key" },
    };
    for (const auto& row : table) {
        applyProjectKey(row.root, row.scale);
        EXPECT_EQ(songKeyScale().mask, row.mask) << row.scale;
        EXPECT_EQ(songKeyScale().root, row.root);
        EXPECT_EQ(formatSongKey(), QString::fromLatin1(row.name));
    }
    EXPECT_EQ(told, 4);
    applyProjectKey(7, 1);
    // The published word holds the mask in its low 12 bits and the root in the 4 above, so G major
    // has 7 << 12 | 2741 there.
    EXPECT_EQ(mvphost::publishedProjectKey().load() & 0xFFFu, 2741u);
    EXPECT_EQ((mvphost::publishedProjectKey().load() >> 12) & 0xFu, 7u);
    removeSongKeyListener(id);
    applyProjectKey(0, 0);
    // Four rows and the G major call make five; the change after the removal must not count.
    EXPECT_EQ(told, 5);
}
