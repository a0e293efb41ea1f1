/*
 * Holds the built-in keymaps as tables of action ids and keys, and carries sets of bindings to and
 * from a JSON file. Writing collects the key in force for each rebindable catalogue row; reading
 * checks the file's format first and then passes each known entry to setShortcutBinding. The
 * export function and ShortcutsPage::importPreset put the file choosers and result boxes of
 * settingsprompts around these two. An import refreshes the table and calls onChanged after the
 * bindings are stored.
 */
#include "ui/settings/ShortcutPresets.h"

#include "app/core/Shortcuts.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/settings/ShortcutsPage.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

namespace {

// Written into each preset and compared on reading, so a changed value would make existing preset
// files be refused.
const QString kFormat = QStringLiteral("morvellan.shortcuts");

QString documentsFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString presetFilter()
{
    return SettingsDialog::tr("Shortcut preset (*.json)");
}

} // namespace

QList<KeymapPreset> builtInKeymaps()
{
    auto binding = [](const char* id, const char* key) {
        return KeymapBinding{QString::fromLatin1(id), QString::fromLatin1(key)};
    };
    // The order matters to ShortcutsPage, whose combo box lists these entries by position. An
    // empty binding list is a valid keymap: applying it comes down to the reset that applyKeymap
    // does first.
    return {
        {QStringLiteral("Morvellan (default)"), QStringLiteral("The factory bindings."), {}},
        {QStringLiteral("FL Studio style"),
         QStringLiteral("Function-key panels, R to record, Ctrl+R to export."),
         {binding("transport.record", "R"), binding("file.export", "Ctrl+R"), binding("edit.duplicate", "Ctrl+B"),
          binding("view.stepSequencer", "F6"), binding("view.pianoRoll", "F7"), binding("view.plugins", "F8"),
          binding("view.mixer", "F9"), binding("view.zoomIn", "PgUp"), binding("view.zoomOut", "PgDown"),
          binding("marker.add", "Alt+T")}},
        {QStringLiteral("Ableton Live style"),
         QStringLiteral("F9 to record, O for the metronome, Ctrl+Alt panels."),
         {binding("transport.record", "F9"), binding("transport.metronome", "O"),
          binding("file.export", "Ctrl+Shift+R"), binding("view.mixer", "Ctrl+Alt+M"),
          binding("view.browser", "Ctrl+Alt+B")}},
    };
}

bool writeShortcutPreset(const QString& path, QString* error)
{
    QJsonObject bindings;
    Shortcuts::KeyMatcher store;
    // Commands still on their factory key are written too, so the file does not depend on the
    // reader's current bindings for them.
    for (const Shortcuts::ActionDefinition& row : catalogShortcuts())
        if (row.rebindable)
            bindings.insert(row.id, store.bindingOf(row));
    QJsonObject root;
    root.insert(QStringLiteral("format"), kFormat);
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("bindings"), bindings);

    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    file.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
    file.close();
    return true;
}

bool readShortcutPreset(const QString& path, QString* error, int* count)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    QJsonParseError parse;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parse);
    // A null document means the text did not parse. Valid JSON whose top level is an array passes
    // this test and is caught by the next one.
    if (document.isNull()) {
        if (error)
            *error = parse.errorString();
        return false;
    }
    if (!document.isObject()) {
        if (error)
            *error = SettingsDialog::tr("The file does not hold a shortcut preset.");
        return false;
    }
    const QJsonObject root = document.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat) {
        if (error)
            *error = SettingsDialog::tr("Not a Morvellan shortcut preset.");
        return false;
    }
    // A missing or wrongly typed "bindings" value gives an empty object, so the loop does nothing
    // and the call succeeds with a count of 0.
    const QJsonObject bindings = root.value(QStringLiteral("bindings")).toObject();
    int applied = 0;
    for (auto it = bindings.constBegin(); it != bindings.constEnd(); ++it) {
        const Shortcuts::ActionDefinition* row = Shortcuts::findDefinition(it.key());
        // setShortcutBinding makes the same test but returns nothing; testing here as well keeps
        // skipped entries out of the count.
        if (!row || !row->rebindable)
            continue;
        setShortcutBinding(it.key(), it.value().isString() ? it.value().toString() : QString());
        ++applied;
    }
    if (count)
        *count = applied;
    return true;
}

void exportShortcutPreset(QWidget* parent)
{
    auto& ask = settingsprompts::current();
    QString path = ask.saveFile(parent, SettingsDialog::tr("Export Shortcut Preset"),
                                documentsFolder() + QStringLiteral("/Morvellan Shortcuts.json"), presetFilter());
    if (path.isEmpty())
        return;
    // The test ignores case: "Keys.JSON" stays as it is, while "Keys" becomes "Keys.json".
    if (!path.endsWith(QStringLiteral(".json"), Qt::CaseInsensitive))
        path += QStringLiteral(".json");
    QString error;
    if (writeShortcutPreset(path, &error))
        ask.tell(parent, settingsprompts::Tone::Information, SettingsDialog::tr("Export Preset"),
                 SettingsDialog::tr("Shortcuts exported to:\n%1").arg(path));
    else
        ask.tell(parent, settingsprompts::Tone::Warning, SettingsDialog::tr("Export Preset"),
                 SettingsDialog::tr("Could not write the preset:\n%1").arg(error));
}

void ShortcutsPage::importPreset()
{
    auto& ask = settingsprompts::current();
    const QString path =
        ask.openFile(this, SettingsDialog::tr("Import Shortcut Preset"), documentsFolder(), presetFilter());
    if (path.isEmpty())
        return;
    QString error;
    int count = 0;
    if (!readShortcutPreset(path, &error, &count)) {
        ask.tell(this, settingsprompts::Tone::Warning, SettingsDialog::tr("Import Preset"),
                 SettingsDialog::tr("Could not read the preset:\n%1").arg(error));
        return;
    }
    // The store already holds the new keys here, so the rebuilt table and whoever listens to
    // onChanged both read the imported bindings.
    rebuildTable();
    if (onChanged)
        onChanged();
    ask.tell(this, settingsprompts::Tone::Information, SettingsDialog::tr("Import Preset"),
             SettingsDialog::tr("Applied %1 shortcut%2 from the preset.")
                 .arg(count)
                 .arg(count == 1 ? QString() : QStringLiteral("s")));
}
