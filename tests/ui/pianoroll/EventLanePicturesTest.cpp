// Pictures of the event lane's four views and of the effects strip with
// regions and with clip tabs, 1200 x 150, written to the artefacts folder.
#include "RollTestSupport.h"
#include "model/ArticulationMap.h"
#include "model/ClipData.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/patterns/PatternClips.h"
#include "ui/pianoroll/PatternFxRegions.h"
#include "ui/pianoroll/PianoRollChildren.h"
#include "ui/pianoroll/PianoRollView.h"
#include "ui/plugins/InstanceNames.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiPrefs.h"
#include "ui/timeline/TimelineView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

using morvellan::ClipData;
using morvellan::MidiCcPoint;

namespace {

// Adds "@scale2" when QT_SCALE_FACTOR is exactly "2", so a run at double scale does not overwrite
// the pictures of a normal run. Any other value, such as "1.5", gives the plain name.
QString pictureName(const char* name)
{
    const bool scaled = qEnvironmentVariable("QT_SCALE_FACTOR") == QLatin1String("2");
    return QString::fromLatin1(name) + (scaled ? QStringLiteral("@scale2.png") : QStringLiteral(".png"));
}

/** Saves the widget's picture at 1200 x 150 (the strip on the workspace colour) and checks it is not blank. */
void savePicture(QWidget* w, const char* name)
{
    QDir().mkpath(QStringLiteral(MORVELLAN_ARTEFACTS_DIR));
    const QPixmap shot = w->grab();
    // The canvas is sized in device pixels and then given the shot's pixel ratio. At ratio 2 it
    // holds 2400 x 300 pixels, yet the painter still works in 1200 x 150 units and the shot lands
    // unscaled.
    QPixmap out(QSize(1200, 150) * shot.devicePixelRatio());
    out.setDevicePixelRatio(shot.devicePixelRatio());
    out.fill(currentPalette()[PaletteRole::workspaceBg]);
    QPainter p(&out);
    p.drawPixmap(0, 0, shot);
    p.end();
    const QImage image = out.toImage();
    // Every third row and seventh column is sampled, 50 x 172 points at ratio 1. A blank widget
    // would give one or two colours; at least seven are asked for.
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    // EXPECT rather than ASSERT, so a picture that fails the colour check is still written and can
    // be looked at.
    EXPECT_GT(colours.size(), 6) << name;
    EXPECT_TRUE(image.save(QStringLiteral(MORVELLAN_ARTEFACTS_DIR "/") + pictureName(name))) << name;
}

using rolltest::note;

} // namespace

// All the scenes share one window and one clip, and the clip edits of one scene stay for the next.
// The order of the blocks therefore matters: the strips at the end build on the clip as the
// play-mode scene left it.
TEST(EventLanePictures, theFourViewsAndTheStrip)
{
    uiprefs::current().animatePanels = false;
    MainWindow w;
    w.timeline->setTempo(120.0);
    PianoRollView* roll = w.pianoRollView;
    PianoRollEventLane* lane = roll->eventLane;
    ClipData* clip = rolltest::addFourBarPattern(w);
    // One note every two steps. The factor 5 walks through all twelve pitches before repeating,
    // and 37 scatters the velocities over 20..127, so the dots stand at many heights.
    for (int i = 0; i < 24; ++i)
        clip->midiNotes.append(note(60 + (i * 5) % 12, i * 2.0, 2.0, 20 + (i * 37) % 108));
    clip->midiNotes.append(note(67, 8.0, 2.0, 110)); // a chord at step 8
    // The loop already put note 4 at step 8 with pitch 60 + 20 % 12 = 68, so with these two the
    // chord has three dots.
    clip->midiNotes.append(note(71, 8.0, 2.0, 60));
    // The first list is the pitch curve, as pairs of time and value; the empty lists leave the
    // other two curves out. Times run to 2, the length of these notes.
    clip->midiNotes[3].expression = morvellan::makeNoteExpression({{0, 0}, {1, 2.5f}, {2, 0.5f}}, {}, {});
    clip->midiNotes[4].expression = morvellan::makeNoteExpression({{0, -1}, {2, 1}}, {}, {});
    clip->midiNotes[10].expression = morvellan::makeNoteExpression({{0, 0}, {0.5f, -3}, {2, -3}}, {}, {});
    // A sine around 64 that stays within 14..114, one event a step over 41 steps, which is a
    // little more than two waves.
    for (int i = 0; i <= 40; ++i)
        clip->midiEvents.append(MidiCcPoint {7, i * 1.0, int(64 + 50 * std::sin(i * 0.35)), 0});
    w.showClipInRoll(clip);
    // The events were appended with id 0 and take the roll's instrument id only now that the clip
    // is shown.
    for (MidiCcPoint& e : clip->midiEvents)
        e.pluginId = roll->instrumentId;
    roll->setZoom(18.0, 20.0);
    lane->setFixedSize(1200, 150);
    // The selection works with note ids, not indices. Notes 3, 4 and 10 have pitch curves and note
    // 5 has none, so the expression picture covers both.
    QSet<int> picked;
    for (int i : {3, 4, 5, 10})
        picked.insert(roll->grid->notes()[i].id);
    roll->grid->setSelection(picked);

    {
        SCOPED_TRACE("velocity");
        // Points at the dot of note 7. It starts at step 14 with velocity 20 + 259 % 108 = 63,
        // which gives x = 255 and y of about 77.
        QMouseEvent hover(QEvent::MouseMove, QPointF(18 * 14 + 3, 144 - 136 * (clip->midiNotes[7].velocity - 1) / 126.0),
                          QPointF(), Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(lane, &hover);
        savePicture(lane, "lane_velocity");
    }
    {
        SCOPED_TRACE("cc7");
        lane->setParameter(7);
        // Alt without a button asks for the restore preview. It needs earlier events, and at step
        // 30.5 there are CC7 events from step 0 to 30 before the pointer.
        QMouseEvent hover(QEvent::MouseMove, QPointF(18 * 30.5, 60), QPointF(), Qt::NoButton, Qt::NoButton,
                          Qt::AltModifier);
        QApplication::sendEvent(lane, &hover);
        EXPECT_TRUE(lane->restorePreviewShown());
        savePicture(lane, "lane_cc7");
    }
    {
        SCOPED_TRACE("expression");
        lane->setParameter(PianoRollEventLane::kNoteExpression);
        savePicture(lane, "lane_expression");
    }
    {
        SCOPED_TRACE("play modes");
        artic::Map map;
        map.defaultId = 1;
        map.items = {{1, QStringLiteral("Sustain")}, {2, QStringLiteral("Staccato")},
                     {3, QStringLiteral("Pizzicato")}, {4, QStringLiteral("Tremolo")}};
        // One entry with a colour of its own, beside three that get theirs from the palette.
        map.items[3].colour = 0xe5604f;
        clip->midiNotes[2].artic = 2;
        clip->midiNotes[6].artic = 3;
        // The notes were edited directly in the clip, so the clip is shown again to bring the roll
        // up to date.
        roll->showPattern(clip);
        roll->installArticulationHooks([&](int) { return &map; }, [] {}, [] { return true; });
        roll->grid->setBrushArticulation(3);
        lane->setParameter(PianoRollEventLane::kPlayModes);
        roll->grid->setBrushArticulation(3);
        savePicture(lane, "lane_playmodes");
        // The first hook returns the address of the map, which ends with this block, so the hooks
        // are emptied before that.
        roll->installArticulationHooks({}, {}, {});
    }
    {
        SCOPED_TRACE("strip with regions");
        pluginui::instanceNames().insert(5, QStringLiteral("Filter Sweep"));
        pluginui::instanceNames().insert(6, QStringLiteral("Tape Echo"));
        // The regions go into the clip's own event list, next to the CC7 points, under the
        // effects' ids 5 and 6.
        PatternFxRegions::setRegions(clip->midiEvents, 5, {{5, 4, 20, 127}, {5, 32, 44, 127}});
        PatternFxRegions::setRegions(clip->midiEvents, 6, {{6, 16, -1, 100}});
        // The roll's strip lies in the roll's layout: a strip of its own with the same hooks is 1200 px wide.
        const PianoRollEffectsStrip* shown = roll->effectsStrip;
        PianoRollEffectsStrip strip;
        strip.currentClip = shown->currentClip;
        strip.pixelsPerStep = shown->pixelsPerStep;
        strip.scrollOffset = shown->scrollOffset;
        strip.snapToGrid = shown->snapToGrid;
        strip.patternSteps = shown->patternSteps;
        strip.stepsPerBar = shown->stepsPerBar;
        strip.effectList = shown->effectList;
        strip.effectName = shown->effectName;
        strip.fillAddEffectMenu = shown->fillAddEffectMenu;
        strip.clipOffset = shown->clipOffset;
        strip.resize(1200, 16);
        strip.refresh();
        // ASSERT, because the hover fields set below refer to a row and a region that must exist.
        ASSERT_EQ(strip.effectRows.size(), 2);
        // refresh() sets the height itself, whatever resize() asked for: two effects give three
        // rows of 18 px and 2 px more, 56 in all.
        EXPECT_EQ(strip.height(), 3 * 18 + 2);
        // The hover state is set directly instead of by a mouse event: second region of the first
        // row.
        strip.hoverRow = 0;
        strip.hoverRegion = 1;
        savePicture(&strip, "strip_regions");
    }
    {
        SCOPED_TRACE("strip with clip tabs");
        PianoRollEffectsStrip strip;
        // Here the hooks are written by hand, so the strip does not depend on what the roll shows.
        // At 8 px a step the last tab's end, step 150, falls exactly on the 1200 px edge.
        strip.currentClip = [&] { return clip; };
        strip.pixelsPerStep = [] { return 8.0; };
        strip.patternSteps = [] { return 64; };
        strip.effectName = [](int id) { return pluginui::instanceDisplayName(id); };
        strip.fillAddEffectMenu = [](QMenu*, int, int) {};
        // The clip starts at step 64, the same as the second tab, which is the one flagged true.
        strip.clipOffset = [] { return 64.0; };
        strip.patternColor = [] { return QColor(0xe0a040); };
        strip.clipTabs = [] {
            return QList<PianoRollEffectsStrip::ClipTab> {{0, 64, QStringLiteral("Verse"), false, nullptr},
                                                          {64, 128, QStringLiteral("Verse (linked)"), true, nullptr},
                                                          {128, 150, QStringLiteral("Fill"), false, nullptr}};
        };
        strip.otherRegions = [] {
            return QList<PianoRollEffectsStrip::OtherRegion> {{5, 4, 20, nullptr}, {5, 32, 44, nullptr},
                                                              {6, 16, 64, nullptr}};
        };
        strip.resize(1200, 16);
        strip.refresh();
        // The tabs add 22 px above the 56 px that two effects take without them, 78 in all.
        EXPECT_EQ(strip.height(), 22 + 3 * 18 + 2);
        savePicture(&strip, "strip_clip_tabs");
        // The instance names are shared beyond this test, and both strips look them up, so they
        // are removed only after the second picture.
        pluginui::instanceNames().remove(5);
        pluginui::instanceNames().remove(6);
    }
    uiprefs::current().animatePanels = true;
}
