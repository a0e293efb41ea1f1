/*
 * Tests the action registry: what it accepts, how extensions and built-ins replace each other, how
 * trigger passes results, how undo entries are grouped, how removal works, and what a run leaves
 * in the blackbox. The registry is global, so the cases that check its size count on starting with
 * it empty. Small helpers build the actions, catch warnings and count undo calls.
 */
#include "app/core/ActionRegistry.h"
#include "services/crash/Blackbox.h"

#include <gtest/gtest.h>

#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>
#include <stdexcept>

namespace {

// Global because Qt's message handler is a plain function pointer and cannot carry state of its
// own.
QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtWarningMsg)
        g_warnings.append(text);
}

// Catches warnings for as long as it lives and then puts the former handler back. The list is
// cleared at the start, not at the end, so a catcher sees only its own warnings.
struct WarningCatcher {
    QtMessageHandler previous;
    WarningCatcher() : previous(qInstallMessageHandler(collectWarnings)) { g_warnings.clear(); }
    ~WarningCatcher() { qInstallMessageHandler(previous); }
};

// An empty provider marks the action as built-in, which the replacement and removal cases rely on.
// The label is made from the id, so an undo entry's text can be foretold.
Actions::Action makeAction(const QString& id, Actions::Handler handler, const QString& provider = {})
{
    Actions::Action a;
    a.id = id;
    a.label = id + QStringLiteral(" label");
    a.provider = provider;
    a.handler = std::move(handler);
    return a;
}

// The fixed return value shows through trigger which of several registrations under one id is in
// force.
Actions::Handler returns(bool value)
{
    return [value](const QVariantMap&) { return value; };
}

// A command that counts its redo and undo calls on a shared integer.
struct CountCommand : QUndoCommand {
    int* value;
    explicit CountCommand(int* v) : value(v) {}
    // QUndoStack::push calls redo, so pushing the command already adds one.
    void redo() override { ++*value; }
    void undo() override { --*value; }
};

} // namespace

// Comparing the whole list also checks the order of the warnings and that there are no others.
TEST(ActionRegistry, refusesBadRegistrationsWithTheirWarnings)
{
    WarningCatcher catcher;
    Actions::registerAction(makeAction(QString(), returns(true)));
    Actions::registerAction(makeAction(QStringLiteral("clip.move"), {}));
    EXPECT_TRUE(Actions::registry().empty());
    EXPECT_EQ(g_warnings,
              QStringList({ QStringLiteral("Actions::registerAction: refusing an action with an empty id"),
                            QStringLiteral("Actions::registerAction: 'clip.move' has no handler") }));
}

TEST(ActionRegistry, replacesInPlaceButExtensionsMayNotOverrideBuiltIns)
{
    WarningCatcher catcher;
    Actions::registerAction(makeAction(QStringLiteral("edit.undo"), returns(true)));
    Actions::registerAction(makeAction(QStringLiteral("transport.play"), returns(true)));
    Actions::registerAction(makeAction(QStringLiteral("edit.undo"), returns(false)));
    // Three registrations leave two entries, and "edit.undo" is still at index 0: the new action
    // took the old one's place instead of going to the end.
    ASSERT_EQ(Actions::registry().size(), 2u);
    EXPECT_EQ(Actions::registry()[0].id, QStringLiteral("edit.undo"));
    EXPECT_FALSE(Actions::trigger(QStringLiteral("edit.undo")));  // the second action is in force

    Actions::registerAction(makeAction(QStringLiteral("edit.undo"), returns(true), QStringLiteral("com.x.ext")));
    // The refused action would have returned true, so false shows that the built-in still answers.
    EXPECT_FALSE(Actions::trigger(QStringLiteral("edit.undo")));
    EXPECT_TRUE(Actions::find(QStringLiteral("edit.undo"))->provider.isEmpty());

    // An extension may replace another extension's action, a built-in may replace anything.
    Actions::registerAction(makeAction(QStringLiteral("ext.go"), returns(false), QStringLiteral("com.a")));
    Actions::registerAction(makeAction(QStringLiteral("ext.go"), returns(true), QStringLiteral("com.b")));
    EXPECT_EQ(Actions::find(QStringLiteral("ext.go"))->provider, QStringLiteral("com.b"));
    Actions::registerAction(makeAction(QStringLiteral("ext.go"), returns(true)));
    EXPECT_TRUE(Actions::find(QStringLiteral("ext.go"))->provider.isEmpty());

    // Allowed replacements warn too. The list holds one for "edit.undo", the refusal, and two for
    // "ext.go".
    EXPECT_EQ(g_warnings,
              QStringList({
                  QStringLiteral("Actions::registerAction: replacing existing action 'edit.undo'"),
                  QStringLiteral("Actions::registerAction: provider 'com.x.ext' may not override built-in action 'edit.undo'"),
                  QStringLiteral("Actions::registerAction: replacing existing action 'ext.go'"),
                  QStringLiteral("Actions::registerAction: replacing existing action 'ext.go'"),
              }));
}

TEST(ActionRegistry, triggerHonoursTheEnabledTestAndResults)
{
    int runs = 0;
    auto a = makeAction(QStringLiteral("clip.move"), [&](const QVariantMap& args) {
        ++runs;
        Actions::setResult(args.value(QStringLiteral("x")).toInt() * 2);
        return args.value(QStringLiteral("ok")).toBool();
    });
    // Only the presence of "blocked" counts, not its value.
    a.enabled = [](const QVariantMap& args) { return !args.contains(QStringLiteral("blocked")); };
    Actions::registerAction(std::move(a));

    // Filled with 99 beforehand, so an invalid value afterwards proves that trigger cleared it and
    // did not just leave it alone.
    QVariant result = 99;
    EXPECT_FALSE(Actions::trigger(QStringLiteral("no.such"), {}, &result));
    EXPECT_FALSE(result.isValid());

    result = 99;
    EXPECT_FALSE(Actions::trigger(QStringLiteral("clip.move"), { { QStringLiteral("blocked"), 1 } }, &result));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(result.isValid());

    // A handler that sets a result and fails hands back nothing.
    EXPECT_FALSE(Actions::trigger(QStringLiteral("clip.move"), { { QStringLiteral("x"), 4 } }, &result));
    // Without "ok" the handler returns false after setting 8, and that 8 must not reach the
    // caller.
    EXPECT_FALSE(result.isValid());
    EXPECT_TRUE(Actions::trigger(QStringLiteral("clip.move"),
                                 { { QStringLiteral("x"), 4 }, { QStringLiteral("ok"), true } }, &result));
    EXPECT_EQ(result.toInt(), 8);
    // The unknown id and the blocked call never reached the handler; the failed run and the good
    // one did.
    EXPECT_EQ(runs, 2);

    Actions::setResult(5);  // outside a trigger: no effect, no crash
}

// Both handlers set a result, the inner one later. With a single shared slot the outer caller
// would read "inner".
TEST(ActionRegistry, nestedTriggersKeepTheirOwnResults)
{
    Actions::registerAction(makeAction(QStringLiteral("inner.run"), [](const QVariantMap&) {
        Actions::setResult(QStringLiteral("inner"));
        return true;
    }));
    QVariant innerSeen;
    Actions::registerAction(makeAction(QStringLiteral("outer.run"), [&](const QVariantMap&) {
        Actions::setResult(QStringLiteral("outer"));
        Actions::trigger(QStringLiteral("inner.run"), {}, &innerSeen);
        // The running trigger survives its own action being replaced.
        Actions::registerAction(makeAction(QStringLiteral("outer.run"), returns(false)));
        return true;
    }));
    QVariant outerSeen;
    EXPECT_TRUE(Actions::trigger(QStringLiteral("outer.run"), {}, &outerSeen));
    EXPECT_EQ(innerSeen.toString(), QStringLiteral("inner"));
    EXPECT_EQ(outerSeen.toString(), QStringLiteral("outer"));
}

// Follows one stack through three undoable runs, so the counts build on each other.
TEST(ActionRegistry, undoableActionsMergeIntoOneEntryAndEmptyOnesLeaveNone)
{
    QUndoStack stack;
    Actions::setUndoStack(&stack);
    int value = 0;
    // Pushing sets value to 1 and gives the stack one entry, the base for the numbers below.
    stack.push(new CountCommand(&value));  // something already in the history
    ASSERT_EQ(stack.count(), 1);

    auto nothing = makeAction(QStringLiteral("edit.nothing"), returns(true));
    nothing.undoable = true;
    Actions::registerAction(std::move(nothing));
    EXPECT_TRUE(Actions::trigger(QStringLiteral("edit.nothing")));
    // The handler pushed nothing, so no empty entry may remain and the undo position stays at 1.
    EXPECT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.index(), 1);

    auto twice = makeAction(QStringLiteral("edit.twice"), [&](const QVariantMap&) {
        stack.push(new CountCommand(&value));
        stack.push(new CountCommand(&value));
        return true;
    });
    twice.undoable = true;
    Actions::registerAction(std::move(twice));
    EXPECT_TRUE(Actions::trigger(QStringLiteral("edit.twice")));
    // Two pushes raise value from 1 to 3, yet the stack grows by one entry only, which carries the
    // action's label.
    EXPECT_EQ(value, 3);
    ASSERT_EQ(stack.count(), 2);
    EXPECT_EQ(stack.text(1), QStringLiteral("edit.twice label"));
    stack.undo();
    // A single undo takes back both commands, from 3 to 1.
    EXPECT_EQ(value, 1);

    // A throwing handler still closes its macro; the exception reaches the caller.
    auto throws = makeAction(QStringLiteral("edit.throws"), [](const QVariantMap&) -> bool {
        throw std::runtime_error("boom");
    });
    throws.undoable = true;
    Actions::registerAction(std::move(throws));
    EXPECT_THROW(Actions::trigger(QStringLiteral("edit.throws")), std::runtime_error);
    // The undone "edit.twice" entry still counted until now. The new run discards it and leaves
    // none of its own, so the count falls from 2 to 1.
    EXPECT_EQ(stack.count(), 1);
    stack.push(new CountCommand(&value));  // would fail inside an open macro
    EXPECT_EQ(stack.count(), 2);
    // The stack is local to the test, so the registry must let go of it before it is destroyed.
    Actions::setUndoStack(nullptr);
}

TEST(ActionRegistry, undoMacroGroupsAndDropsWhenEmpty)
{
    QUndoStack stack;
    Actions::setUndoStack(&stack);
    int value = 0;
    { Actions::UndoMacro macro(QStringLiteral("Extension: Demo")); }
    EXPECT_EQ(stack.count(), 0);
    {
        // The group ends when macro goes out of scope, so the inner braces must close before the
        // stack is checked.
        Actions::UndoMacro macro(QStringLiteral("Extension: Demo"));
        stack.push(new CountCommand(&value));
        stack.push(new CountCommand(&value));
    }
    ASSERT_EQ(stack.count(), 1);
    EXPECT_EQ(stack.text(0), QStringLiteral("Extension: Demo"));
    Actions::setUndoStack(nullptr);
}

// Providers are interleaved on purpose: removing entries from the middle shifts the later ones,
// and lookup by id must still land on the right entry.
TEST(ActionRegistry, removalKeepsBuiltInsAndTheIndexTrue)
{
    Actions::registerAction(makeAction(QStringLiteral("a.one"), returns(true), QStringLiteral("com.p")));
    Actions::registerAction(makeAction(QStringLiteral("b.builtin"), returns(true)));
    Actions::registerAction(makeAction(QStringLiteral("c.two"), returns(true), QStringLiteral("com.p")));
    Actions::registerAction(makeAction(QStringLiteral("d.other"), returns(true), QStringLiteral("com.q")));
    Actions::registerAction(makeAction(QStringLiteral("e.last"), returns(true)));

    Actions::unregisterAction(QStringLiteral("b.builtin"));  // built-in: stays
    // An unknown id is ignored, so together with the protected built-in the size stays at 5.
    Actions::unregisterAction(QStringLiteral("no.such"));
    EXPECT_EQ(Actions::registry().size(), 5u);

    Actions::unregisterProvider(QStringLiteral("com.p"));
    Actions::unregisterAction(QStringLiteral("d.other"));
    // Removing "a.one", "c.two" and "d.other" leaves "b.builtin" and "e.last", which move from
    // positions 1 and 4 to 0 and 1.
    ASSERT_EQ(Actions::registry().size(), 2u);
    for (const QString& id : { QStringLiteral("b.builtin"), QStringLiteral("e.last") }) {
        ASSERT_NE(Actions::find(id), nullptr);
        // Comparing the id catches a lookup that finds an entry, but the wrong one.
        EXPECT_EQ(Actions::find(id)->id, id);
    }
    EXPECT_EQ(Actions::find(QStringLiteral("c.two")), nullptr);
}

TEST(ActionRegistry, eachRunLeavesABreadcrumb)
{
    blackbox::open();
    auto refused = makeAction(QStringLiteral("clip.split"), returns(true));
    // The action is disabled, so this checks that a refused run is recorded as well.
    refused.enabled = [](const QVariantMap&) { return false; };
    Actions::registerAction(std::move(refused));
    Actions::trigger(QStringLiteral("clip.split"));
    Actions::trigger(QStringLiteral("no.such"));
    const auto lines = blackbox::lines();
    ASSERT_FALSE(lines.empty());
    // The last line belongs to "clip.split" although "no.such" was triggered after it, because an
    // unknown id leaves no line; the count below checks the same over the whole record.
    EXPECT_NE(lines.back().find("action clip.split"), std::string::npos) << lines.back();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                  return l.find("action no.such") != std::string::npos;
              }), 0);
}
