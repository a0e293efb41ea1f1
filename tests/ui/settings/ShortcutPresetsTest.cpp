// Shortcut preset files and keymaps: the file's bytes, the name given on
// export, files refused and their messages, counts of imported bindings.
#include "SettingsFixtures.h"

#include "app/core/Shortcuts.h"
#include "ui/settings/ShortcutPresets.h"
#include "ui/settings/ShortcutsPage.h"

#include <QFile>
#include <QTemporaryDir>

using namespace settingstest;

namespace {

// Adds a temporary folder to the settings fixture. Each test has its own, and QTemporaryDir
// removes it with its files when the fixture is destroyed.
class ShortcutPresets : public SettingsTest
{
protected:
    QString file(const QString& name) const { return folder.path() + QLatin1Char('/') + name; }

    // A failed ASSERT leaves only this function and not the calling test. The file is closed when
    // f goes out of scope, so the bytes are on disk on return.
    void write(const QString& name, const QByteArray& bytes) const
    {
        QFile f(file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Gives an invalid QVariant when the key is missing, which the tests tell apart from a stored
    // empty text, a shortcut that was removed.
    static QVariant key(const char* id) { return stored(QStringLiteral("shortcuts/") + QLatin1String(id)); }

    QTemporaryDir folder;
};

TEST_F(ShortcutPresets, theWrittenFileMatchesTheGoldenFile)
{
    // One shortcut is changed and one is emptied, so the golden file covers both kinds of entry.
    setShortcutBinding(QStringLiteral("edit.duplicate"), QStringLiteral("Ctrl+B"));
    setShortcutBinding(QStringLiteral("transport.record"), QString());
    QString error;
    ASSERT_TRUE(writeShortcutPreset(file(QStringLiteral("out.json")), &error));
    QFile written(file(QStringLiteral("out.json")));
    QFile golden(QStringLiteral(MORVELLAN_TEST_DATA "/shortcuts-golden.json"));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Both files are opened without the Text flag, so line endings and the end of the file have to
    // match as well.
    EXPECT_EQ(written.readAll(), golden.readAll());

    // The writer does not create missing folders; it returns false and fills in the reason.
    EXPECT_FALSE(writeShortcutPreset(folder.path() + QStringLiteral("/no/such/folder/x.json"), &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(ShortcutPresets, exportAddsJsonUnlessTheNameEndsInItInAnyCase)
{
    // Only the end of the name counts. "Mine.JSON" is kept as typed, while "Mine.json.txt" ends in
    // something else and becomes "Mine.json.txt.json".
    const struct
    {
        const char* typed;
        const char* written;
    } cases[] = {{"Mine", "Mine.json"}, {"Mine.JSON", "Mine.JSON"}, {"Mine.Json", "Mine.Json"}, {"Mine.json.txt", "Mine.json.txt.json"}};
    for (const auto& c : cases) {
        prompts.saveAnswer = file(QString::fromLatin1(c.typed));
        prompts.told.clear();
        exportShortcutPreset(nullptr);
        EXPECT_TRUE(QFile::exists(file(QString::fromLatin1(c.written)))) << c.typed;
        ASSERT_EQ(prompts.told.size(), 1);
        EXPECT_EQ(prompts.told[0], QStringLiteral("Export Preset|Shortcuts exported to:\n") + file(QString::fromLatin1(c.written)));
    }
    EXPECT_TRUE(prompts.proposedSave.endsWith(QStringLiteral("/Morvellan Shortcuts.json")));
    // An empty path from the save prompt stands for Cancel.
    prompts.saveAnswer.clear();
    prompts.told.clear();
    exportShortcutPreset(nullptr);
    EXPECT_TRUE(prompts.told.isEmpty()) << "a cancelled export says nothing";
}

TEST_F(ShortcutPresets, importRefusesOtherFilesAndCountsWhatItApplies)
{
    ShortcutsPage page;
    int changes = 0;
    page.onChanged = [&] { ++changes; };
    struct Case
    {
        const char* what;
        QByteArray bytes;
        const char* message;
        bool applied;
    };
    // A null message means that only the fixed beginning is compared, as the rest depends on the
    // parse error. The format name is matched with its letter case. A file without bindings is
    // still accepted and applies 0. Of undo, an unknown id and a gesture only undo counts, giving
    // "1 shortcut" in the singular; a value that is not text does count, so redo and cut make 2.
    const Case cases[] = {
        {"format in other letter case", R"({"format": "Morvellan.Shortcuts", "bindings": {"edit.undo": "F2"}})",
         "Import Preset|Could not read the preset:\nNot a Morvellan shortcut preset.", false},
        {"not JSON", "{nope", nullptr, false},
        {"an array", "[1, 2]", nullptr, false},
        {"no bindings", R"({"format": "morvellan.shortcuts", "version": 1})",
         "Import Preset|Applied 0 shortcuts from the preset.", true},
        {"one binding, one unknown, one gesture",
         R"({"format": "morvellan.shortcuts", "bindings": {"edit.undo": "F2", "no.such": "F3", "roll.gest.dup": "F4"}})",
         "Import Preset|Applied 1 shortcut from the preset.", true},
        {"a value that is not text", R"({"format": "morvellan.shortcuts", "bindings": {"edit.redo": 5, "edit.cut": "F6"}})",
         "Import Preset|Applied 2 shortcuts from the preset.", true},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so bindings from an earlier file cannot pass for those of the
        // current one.
        app::openSettings()->clear();
        write(QStringLiteral("in.json"), c.bytes);
        prompts.openAnswer = file(QStringLiteral("in.json"));
        prompts.told.clear();
        const int before = changes;
        page.importPreset();
        ASSERT_EQ(prompts.told.size(), 1) << c.what;
        if (c.message)
            EXPECT_EQ(prompts.told[0], QString::fromLatin1(c.message)) << c.what;
        else
            EXPECT_TRUE(prompts.told[0].startsWith(QStringLiteral("Import Preset|Could not read the preset:\n"))) << c.what;
        // onChanged runs once per accepted file, however many bindings it applied, and not at all
        // for a refused one.
        EXPECT_EQ(changes, before + (c.applied ? 1 : 0)) << c.what;
    }
    // The number 5 was stored as an empty text: the key exists, but holds no shortcut.
    EXPECT_EQ(key("edit.redo"), QVariant(QString()));
    EXPECT_EQ(key("edit.cut"), QVariant(QStringLiteral("F6")));
    EXPECT_FALSE(key("roll.gest.dup").isValid());
}

TEST_F(ShortcutPresets, aFileExportedHereImportsBackUnchanged)
{
    setShortcutBinding(QStringLiteral("edit.undo"), QStringLiteral("F2"));
    ASSERT_TRUE(writeShortcutPreset(file(QStringLiteral("round.json")), nullptr));
    // The file lists every rebindable command and not just the changed ones, so the import count
    // must equal this number.
    int rebindable = 0;
    for (const auto& row : catalogShortcuts())
        rebindable += row.rebindable ? 1 : 0;
    // Both are changed after the export, so the import has to undo one value that the file holds
    // as F2 and one it holds as the default.
    setShortcutBinding(QStringLiteral("edit.undo"), QStringLiteral("F3"));
    setShortcutBinding(QStringLiteral("edit.copy"), QStringLiteral("F4"));
    int count = 0;
    ASSERT_TRUE(readShortcutPreset(file(QStringLiteral("round.json")), nullptr, &count));
    EXPECT_EQ(count, rebindable);
    EXPECT_EQ(key("edit.undo"), QVariant(QStringLiteral("F2")));
    EXPECT_FALSE(key("edit.copy").isValid()) << "its default came back, so the key went";
}

TEST_F(ShortcutPresets, theBuiltInKeymaps)
{
    const QList<KeymapPreset> keymaps = builtInKeymaps();
    ASSERT_EQ(keymaps.size(), 3);
    EXPECT_TRUE(keymaps[0].bindings.isEmpty());
    EXPECT_EQ(keymaps[1].bindings.size(), 10);
    ASSERT_EQ(keymaps[2].name, QStringLiteral("Ableton Live style"));
    // The order of the bindings within a keymap is checked too, since the first one is read by
    // position.
    EXPECT_EQ(keymaps[2].bindings[0].actionId, QStringLiteral("transport.record"));
    EXPECT_EQ(keymaps[2].bindings[0].keyText, QStringLiteral("F9"));
    // Every keymap names commands the catalogue has.
    for (const KeymapPreset& keymap : keymaps)
        for (const KeymapBinding& binding : keymap.bindings)
            EXPECT_NE(Shortcuts::findDefinition(binding.actionId), nullptr) << binding.actionId.toStdString();
}

} // namespace
