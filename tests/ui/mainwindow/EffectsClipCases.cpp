// A clip's own effect chain with the real dynamic EQ: limits, the clip menu's
// entries, undo, the saved records, sound copies and the record converters.
#include "tests/ui/mainwindow/EffectsWindowFixture.h"

#include "interchange/media/WavIo.h"
#include "model/ClipState.h"
#include "ui/mainwindow/audio/AudioClips.h"
#include "ui/mainwindow/project/ClipRecords.h"
#include "ui/mainwindow/project/ProjectLive.h"
#include "ui/mixer/EnginePluginList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QUndoStack>

#include <algorithm>

namespace {

// Tells whether the engine plug-in list keeps this instance out of view, by a search through the
// shared list of hidden ids.
bool hidden(std::int32_t id)
{
    const auto& list = hiddenPluginIds();
    return std::find(list.begin(), list.end(), id) != list.end();
}

} // namespace

TEST(ClipEffects, EightAcceptedTheNinthRefusedEachAnUndoStep)
{
    EffectsWindow f;
    morvellan::ClipData* clip = f.placeAudio(1, 0.0, QStringLiteral("/tmp/none/loop.wav"), QStringLiteral("Loop"));
    // Eight is the limit, so each of these must succeed. The index in the message shows which one
    // failed.
    for (int i = 0; i < 8; ++i)
        ASSERT_TRUE(f.window.addEffectToClip(clip->id, dynamicEq())) << i;
    ASSERT_EQ(clip->clipEffects.size(), 8);
    for (const morvellan::ClipEffectEntry& e : clip->clipEffects) {
        // Instances made for clips get ids from 900000 up. Each must be hidden, marked as a clip
        // effect and mapped back to its clip, so the three registers have to agree.
        EXPECT_GE(e.instanceId, 900000);
        EXPECT_EQ(e.name, QStringLiteral("Dynamic EQ"));
        EXPECT_TRUE(hidden(e.instanceId));
        EXPECT_TRUE(f.window.clipEffectIds.value(e.instanceId));
        EXPECT_EQ(f.window.audioClips().clipEffectOwners.value(e.instanceId), clip->id);
    }
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Add Dynamic EQ to Clip"));

    // Emptied first, so the text checked below can only come from the refusal.
    f.window.statusText.clear();
    EXPECT_FALSE(f.window.addEffectToClip(clip->id, dynamicEq()));
    EXPECT_EQ(f.window.statusText, QStringLiteral("A clip can hold 8 effects"));
    EXPECT_EQ(clip->clipEffects.size(), 8);

    // A copy by value: the live list changes with the undo and redo that are compared against it.
    // The undo must take away only the eighth entry, and the redo must give back the same entries.
    const QList<morvellan::ClipEffectEntry> full = clip->clipEffects;
    f.window.undoStack->undo();
    EXPECT_EQ(clip->clipEffects, full.mid(0, 7));
    f.window.undoStack->redo();
    EXPECT_EQ(clip->clipEffects, full);
}

TEST(ClipEffects, PatternClipsAreRefusedSilentlyAndSixtyFourClipsAreTheMost)
{
    EffectsWindow f;
    morvellan::ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    pattern.trackIndex = 0;
    morvellan::ClipData* p = f.place(pattern);
    // A text set beforehand shows that the refusal writes no message at all. An empty one could
    // not tell silence from a cleared line.
    f.window.statusText = QStringLiteral("before");
    EXPECT_FALSE(f.window.addEffectToClip(p->id, dynamicEq()));
    EXPECT_EQ(f.window.statusText, QStringLiteral("before"));
    // The id 0 belongs to no clip, which is refused as well.
    EXPECT_FALSE(f.window.addEffectToClip(0, dynamicEq()));

    // 64 clips whose chains hold stand-in ids.
    QList<morvellan::ClipData*> full;
    for (int i = 0; i < 64; ++i) {
        morvellan::ClipData* c = f.placeAudio(2, i * 5.0, QStringLiteral("/tmp/none/%1.wav").arg(i));
        // The chain is written straight into the clip, so no instance is created. The ids 700000
        // to 763999 would be far too many: i runs to 63, so the last one is 700063, well below the
        // real ones from 900000.
        c->clipEffects = { { 700000 + i, QStringLiteral("Stand-in"), false } };
        full.append(c);
    }
    morvellan::ClipData* extra = f.placeAudio(3, 0.0, QStringLiteral("/tmp/none/extra.wav"));
    // This would be the 65th clip with effects. The limit counts clips and not effects, so the
    // clip that already has a chain can still take one more below.
    EXPECT_FALSE(f.window.addEffectToClip(extra->id, dynamicEq()));
    EXPECT_EQ(f.window.statusText,
              QStringLiteral("64 clips already have effects of their own, the most a project can hold"));
    EXPECT_TRUE(extra->clipEffects.isEmpty());
    EXPECT_TRUE(f.window.addEffectToClip(full[10]->id, dynamicEq())); // one of the 64 takes another
    EXPECT_EQ(full[10]->clipEffects.size(), 2);
}

TEST(ClipEffects, TheMenuOffersEachEffectsEntriesAndAddEffectUntilEight)
{
    EffectsWindow f;
    morvellan::ClipData* clip = f.placeAudio(1, 0.0, QStringLiteral("/tmp/none/a.wav"));
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.window.addEffectToClip(clip->id, dynamicEq()));
    // Set directly on the clip and not through the window, so no undo step is recorded. The menu
    // has to read both values when it is filled.
    clip->clipEffects[1].name = QStringLiteral("Tamer");
    clip->clipEffects[1].bypassed = true;

    QMenu menu;
    // The menu gets a style of its own so that the test can see it handed on to every submenu.
    menu.setStyleSheet(QStringLiteral("QMenu { background: #202020; color: #e0e0e0; }"));
    f.window.populateClipEffectsMenu(&menu, clip);
    // The effects come first and in chain order, so an effect's index in the chain is also its
    // action's index in the menu. The lookups below rely on that.
    EXPECT_EQ(entryTexts(&menu), (QStringList { "Dynamic EQ", "Tamer (bypassed)", "Dynamic EQ", "--", "Add Effect..." }));
    struct Expect {
        int index;
        bool earlier;
        bool later;
    };
    // The first effect cannot move earlier and the last cannot move later. Only the middle one,
    // which is bypassed, has both moves and a ticked Bypass.
    for (const Expect e : { Expect { 0, false, true }, Expect { 1, true, true }, Expect { 2, true, false } }) {
        QMenu* sub = menu.actions()[e.index]->menu();
        ASSERT_NE(sub, nullptr);
        EXPECT_EQ(sub->styleSheet(), menu.styleSheet());
        EXPECT_EQ(entryTexts(sub), (QStringList { "Open Editor", "Bypass", "--", "Move Earlier", "Move Later", "--", "Remove" }));
        EXPECT_EQ(entryNamed(sub, "Move Earlier")->isEnabled(), e.earlier);
        EXPECT_EQ(entryNamed(sub, "Move Later")->isEnabled(), e.later);
        EXPECT_EQ(entryNamed(sub, "Bypass")->isChecked(), e.index == 1);
    }
    EXPECT_TRUE(entryNamed(&menu, "Add Effect...")->isEnabled());

    // Bypass of the bypassed one enables it again; Move Later and Remove are undo steps.
    const std::int32_t tamer = clip->clipEffects[1].instanceId;
    entryNamed(menu.actions()[1]->menu(), "Bypass")->trigger();
    EXPECT_FALSE(clip->clipEffects[1].bypassed);
    entryNamed(menu.actions()[1]->menu(), "Move Later")->trigger();
    EXPECT_EQ(clip->clipEffects[2].instanceId, tamer);
    f.window.undoStack->undo();
    EXPECT_EQ(clip->clipEffects[1].instanceId, tamer);
    entryNamed(menu.actions()[0]->menu(), "Remove")->trigger();
    EXPECT_EQ(clip->clipEffects.size(), 2);
    f.window.undoStack->undo();
    EXPECT_EQ(clip->clipEffects.size(), 3);

    // The chooser of an unnamed clip; its answer adds the effect.
    entryNamed(&menu, "Add Effect...")->trigger();
    // Choosing the entry only asks for an effect. The chain grows from three to four when the
    // answer arrives through chosen.
    ASSERT_EQ(f.requests.size(), 1);
    EXPECT_EQ(f.requests[0].mode, 1);
    EXPECT_EQ(f.requests[0].targetTrack, -1);
    EXPECT_EQ(f.requests[0].title, QStringLiteral("this clip  ") + QChar(0x203A) + QStringLiteral("  Clip Effects"));
    f.requests[0].chosen(dynamicEq());
    EXPECT_EQ(clip->clipEffects.size(), 4);

    const QString artefacts = QStringLiteral(UI_ARTEFACT_DIR);
    QDir().mkpath(artefacts);
    // Filling adds to what is there, so the old entries are cleared first to keep them from
    // showing twice.
    menu.clear();
    f.window.populateClipEffectsMenu(&menu, clip);
    // popup returns at once, where exec would wait for a choice, so the picture can be taken while
    // the menu is open.
    menu.popup(QPoint(40, 40));
    settleEvents();
    EXPECT_TRUE(menu.grab().save(artefacts + QStringLiteral("/clip_effects_menu.png")));
    menu.hide();

    while (clip->clipEffects.size() < 8)
        ASSERT_TRUE(f.window.addEffectToClip(clip->id, dynamicEq()));
    QMenu fullMenu;
    f.window.populateClipEffectsMenu(&fullMenu, clip);
    // At eight effects the entry stays in the menu but is disabled.
    EXPECT_FALSE(entryNamed(&fullMenu, "Add Effect...")->isEnabled());
}

TEST(ClipEffects, SavedRecordsKeepEveryEffectAndReadBackAsTheSameChain)
{
    EffectsWindow f;
    f.window.pluginController();
    morvellan::ClipData* clip = f.placeAudio(1, 0.0, QStringLiteral("/tmp/none/a.wav"), QStringLiteral("Lead"));
    ASSERT_TRUE(f.window.addEffectToClip(clip->id, dynamicEq()));
    ASSERT_TRUE(f.window.addEffectToClip(clip->id, dynamicEq()));
    clip->clipEffects[1].bypassed = true;
    clip->clipEffects[1].name = QStringLiteral("Second");
    // An entry whose instance cannot be read: written with its name, not dropped.
    clip->clipEffects.insert(1, { 123456, QStringLiteral("Gone"), false });
    morvellan::PluginState unloaded;
    unloaded.name = QStringLiteral("Never Loaded");
    unloaded.path = QStringLiteral("/nowhere/x.so");
    unloaded.role = QStringLiteral("clipEffect");
    // Records kept here for a clip belong to effects without a live instance. They are written
    // after the live chain, so saving does not lose them.
    f.window.savedClipChains[clip->id] = { unloaded };

    // The record takes the id passed in, 3, and not the id of the live clip. Three live entries
    // and one kept record make four effects.
    const morvellan::ClipState record = f.window.clipRecordFromLive(*clip, 3);
    ASSERT_EQ(record.effects.size(), 4);
    EXPECT_EQ(record.clipId, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(record.effects[i].role, QStringLiteral("clipEffect"));
        EXPECT_EQ(record.effects[i].slotIndex, i);
        EXPECT_EQ(record.effects[i].mixerChannel, -1);
        EXPECT_FALSE(record.effects[i].tabOpen);
    }
    EXPECT_EQ(record.effects[1].name, QStringLiteral("Gone"));
    // No state could be read from this instance, so the chunk stays empty while name and slot are
    // still saved.
    EXPECT_TRUE(record.effects[1].stateChunk.isEmpty());
    EXPECT_FALSE(record.effects[0].stateChunk.isEmpty());
    EXPECT_EQ(record.effects[2].name, QStringLiteral("Second"));
    EXPECT_TRUE(record.effects[2].bypassed);
    // The kept record has to come out exactly as it went in, without a new slot or state.
    EXPECT_EQ(record.effects[3], unloaded);

    // Read back into a clip of another window: the chain has the loaded effects again.
    EffectsWindow g;
    g.window.pluginController();
    morvellan::ClipData* back = g.place(clipDataFromState(record));
    // Takes entries 0 and 2 and leaves out the two that cannot be loaded, "Gone" and "Never
    // Loaded". The restored chain therefore closes up to two effects in the same order.
    QList<morvellan::PluginState> loadable = record.effects.mid(0, 1) + record.effects.mid(2, 1);
    projectlive::restoreClipEffects(g.window, { { back->id, loadable } });
    ASSERT_EQ(back->clipEffects.size(), 2);
    EXPECT_EQ(back->clipEffects[0].name, QStringLiteral("Dynamic EQ"));
    EXPECT_FALSE(back->clipEffects[0].bypassed);
    EXPECT_EQ(back->clipEffects[1].name, QStringLiteral("Second"));
    EXPECT_TRUE(back->clipEffects[1].bypassed);
    // The second window makes an instance of its own, with an id from the clip range.
    EXPECT_GE(back->clipEffects[0].instanceId, 900000);
}

TEST(ClipSoundCopies, EveryCopyTakesTheSoundAsOneMacroWithFadesFitted)
{
    EffectsWindow f;
    morvellan::ClipData* source = f.placeAudio(0, 0.0, QStringLiteral("/media/x/drums.wav"), QStringLiteral("Src"));
    source->clipLengthSeconds = 10.0;
    source->gainDb = -6.0;
    // The fades add up to 3 + 2 = 5 seconds, which fits the 10 second source but not the shorter
    // copies.
    source->fadeInSeconds = 3.0;
    source->fadeOutSeconds = 2.0;
    // The "./" here and the doubled slash below still name the source's file, so paths are
    // compared after cleaning and not as plain text.
    morvellan::ClipData* copy = f.placeAudio(1, 0.0, QStringLiteral("/media/x/./drums.wav"));
    copy->fadeInAuto = true;
    // A short automatic fade-in, which the applied sound must replace and an undo must bring back.
    copy->fadeInSeconds = 0.01;
    morvellan::ClipData* doubled = f.placeAudio(2, 0.0, QStringLiteral("/media//x/drums.wav"));
    morvellan::ClipData* freeze = f.placeAudio(3, 0.0, QStringLiteral("/media/x/drums.wav"));
    // A clip that is the freeze of a track is no copy, even though it plays the same file.
    freeze->freezeOfTrack = 3;
    // Differs from the source only in the capital D, which makes it another file.
    morvellan::ClipData* otherCase = f.placeAudio(3, 10.0, QStringLiteral("/media/x/Drums.wav"));
    morvellan::ClipData pattern;
    pattern.kind = QStringLiteral("pattern");
    // A pattern clip with the same path must not count either, as only audio clips can be copies.
    pattern.filePath = source->filePath;
    f.place(pattern);

    EXPECT_EQ(f.window.clipCopiesOf(*source), (QList<morvellan::ClipData*> { copy, doubled }));
    ASSERT_TRUE(f.window.addEffectToClip(source->id, dynamicEq()));
    // Cleared after the effect is added, so a count of 1 below proves that both copies changed in
    // a single step.
    f.window.undoStack->clear();

    EXPECT_EQ(f.window.applyClipSoundToCopies(source->id), 2);
    EXPECT_EQ(f.window.statusText, QStringLiteral("Applied this clip's sound to 2 copies"));
    EXPECT_EQ(f.window.undoStack->count(), 1);
    EXPECT_EQ(f.lastUndoText(), QStringLiteral("Apply Sound to 2 Copies"));
    for (morvellan::ClipData* c : { copy, doubled }) {
        EXPECT_DOUBLE_EQ(c->gainDb, -6.0);
        // Both fades shrink by the same factor so that together they fill 4 seconds: 3 x 4/5 = 2.4
        // and 2 x 4/5 = 1.6.
        EXPECT_NEAR(c->fadeInSeconds, 2.4, 1e-9);
        EXPECT_NEAR(c->fadeOutSeconds, 1.6, 1e-9);
        EXPECT_FALSE(c->fadeInAuto);
        ASSERT_EQ(c->clipEffects.size(), 1);
    }
    // Each copy plays an instance of its own once the chains are synchronised.
    EXPECT_NE(copy->clipEffects[0].instanceId, source->clipEffects[0].instanceId);
    EXPECT_NE(copy->clipEffects[0].instanceId, doubled->clipEffects[0].instanceId);
    EXPECT_DOUBLE_EQ(freeze->gainDb, 0.0);
    EXPECT_DOUBLE_EQ(otherCase->gainDb, 0.0);

    // The copies hold instances with other ids than the source, yet nothing is left to apply. The
    // comparison of chains therefore cannot depend on instance ids.
    EXPECT_EQ(f.window.applyClipSoundToCopies(source->id), 0);
    EXPECT_EQ(f.window.statusText, QStringLiteral("Every copy already sounds like this clip"));

    f.window.undoStack->undo();
    EXPECT_DOUBLE_EQ(copy->gainDb, 0.0);
    // The undo restores the automatic flag and the empty chain along with the gain, not just the
    // values that can be heard.
    EXPECT_TRUE(copy->fadeInAuto);
    EXPECT_TRUE(copy->clipEffects.isEmpty());
    f.window.undoStack->redo();
    EXPECT_DOUBLE_EQ(copy->gainDb, -6.0);
    EXPECT_EQ(copy->clipEffects.size(), 1);
}

TEST(ClipRecordOffsets, UnknownRatesComeFromTheFileHeaderThen44100)
{
    QTemporaryDir dir;
    const QString wav = dir.filePath(QStringLiteral("48k.wav"));
    // Only the rate in this header matters. The file lasts 4800 / 48000 = 0.1 seconds, far less
    // than the offsets below, so these are not cut to the file's length.
    ASSERT_TRUE(wavio::writeWav(wav, std::vector<float>(4800, 0.0f), 4800, 1, 48000));
    struct Case {
        QString path;
        int rate;
        qint64 start;
        qint64 end;
    };
    // The window starts at 1.5 s, and as its length is 0 the clip's 2 s are used, so it ends at
    // 3.5 s. At 44100 that gives 66150 and 154350, at the header's 48000 it gives 72000 and
    // 168000. The last case shows that a rate set on the clip wins over the header: 1.5 x 22050 =
    // 33075.
    for (const Case& c : { Case { QString(), 0, 66150, 154350 }, Case { dir.filePath("missing.wav"), 0, 66150, 154350 },
                           Case { wav, 0, 72000, 168000 }, Case { wav, 22050, 33075, 77175 } }) {
        SCOPED_TRACE(c.path.toStdString() + " " + std::to_string(c.rate));
        morvellan::ClipData clip;
        clip.filePath = c.path;
        clip.sampleRate = c.rate;
        clip.sourceWindowStartSeconds = 1.5;
        clip.sourceWindowSeconds = 0.0;
        clip.clipLengthSeconds = 2.0;
        const morvellan::ClipState s = clipStateFromData(clip, 1);
        EXPECT_EQ(s.sourceSampleOffsetStart, c.start);
        EXPECT_EQ(s.sourceSampleOffsetEnd, c.end);
    }
}
