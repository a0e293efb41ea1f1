// The window's undo steps on a real QUndoStack: skipped first redos, merges of
// one gesture, guards of objects that went away, the stack's limit.
#include "ui/shared/UndoCommands.h"

#include <QUndoStack>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace {

// Stands in for the mixer: it keeps the last value written for each channel and kind and counts
// the writes. It is a QObject because the commands take their target as one.
struct MixerSpy : QObject
{
    std::map<std::pair<int, int>, float> values; // (channel, kind) -> value
    int writes = 0;
    // Reading through operator[] inserts 0 for a pair that was never written, so a 0 here can also
    // mean that no write came. The tests look at writes where that matters.
    float at(int channel, int kind) { return values[{channel, kind}]; }
    MixerParamCommand::Setter setter()
    {
        // Holds a plain pointer to the spy, so the spy must be alive whenever a command calls the
        // setter.
        return [this](int channel, int kind, float value) {
            values[{channel, kind}] = value;
            ++writes;
        };
    }
};

// The returned command has no owner until it is pushed; the stack then deletes it. The token
// stands for a gesture by its address alone, and the text is "Volume" for every kind, so it tells
// nothing about the parameter.
MixerParamCommand* fader(MixerSpy& mixer, int channel, int kind, float before, float after, const void* token)
{
    return new MixerParamCommand(&mixer, mixer.setter(), channel, kind, before, after, token,
                                 QStringLiteral("Volume"));
}

} // namespace

// The command records a change that has already been made. QUndoStack::push() calls redo() at
// once, and that first call must not write the value a second time. Only the later undo and redo
// reach the setter, which makes two writes.
TEST(UndoCommands, ASkippedFirstRedoChangesNothingThenUndoAndRedoApply)
{
    QUndoStack stack;
    MixerSpy mixer;
    stack.push(fader(mixer, 3, 0, 0.5f, 0.8f, nullptr));
    EXPECT_EQ(mixer.writes, 0);
    stack.undo();
    EXPECT_FLOAT_EQ(mixer.at(3, 0), 0.5f);
    stack.redo();
    EXPECT_FLOAT_EQ(mixer.at(3, 0), 0.8f);
    EXPECT_EQ(mixer.writes, 2);
}

TEST(UndoCommands, MixerParametersMergeOnlyWithinOneGesture)
{
    // The values are never read. Two variables give two distinct addresses, and so two gestures.
    int gestureA = 0, gestureB = 0;
    struct Case {
        const char* what;
        const void* firstToken;
        const void* secondToken;
        int secondChannel;
        int secondKind;
        int entries;
    };
    // The first row meets every condition for a merge and each other row breaks one. The null row
    // shows that equal tokens are not enough: a null token belongs to no gesture and keeps its
    // steps apart.
    const Case cases[] = {
        {"one drag", &gestureA, &gestureA, 1, 0, 1},
        {"null tokens", nullptr, nullptr, 1, 0, 2},
        {"two drags", &gestureA, &gestureB, 1, 0, 2},
        {"other channel", &gestureA, &gestureA, 2, 0, 2},
        {"other kind", &gestureA, &gestureA, 1, 1, 2},
    };
    for (const Case& c : cases) {
        QUndoStack stack;
        MixerSpy mixer;
        stack.push(fader(mixer, 1, 0, 0.2f, 0.4f, c.firstToken));
        stack.push(fader(mixer, c.secondChannel, c.secondKind, 0.4f, 0.6f, c.secondToken));
        // A merge folds the second command into the first, so the count stays at 1.
        EXPECT_EQ(stack.count(), c.entries) << c.what;
        // The merged step takes its old value from the first command and its new one from the
        // second: 0.2 to 0.4 and 0.4 to 0.6 become 0.2 to 0.6, and 0.4 is not visited again.
        if (c.entries == 1) {
            stack.undo();
            EXPECT_FLOAT_EQ(mixer.at(1, 0), 0.2f) << "undo goes back to the drag's start";
            stack.redo();
            EXPECT_FLOAT_EQ(mixer.at(1, 0), 0.6f) << "redo goes to its end";
        }
    }
}

// The three moves 0.7 to 0.9, 0.9 to 0.5 and 0.5 to 0.7 merge into 0.7 to 0.7. A step that changes
// nothing leaves the stack, so the user has no undo without effect.
TEST(UndoCommands, AFaderDragEndingWhereItBeganLeavesNoEntry)
{
    QUndoStack stack;
    MixerSpy mixer;
    int gesture = 0;
    stack.push(fader(mixer, -1, 0, 0.7f, 0.9f, &gesture));
    stack.push(fader(mixer, -1, 0, 0.9f, 0.5f, &gesture));
    stack.push(fader(mixer, -1, 0, 0.5f, 0.7f, &gesture));
    EXPECT_EQ(stack.count(), 0);
    EXPECT_FALSE(stack.canUndo());
    // With the offset, 4 is compared with 4.00001 and counts as equal, while 4 and 4.001 differ. A
    // purely relative comparison against 0 itself would accept nothing but an exact 0.
    EXPECT_TRUE(undo::sameParamValue(0.0f, 0.00001f)) << "values near zero are compared with 4 added";
    EXPECT_FALSE(undo::sameParamValue(0.0f, 0.001f));
}

// The spy would accept and count any kind, so zero writes after a push, an undo and a redo mean
// that the command itself holds back kind 3 before it calls the setter.
TEST(UndoCommands, AnUnknownParameterKindDoesNothing)
{
    QUndoStack stack;
    MixerSpy mixer;
    stack.push(fader(mixer, 0, 3, 0.1f, 0.2f, nullptr));
    stack.undo();
    stack.redo();
    EXPECT_EQ(mixer.writes, 0);
}

// Two edits become one step when they share a key other than 0, the clip and the pattern id. The
// rows after the first change one of these at a time.
TEST(UndoCommands, PatternEditsMergeByKeyClipAndPattern)
{
    struct Roll : QObject
    {
        std::vector<morvellan::Note> notes;
    } roll;
    // The cast holds because each command below is given roll as its target. Clip and pattern id
    // are ignored here, so they can show their effect only through the merge.
    auto apply = [](QObject* target, int, const QString&, const PatternEditCommand::State& state) {
        static_cast<Roll*>(target)->notes = state.notes;
    };
    auto stateOf = [](int pitch) {
        PatternEditCommand::State s;
        s.notes.push_back(morvellan::Note{});
        s.notes.back().note = pitch;
        return s;
    };
    struct Case {
        const char* what;
        std::int64_t firstKey, secondKey;
        int secondClip;
        const char* secondPattern;
        int entries;
    };
    const Case cases[] = {
        {"same key", 9, 9, 1, "p", 1},
        {"key 0", 0, 0, 1, "p", 2},
        {"other key", 9, 8, 1, "p", 2},
        {"other clip", 9, 9, 2, "p", 2},
        {"other pattern", 9, 9, 1, "q", 2},
    };
    for (const Case& c : cases) {
        QUndoStack stack;
        // Starts at 62, as if the first edit had already been made by hand. Neither push applies
        // its state, so the note is still 62 after the second one, not 64.
        roll.notes = stateOf(62).notes;
        auto* first = new PatternEditCommand(&roll, apply, 1, QStringLiteral("p"), stateOf(60), stateOf(62),
                                             c.firstKey, QStringLiteral("Edit Notes"));
        // Qt never tries to merge a command whose id is -1, which is how key 0 opts out. With any
        // other key the ids can match, and the command then decides for itself.
        EXPECT_EQ(first->id(), c.firstKey ? 0x7E57 : -1) << c.what;
        stack.push(first);
        stack.push(new PatternEditCommand(&roll, apply, c.secondClip, QString::fromLatin1(c.secondPattern),
                                          stateOf(62), stateOf(64), c.secondKey, QStringLiteral("Edit Notes")));
        EXPECT_EQ(stack.count(), c.entries) << c.what;
        EXPECT_EQ(roll.notes.front().note, 62) << c.what << ": the arming redo applies nothing";
        // The edits 60 to 62 and 62 to 64 have become 60 to 64, so a single undo skips over 62.
        if (c.entries == 1) {
            stack.undo();
            EXPECT_EQ(roll.notes.front().note, 60) << "undo restores the state before the first edit";
            stack.redo();
            EXPECT_EQ(roll.notes.front().note, 64);
        }
    }
}

// Both commands outlive the objects they were made for. The callbacks only touch local counters
// and would still work, so unchanged counters show that the commands check their object before
// calling.
TEST(UndoCommands, StepsDoNothingOnceTheirObjectIsGone)
{
    QUndoStack stack;
    int applied = 0;
    auto mixer = std::make_unique<QObject>();
    stack.push(new InsertLayoutCommand(mixer.get(), [&](QObject*, int, const InsertLayout&) { ++applied; }, 2,
                                       {5}, {5, 6}, 0, QStringLiteral("Move Insert")));
    auto window = std::make_unique<QObject>();
    int keys = 0;
    stack.push(new ProjectKeyCommand(window.get(), [&](const ProjectKeyCommand::Key&) { ++keys; }, {0, 0}, {2, 1}));
    EXPECT_EQ(keys, 1) << "a step without skip applies on push";
    // The objects go while both steps are on the stack. Two undos and two redos then take each
    // step through both directions.
    mixer.reset();
    window.reset();
    stack.undo();
    stack.undo();
    stack.redo();
    stack.redo();
    // Still 0 counts the push as well: the layout step skips its first redo, unlike the key step,
    // which applied once.
    EXPECT_EQ(applied, 0);
    EXPECT_EQ(keys, 1);
}

TEST(UndoCommands, InsertLayoutsMergeOnANonZeroKeyOfOneStrip)
{
    struct Case {
        std::int32_t firstKey, secondKey;
        int secondStrip;
        int entries;
    };
    // In order: same key and strip, key 0, another strip, another key. Only the first pair may
    // merge.
    const Case cases[] = {{4, 4, 1, 1}, {0, 0, 1, 2}, {4, 4, 2, 2}, {4, 5, 1, 2}};
    for (const Case& c : cases) {
        QUndoStack stack;
        QObject mixer;
        InsertLayout shown;
        auto apply = [&](QObject*, int, const InsertLayout& layout) { shown = layout; };
        stack.push(new InsertLayoutCommand(&mixer, apply, 1, {1}, {1, 2}, c.firstKey, QStringLiteral("Insert")));
        stack.push(new InsertLayoutCommand(&mixer, apply, c.secondStrip, {1, 2}, {1, 2, 3}, c.secondKey,
                                           QStringLiteral("Insert")));
        EXPECT_EQ(stack.count(), c.entries);
        // The layout {1, 2} between the two steps is gone: undo returns to {1} and redo goes
        // straight to {1, 2, 3}.
        if (c.entries == 1) {
            stack.undo();
            EXPECT_EQ(shown, (InsertLayout{1}));
            stack.redo();
            EXPECT_EQ(shown, (InsertLayout{1, 2, 3}));
        }
    }
}

// Unlike a fader step, this one makes its change itself on push. The third push shares the gesture
// but carries 8 instead of 7, so it stays a step of its own.
TEST(UndoCommands, MidiEffectChainsMergeWithinOneGestureAndApplyOnPush)
{
    QUndoStack stack;
    QObject window;
    midifx::Chain shown;
    auto apply = [&](std::int32_t, const QString&, const midifx::Chain& chain) { shown = chain; };
    int gesture = 0;
    const midifx::Chain none, one{midifx::makeEffect(1)}, two{midifx::makeEffect(1), midifx::makeEffect(2)};
    stack.push(new MidiFxCommand(&window, apply, 7, QString(), none, one, &gesture, QStringLiteral("MIDI FX")));
    EXPECT_EQ(shown, one);
    stack.push(new MidiFxCommand(&window, apply, 7, QString(), one, two, &gesture, QStringLiteral("MIDI FX")));
    stack.push(new MidiFxCommand(&window, apply, 8, QString(), none, one, &gesture, QStringLiteral("MIDI FX")));
    EXPECT_EQ(stack.count(), 2);
    // The first undo takes back the step for 8, the second the merged one for 7. The single redo
    // then has to show both effects at once, which proves the merge.
    stack.undo();
    stack.undo();
    EXPECT_EQ(shown, none);
    stack.redo();
    EXPECT_EQ(shown, two);
}

TEST(UndoCommands, FunctionStepsAndSongKeyTexts)
{
    QUndoStack stack;
    int value = 1;
    // The first function redoes, the second undoes. The push runs neither, so value stays 1 until
    // the explicit redo sets 2.
    stack.push(new FnCommand([&] { value = 2; }, [&] { value = 1; }, QStringLiteral("Fn")));
    EXPECT_EQ(value, 1) << "recorded after its change";
    stack.undo();
    stack.redo();
    EXPECT_EQ(value, 2);
    // With both arguments empty there is nothing to run, and undo and redo must still return
    // normally.
    stack.push(new PatternEffectAddCommand({}, {}, QStringLiteral("Empty")));
    stack.undo();
    stack.redo();
    double base = 120.0;
    stack.push(new TempoFollowBaseCommand([&](double v) { base = v; }, 120.0, 98.5, QStringLiteral("Tempo")));
    EXPECT_EQ(base, 98.5);
    stack.undo();
    EXPECT_EQ(base, 120.0);

    // A second number of 0 means no key, whatever the first one is. In {2, 1} the 2 gives D and
    // the 1 gives major.
    EXPECT_EQ(ProjectKeyCommand::textFor({3, 0}), QStringLiteral("Clear Song Key"));
    EXPECT_EQ(ProjectKeyCommand::textFor({2, 1}), QStringLiteral("Set Song Key to D major"));
}

TEST(UndoCommands, TheStackDropsItsOldestStepBeyondTheLimit)
{
    QUndoStack stack;
    // Qt accepts a limit only while the stack is empty, so this has to come before the first push.
    stack.setUndoLimit(undo::kStackLimit);
    // Pushes 201 steps, numbered 0 to 200. The last push drops "Step 0", which moves "Step 1" to
    // index 0.
    for (int i = 0; i < undo::kStackLimit + 1; ++i)
        stack.push(new FnCommand({}, {}, QStringLiteral("Step %1").arg(i)));
    ASSERT_EQ(stack.count(), 200);
    EXPECT_EQ(stack.text(0), QStringLiteral("Step 1"));
    EXPECT_EQ(stack.text(199), QStringLiteral("Step 200"));
}

TEST(UndoCommands, UndoingACreatedPatternKeepsOnePlayedByAPlacedClip)
{
    // The commands get this object twice, as a QObject and as the host they call.
    struct Library : QObject, PatternLibraryHost
    {
        morvellan::PatternTable map;
        QStringList order;
        bool placed = false;
        const morvellan::PatternLibraryEntry* patternEntry(const QString& id) const override
        {
            const auto it = map.find(id);
            return it == map.end() ? nullptr : &it->second;
        }
        // Leaves an entry that is already there untouched, so restoring can't overwrite newer
        // content.
        void restorePattern(const morvellan::PatternLibraryEntry& e) override
        {
            if (!e.id.isEmpty() && !map.count(e.id))
                map[e.id] = e;
        }
        // A placed pattern is refused before the erase. The result is true only if an entry was
        // really removed.
        bool removeUnplacedPattern(const QString& id) override { return !placed && map.erase(id) > 0; }
        void setPatternOrder(const QStringList& o) override { order = o; }
    } library;
    morvellan::PatternLibraryEntry entry;
    entry.id = QStringLiteral("library_pattern_1");
    entry.name = QStringLiteral("Pattern 1");
    library.map[entry.id] = entry;

    QUndoStack stack;
    stack.push(new PatternCreateCommand(&library, &library, entry, QStringLiteral("New Pattern")));
    // Renamed after the command took its copy. Redo can bring the new name back only if undo saves
    // the entry as it is just before removing it.
    library.map[entry.id].name = QStringLiteral("Renamed");
    stack.undo();
    EXPECT_FALSE(library.map.count(entry.id));
    stack.redo();
    // Must stop here on failure, since operator[] on the next line would insert an empty entry.
    ASSERT_TRUE(library.map.count(entry.id));
    EXPECT_EQ(library.map[entry.id].name, QStringLiteral("Renamed")) << "redo brings back the latest content";

    // From now on the host refuses the removal, and undo has to accept that and leave the pattern
    // in place.
    library.placed = true;
    stack.undo();
    EXPECT_TRUE(library.map.count(entry.id));

    const QStringList before{QStringLiteral("a"), QStringLiteral("b")}, after{QStringLiteral("b"), QStringLiteral("a")};
    library.order = after;
    // The create step was undone above, so this push discards it and the undo and redo below act
    // on the order alone.
    stack.push(new PatternOrderCommand(&library, &library, before, after, QStringLiteral("Move Pattern")));
    EXPECT_EQ(library.order, after);
    stack.undo();
    EXPECT_EQ(library.order, before);
    stack.redo();
    EXPECT_EQ(library.order, after);
}
