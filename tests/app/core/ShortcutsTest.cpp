// The built-in shortcut table, the catalogue with extension rows, bindings in
// force and key matching.
#include "app/core/SettingsStore.h"
#include "app/core/Shortcuts.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

// Exercises shortcut lookup from the static table up to the merged catalogue. The table tests pin
// row order, ids and scope names; the binding tests store overrides under the settings keys and
// check that lookups and key matching follow them; the last test adds and removes extension rows
// made by this helper. Settings and the catalogue outlive a single call, so the tests that change
// them put them back before ending. Unless a label is given, the helper uses the id as the label,
// and every row it makes has the same default key.
Shortcuts::ActionDefinition extensionRow(const QString& id, const QString& provider, const QString& label = {})
{
    Shortcuts::ActionDefinition row;
    row.id = id;
    row.label = label.isEmpty() ? id : label;
    row.defaultKey = QStringLiteral("Ctrl+Alt+J");
    row.rebindable = true;
    row.provider = provider;
    return row;
}

} // namespace

TEST(ShortcutTable, SixtySevenRowsInOrderWithTheFirstFortyEightRebindable)
{
    const auto& rows = shortcuts::builtInActions();
    // Fatal on mismatch, because the picks below index as far as row 66.
    ASSERT_EQ(rows.size(), 67u);
    // Both accessors must return the same object, not equal copies, hence the comparison of
    // addresses.
    EXPECT_EQ(&rows, &Shortcuts::builtInActions());
    struct Expect { int index; const char* id; const char* label; int scope; const char* key; };
    // A sample of rows at fixed positions, so an insertion or reordering ahead of one shows up.
    // Rows 47 and 48 sit on either side of the rebindable boundary, and row 9 has no default key
    // at all.
    const Expect picks[] = {
        { 0, "edit.undo", "Undo", 0, "Ctrl+Z" },
        { 2, "edit.redoAlt", "Redo (alternate)", 0, "Ctrl+Shift+Z" },
        { 9, "track.delete", "Delete Track", 1, "" },
        { 23, "view.zoomIn", "Zoom In", 1, "Ctrl+=" },
        { 30, "file.export", "Export", 0, "Ctrl+Shift+E" },
        { 47, "roll.selectAll", "Select All Notes", 2, "Ctrl+A" },
        { 48, "roll.gest.dup", "Duplicate Notes (drag)", 2, "Alt+Drag" },
        { 56, "vst.transport", "Transport Keys In Plugin Editor", 4, "Space" },
        { 66, "audio.key.clear", "Clear the Selection", 5, "Esc" },
    };
    for (const Expect& e : picks) {
        const auto& row = rows[size_t(e.index)];
        EXPECT_EQ(row.id, QLatin1String(e.id)) << e.index;
        EXPECT_EQ(row.label, QLatin1String(e.label)) << e.index;
        EXPECT_EQ(int(row.scope), e.scope) << e.index;
        EXPECT_EQ(row.defaultKey, QLatin1String(e.key)) << e.index;
    }
    QSet<QString> ids;
    for (size_t i = 0; i < rows.size(); ++i) {
        // Position alone decides this: rows 0 to 47 are rebindable, 48 to 66 are fixed. A new
        // rebindable row therefore has to go before the fixed ones, and this limit has to move
        // with it.
        EXPECT_EQ(rows[i].rebindable, i < 48) << i;
        EXPECT_TRUE(rows[i].provider.isEmpty());
        EXPECT_NE(int(rows[i].scope), 3) << "no built-in row is in the mixer";
        ids.insert(rows[i].id);
    }
    // A set drops duplicates, so 67 entries for 67 rows proves that each id is unique.
    EXPECT_EQ(ids.size(), 67);
}

// The function takes a plain integer, so values just outside the range, 6 and -1, are tried as
// well; both fall back to the global name.
TEST(ShortcutTable, ScopeNamesWithGlobalForEveryOtherValue)
{
    const std::pair<int, const char*> names[] = {
        { 0, "Global Application" }, { 1, "Arranger / Timeline" }, { 2, "Piano Roll" }, { 3, "Mixer" },
        { 4, "VST / Plugin Host" }, { 5, "Audio Editor" }, { 6, "Global Application" },
        { -1, "Global Application" },
    };
    for (const auto& [value, name] : names)
        EXPECT_EQ(Shortcuts::scopeName(value), QLatin1String(name)) << value;
}

TEST(ShortcutBindings, UserSettingOverridesARebindableRowOnly)
{
    EXPECT_EQ(Shortcuts::settingsKey(QStringLiteral("edit.undo")), QStringLiteral("shortcuts/edit.undo"));
    EXPECT_EQ(Shortcuts::bindingFor(QStringLiteral("file.save")), QStringLiteral("Ctrl+S"));
    // An unknown id yields an empty binding, not an error.
    EXPECT_TRUE(Shortcuts::bindingFor(QStringLiteral("no.such")).isEmpty());
    {
        auto settings = app::openSettings();
        settings->setValue(QStringLiteral("shortcuts/file.save"), QStringLiteral("Ctrl+Alt+S"));
        // This row is not rebindable, so the stored "X" must be ignored and the lookup below still
        // returns its default, "Del".
        settings->setValue(QStringLiteral("shortcuts/audio.key.silence"), QStringLiteral("X"));
    }
    EXPECT_EQ(Shortcuts::bindingFor(QStringLiteral("file.save")), QStringLiteral("Ctrl+Alt+S"));
    EXPECT_TRUE(Shortcuts::keyMatches(Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, QStringLiteral("file.save")));
    // The override replaces the default instead of adding to it, so plain Ctrl+S no longer
    // matches.
    EXPECT_FALSE(Shortcuts::keyMatches(Qt::Key_S, Qt::ControlModifier, QStringLiteral("file.save")));
    EXPECT_EQ(Shortcuts::bindingFor(QStringLiteral("audio.key.silence")), QStringLiteral("Del"));
    {
        auto settings = app::openSettings();
        settings->remove(QStringLiteral("shortcuts/file.save"));
        settings->remove(QStringLiteral("shortcuts/audio.key.silence"));
    }
    // With the stored value removed, the default applies again; nothing of the override may linger
    // in a cache.
    EXPECT_EQ(Shortcuts::bindingFor(QStringLiteral("file.save")), QStringLiteral("Ctrl+S"));
}

TEST(ShortcutBindings, KeyMatchesOnlyOneExactCombination)
{
    // Modifiers are compared as a whole: Ctrl+Shift+Z matches edit.redoAlt, while Ctrl+Z, which
    // lacks Shift, does not.
    struct Case { int key; int modifiers; const char* id; bool matches; };
    const Case cases[] = {
        { Qt::Key_Equal, Qt::ControlModifier, "view.zoomIn", true },
        { Qt::Key_Equal, 0, "view.zoomIn", false },
        { Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, "view.zoomIn", false },
        { Qt::Key_Plus, Qt::ControlModifier, "view.zoomIn", false },
        { Qt::Key_Minus, Qt::ControlModifier, "view.zoomOut", true },
        { Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "edit.redoAlt", true },
        { Qt::Key_Z, Qt::ControlModifier, "edit.redoAlt", false },
        { Qt::Key_Delete, 0, "edit.delete", true },
        { Qt::Key_F2, 0, "view.pianoRoll", true },
        { Qt::Key_Space, 0, "transport.play", true },
        { Qt::Key_M, 0, "marker.add", true },
        { Qt::Key_Backspace, 0, "track.delete", false }, // no default binding
        { Qt::Key_Delete, 0, "audio.key.silence", true }, // a row's text still parses; routing skips it
        { Qt::Key_Left, 0, "audio.key.nudge", false },
        { Qt::Key_S, Qt::ControlModifier, "no.such", false },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shortcuts::keyMatches(c.key, c.modifiers, QLatin1String(c.id)), c.matches) << c.id;

    // A chord of two combinations never matches, neither of its keys.
    {
        auto settings = app::openSettings();
        // The comma makes this one sequence of two key presses. Neither press may trigger the
        // action alone, so both Ctrl+K and Ctrl+S are tried below.
        settings->setValue(QStringLiteral("shortcuts/file.open"), QStringLiteral("Ctrl+K, Ctrl+S"));
        settings->setValue(QStringLiteral("shortcuts/file.saveAs"), QStringLiteral("Ctrl+Nonsense"));
    }
    EXPECT_FALSE(Shortcuts::keyMatches(Qt::Key_K, Qt::ControlModifier, QStringLiteral("file.open")));
    EXPECT_FALSE(Shortcuts::keyMatches(Qt::Key_S, Qt::ControlModifier, QStringLiteral("file.open")));
    // Text that names no real key must not match the Key_unknown value that Qt uses for keys it
    // cannot identify; otherwise a broken setting would react to such key presses.
    EXPECT_FALSE(Shortcuts::keyMatches(Qt::Key_unknown, Qt::ControlModifier, QStringLiteral("file.saveAs")));
    auto settings = app::openSettings();
    settings->remove(QStringLiteral("shortcuts/file.open"));
    settings->remove(QStringLiteral("shortcuts/file.saveAs"));
}

TEST(ShortcutCatalogue, ExtensionRowsAreAppendedReplacedInPlaceAndRemovedByProvider)
{
    // The built-in count is the base for every size and index below: the first extension row lands
    // at index builtIn, the next at builtIn + 1.
    const auto builtIn = Shortcuts::builtInActions().size();
    EXPECT_EQ(catalogShortcuts().size(), builtIn);

    // Three refusals: an id already taken by a built-in row, an empty id, and an empty provider.
    // None of them may change the catalogue.
    EXPECT_FALSE(Shortcuts::addExtensionShortcut(extensionRow(QStringLiteral("edit.undo"), QStringLiteral("pkg.a"))));
    EXPECT_FALSE(Shortcuts::addExtensionShortcut(extensionRow(QString(), QStringLiteral("pkg.a"))));
    EXPECT_FALSE(Shortcuts::addExtensionShortcut(extensionRow(QStringLiteral("ext.one"), QString())));
    EXPECT_EQ(catalogShortcuts().size(), builtIn);

    ASSERT_TRUE(Shortcuts::addExtensionShortcut(extensionRow(QStringLiteral("ext.one"), QStringLiteral("pkg.a"))));
    ASSERT_TRUE(Shortcuts::addExtensionShortcut(extensionRow(QStringLiteral("ext.two"), QStringLiteral("pkg.b"))));
    // The same id from the same provider again: it succeeds but replaces the earlier row where it
    // stands. The size grows by two, not three, and ext.one stays ahead of ext.two with its new
    // label.
    ASSERT_TRUE(Shortcuts::addExtensionShortcut(
        extensionRow(QStringLiteral("ext.one"), QStringLiteral("pkg.a"), QStringLiteral("Second"))));
    const auto& rows = catalogShortcuts();
    ASSERT_EQ(rows.size(), builtIn + 2);
    EXPECT_EQ(rows[builtIn].id, QStringLiteral("ext.one"));
    EXPECT_EQ(rows[builtIn].label, QStringLiteral("Second"));
    EXPECT_EQ(rows[builtIn + 1].id, QStringLiteral("ext.two"));
    EXPECT_EQ(Shortcuts::bindingFor(QStringLiteral("ext.two")), QStringLiteral("Ctrl+Alt+J"));

    // Between changes every caller sees the same list.
    const auto* first = catalogShortcuts().data();
    // Removing for a provider that has no rows returns false and must leave the list's storage
    // alone, which the pointer comparison checks.
    EXPECT_FALSE(Shortcuts::removeExtensionShortcuts(QStringLiteral("pkg.none")));
    EXPECT_EQ(catalogShortcuts().data(), first);

    // Dropping pkg.a takes out ext.one only, so ext.two moves from index builtIn + 1 to builtIn
    // and becomes the last row.
    EXPECT_TRUE(Shortcuts::removeExtensionShortcuts(QStringLiteral("pkg.a")));
    ASSERT_EQ(catalogShortcuts().size(), builtIn + 1);
    EXPECT_EQ(catalogShortcuts().back().id, QStringLiteral("ext.two"));
    EXPECT_EQ(Shortcuts::findDefinition(QStringLiteral("ext.one")), nullptr);
    EXPECT_TRUE(Shortcuts::removeExtensionShortcuts(QStringLiteral("pkg.b")));
    EXPECT_EQ(catalogShortcuts().size(), builtIn);
}
