/*
 * Merges the fixed table of built-in shortcuts with the rows extensions add, and tests key presses
 * against the binding in force. A lookup by id first brings the merged list and its index up to
 * date; a KeyMatcher then takes the row's stored or default binding and compares it as one
 * combined key code. Changes to the extension rows mark the merged list stale, and the next use
 * rebuilds it. The tables and the parse cache are shared statics without a lock, so calls must not
 * overlap between threads.
 */
#include "app/core/Shortcuts.h"

#include "app/core/SettingsStore.h"

#include <QHash>
#include <QKeySequence>

namespace Shortcuts {

namespace {

// Holds plain character pointers so that the table can be constexpr; builtInActions turns the rows
// into ActionDefinition values once. An empty key means no default binding.
struct Row {
    const char* id;
    const char* label;
    int scope;
    const char* key;
    bool rebindable;
};

constexpr Row kRows[] = {
    { "edit.undo", "Undo", 0, "Ctrl+Z", true },
    { "edit.redo", "Redo", 0, "Ctrl+Y", true },
    { "edit.redoAlt", "Redo (alternate)", 0, "Ctrl+Shift+Z", true },
    { "edit.cut", "Cut", 0, "Ctrl+X", true },
    { "edit.copy", "Copy", 0, "Ctrl+C", true },
    { "edit.paste", "Paste", 0, "Ctrl+V", true },
    { "edit.duplicate", "Duplicate Selection", 0, "Ctrl+D", true },
    { "edit.delete", "Delete Selection", 0, "Del", true },
    { "track.group", "Group Tracks", 1, "Ctrl+G", true },
    { "track.delete", "Delete Track", 1, "", true },
    { "track.duplicate", "Duplicate Track", 1, "", true },
    { "marker.add", "Add Marker at Playhead", 1, "M", true },
    { "transport.play", "Play / Pause", 0, "Space", true },
    { "transport.recordKeep", "Stop Recording (keep take)", 0, "Return", true },
    { "transport.recordDiscard", "Stop Recording (discard take)", 0, "Backspace", true },
    { "palette.open", "Command Palette", 0, "Ctrl+P", true },
    { "plugins.find", "Find a Plug-in", 0, "Ctrl+F", true },
    { "extensions.get", "Get Extensions", 0, "Ctrl+Shift+X", true },
    { "transport.restart", "Restart Playback", 0, "Ctrl+Space", true },
    { "transport.record", "Record", 0, "Ctrl+R", true },
    { "transport.stop", "Stop", 0, "Shift+Space", true },
    { "transport.toggleLoop", "Toggle Loop", 0, "Ctrl+L", true },
    { "transport.metronome", "Toggle Metronome", 0, "Ctrl+M", true },
    { "view.zoomIn", "Zoom In", 1, "Ctrl+=", true },
    { "view.zoomOut", "Zoom Out", 1, "Ctrl+-", true },
    { "file.new", "New Project", 0, "Ctrl+N", true },
    { "file.open", "Open Project", 0, "Ctrl+O", true },
    { "file.save", "Save Project", 0, "Ctrl+S", true },
    { "file.saveAs", "Save Project As", 0, "Ctrl+Shift+S", true },
    { "file.revert", "Revert to Last Save", 0, "", true },
    { "file.export", "Export", 0, "Ctrl+Shift+E", true },
    { "file.importAudio", "Import Audio File", 0, "Ctrl+Shift+I", true },
    { "file.importMidi", "Import MIDI File", 0, "Ctrl+Shift+M", true },
    { "view.pianoRoll", "Toggle Piano Roll", 0, "F2", true },
    { "view.mixer", "Toggle Mixer", 0, "F3", true },
    { "view.stepSequencer", "Toggle Step Sequencer", 0, "F4", true },
    { "view.browser", "Toggle Browser", 0, "F5", true },
    { "view.padSampler", "Toggle Live Trigger", 0, "F6", true },
    { "view.plugins", "Toggle Plugin Panel", 0, "F7", true },
    { "view.extensionPanels", "Toggle Extension Panels", 0, "F8", true },
    { "view.changes", "Changes Since Last Save", 0, "", true },
    { "view.versions", "Project Versions", 0, "Ctrl+Shift+H", true },
    { "view.solidClips", "Toggle Solid Clips", 0, "", true },
    { "midi.typingKeyboard", "Play Notes From Computer Keyboard", 0, "Ctrl+Shift+K", true },
    { "track.add", "Add Track", 0, "Ctrl+T", true },
    { "track.addVca", "Add VCA", 0, "Ctrl+Shift+T", true },
    { "help.shortcuts", "Shortcuts Cheat Sheet", 0, "F1", true },
    { "roll.selectAll", "Select All Notes", 2, "Ctrl+A", true },
    { "roll.gest.dup", "Duplicate Notes (drag)", 2, "Alt+Drag", false },
    { "roll.gest.free", "Resize Ignoring Snap", 2, "Alt+Edge Drag", false },
    { "roll.gest.toggle", "Add / Remove From Selection", 2, "Ctrl+Click", false },
    { "roll.gest.lasso", "Marquee While Drawing", 2, "Ctrl+Drag", false },
    { "roll.gest.zoomH", "Zoom Horizontally", 2, "Ctrl+Wheel", false },
    { "roll.gest.zoomV", "Zoom Vertically", 2, "Ctrl+Shift+Wheel", false },
    { "tl.gest.trim", "Trim Clip Edge", 1, "Edge Drag", false },
    { "tl.gest.stretch", "Time-Stretch Clip", 1, "Alt+Edge Drag", false },
    { "vst.transport", "Transport Keys In Plugin Editor", 4, "Space", false },
    { "audio.gest.select", "Select Part of the Sound", 5, "Drag", false },
    { "audio.gest.pull", "Quieter / Louder", 5, "Drag Up or Down", false },
    { "audio.gest.copy", "Copy the Level Elsewhere", 5, "Alt+Drag", false },
    { "audio.gest.fade", "Fade Length", 5, "Corner Drag", false },
    { "audio.key.silence", "Silence the Selection", 5, "Del", false },
    { "audio.key.split", "Split the Clip There", 5, "Ctrl+E", false },
    { "audio.key.nudge", "Move the Selection", 5, "Left / Right", false },
    { "audio.key.edge", "Move the Selection's End", 5, "Shift+Left / Right", false },
    { "audio.key.start", "Move the Selection's Start", 5, "Alt+Left / Right", false },
    { "audio.key.clear", "Clear the Selection", 5, "Esc", false },
};
// A row added or dropped above must be matched by this number, or the build stops.
static_assert(std::size(kRows) == 67);

std::vector<ActionDefinition>& extensionRows()
{
    static std::vector<ActionDefinition> rows;
    return rows;
}

// Starts stale, so the first use fills it. The index stores positions in rows, so the two must be
// rebuilt together.
struct Catalogue {
    std::vector<ActionDefinition> rows;
    QHash<QString, int> index; // id to the first row of that id
    bool stale = true;
};

Catalogue& catalogue()
{
    static Catalogue c;
    return c;
}

bool isBuiltInId(const QString& id)
{
    for (const ActionDefinition& row : builtInActions())
        if (row.id == id)
            return true;
    return false;
}

// One parsed combination per binding text: -1 when the text is not exactly one.
int parsedCombination(const QString& binding)
{
    static QHash<QString, int> cache;
    auto it = cache.constFind(binding);
    if (it != cache.constEnd())
        return it.value();
    // Failures are cached as -1 too, so a text that cannot be used is parsed once. "Ctrl+K,
    // Ctrl+C" holds two combinations and therefore stays -1.
    int combination = -1;
    if (!binding.isEmpty()) {
        const QKeySequence sequence = QKeySequence::fromString(binding, QKeySequence::PortableText);
        if (sequence.count() == 1 && sequence[0].toCombined() != 0 && sequence[0].key() != Qt::Key_unknown)
            combination = sequence[0].toCombined();
    }
    // Keeps the cache bounded, since binding texts can come from settings and extensions. Dropping
    // it costs no more than parsing again.
    if (cache.size() > 4096)
        cache.clear();
    cache.insert(binding, combination);
    return combination;
}

} // namespace

const std::vector<ActionDefinition>& builtInActions()
{
    static const std::vector<ActionDefinition> table = [] {
        std::vector<ActionDefinition> rows;
        rows.reserve(std::size(kRows));
        for (const Row& r : kRows)
            rows.push_back({ QString::fromLatin1(r.id), QString::fromLatin1(r.label), Scope(r.scope),
                             QString::fromLatin1(r.key), r.rebindable, QString() });
        return rows;
    }();
    return table;
}

QString scopeName(int32_t scope)
{
    return Actions::scopeName(scope);
}

QString settingsKey(const QString& id)
{
    return QStringLiteral("shortcuts/") + id;
}

// The pointer leads into the merged list and must not be kept across a change of the extension
// rows, because the next rebuild replaces them.
const ActionDefinition* findDefinition(const QString& id)
{
    // Comes before the index is read, because this call refreshes a stale index as well as the
    // rows.
    auto& rows = catalogShortcuts();
    const auto it = catalogue().index.constFind(id);
    if (it == catalogue().index.constEnd())
        return nullptr;
    return &rows[size_t(it.value())];
}

QString bindingFor(const QString& id)
{
    const ActionDefinition* row = findDefinition(id);
    if (!row)
        return QString();
    // The temporary matcher opens a store for this one lookup. To test many rows, keep one
    // KeyMatcher, which reuses its store.
    return KeyMatcher().bindingOf(*row);
}

bool keyMatches(int key, int modifiers, const QString& id)
{
    const ActionDefinition* row = findDefinition(id);
    return row && KeyMatcher().matches(key, modifiers, *row);
}

KeyMatcher::KeyMatcher() = default;
KeyMatcher::~KeyMatcher() = default;

QString KeyMatcher::bindingOf(const ActionDefinition& row) const
{
    // A fixed row ignores the settings, so a value stored under its id has no effect.
    if (!row.rebindable)
        return row.defaultKey;
    // Opened at the first rebindable row and kept for the later ones. A stored empty text counts
    // as a value: it leaves the row without a key instead of bringing the default back.
    if (!m_settings)
        m_settings = app::openSettings();
    return m_settings->value(settingsKey(row.id), row.defaultKey).toString();
}

bool KeyMatcher::matches(int key, int modifiers, const ActionDefinition& row) const
{
    const int combination = parsedCombination(bindingOf(row));
    if (combination == -1)
        return false;
    // Qt packs the key into the low 25 bits and the modifiers into the top 7. Ctrl+Z is
    // 0x0400005a: key 0x5a, modifiers 0x04000000. The modifiers must be equal, so Ctrl+Shift+Z
    // does not match a Ctrl+Z binding. Unsigned values keep the top bit from acting as a sign.
    const unsigned c = unsigned(combination);
    return (c & 0x01ffffffu) == (unsigned(key) & 0x01ffffffu)
        && (c & 0xfe000000u) == (unsigned(modifiers) & 0xfe000000u);
}

bool addExtensionShortcut(const ActionDefinition& row)
{
    // A built-in id is refused because the index keeps the first row of an id, so the extension's
    // row would be listed but not found by id. A provider is required because removal goes by it.
    if (row.id.isEmpty() || row.provider.isEmpty() || isBuiltInId(row.id))
        return false;
    auto& rows = extensionRows();
    bool replaced = false;
    // A known id is overwritten where it stands, whichever provider added it, so the order of the
    // list stays the same.
    for (ActionDefinition& existing : rows) {
        if (existing.id == row.id) {
            existing = row;
            replaced = true;
            break;
        }
    }
    if (!replaced)
        rows.push_back(row);
    // Only marks the list, so a run of additions costs one rebuild at the next lookup.
    catalogue().stale = true;
    return true;
}

bool removeExtensionShortcuts(const QString& provider)
{
    auto& rows = extensionRows();
    const auto before = rows.size();
    // The sizes before and after tell whether a row went; an unknown provider returns false and
    // causes no rebuild.
    std::erase_if(rows, [&](const ActionDefinition& r) { return r.provider == provider; });
    if (rows.size() == before)
        return false;
    catalogue().stale = true;
    return true;
}

const std::vector<ActionDefinition>& extensionShortcuts()
{
    return extensionRows();
}

} // namespace Shortcuts

// Returns the merged rows, built-in ones first, then the extensions' in the order they were added.
// The reference stays good, but a rebuild replaces the contents, including changes a caller made
// to them.
std::vector<Shortcuts::ActionDefinition>& catalogShortcuts()
{
    auto& c = Shortcuts::catalogue();
    if (!c.stale)
        return c.rows;
    c.rows = Shortcuts::builtInActions();
    for (const auto& row : Shortcuts::extensionRows())
        c.rows.push_back(row);
    c.index.clear();
    // The first row of an id wins; without the test, insert would overwrite the position with that
    // of a later duplicate. Built-in rows take positions 0 to 66, so the first extension row is at
    // 67.
    for (int i = 0; i < int(c.rows.size()); ++i)
        if (!c.index.contains(c.rows[size_t(i)].id))
            c.index.insert(c.rows[size_t(i)].id, i);
    c.stale = false;
    return c.rows;
}
