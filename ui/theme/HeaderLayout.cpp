/*
 * Turns the stored key lists of the header zones into the lists the header can place, and moves
 * the raw lists to and from the settings as JSON. One static table supplies the control keys,
 * their labels and the factory row, so its order matters to several functions. Zone names and zone
 * members are two parallel lists joined by index. Loading and saving keep the lists as written;
 * shorthand, unknown keys and duplicates are dealt with in normaliseHeaderZones alone.
 */
#include "ui/theme/HeaderLayout.h"

#include "app/core/SettingsKeys.h"
#include "app/core/SettingsStore.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

using LayoutIO::State;

namespace {

const QString kBareButtons = QStringLiteral("bareButtons");
const QString kSeparator = QStringLiteral("separator");
const QString kTransport = QStringLiteral("transport");
const QString kPagePrefix = QStringLiteral("page.");

struct Cell
{
    const char* key;
    const char* label;
};

// Catalogue order; the last two may stand in a zone but are no control of their own.
constexpr Cell kCells[] = {
    { "transport.restart", "Return to Start" },
    { "transport.play", "Play / Pause" },
    { "transport.record", "Record" },
    { "transport.mode", "Arrange / Pattern switch" },
    { "view.timeline", "Arrangement button" },
    { "view.pianoRoll", "Piano Roll button" },
    { "view.stepSequencer", "Step Sequencer button" },
    { "view.mixer", "Mixer button" },
    { "view.pads", "Pad Sampler button" },
    { "view.plugins", "Plug-ins button" },
    { "view.browser", "Browser button" },
    { "view.customize", "Customize button" },
    { "view.history", "Project History button" },
    { "tools", "Editing tools row (a second line under its cell in the top bar)" },
    { "view.arrangementSwitch", "Arrangement button paired with the Clip Launcher button (a second Arrangement button)" },
    { "view.launcher", "Clip Launcher button" },
    { "masterKnobs", "Master knob column (currently empty)" },
    { "lcd", "Tempo and time display" },
    { "status", "Status badges (CPU, RAM, FPS, version)" },
    { "menus", "Menus (left out of the top bar they stay on the line above)" },
    { "patterns.new", "+ New Pattern" },
    { "samples.search", "Samples search box" },
    { "files.addFolder", "+ Add Folder" },
    { "mixer.viewState", "Mixer Dock / Fullscreen" },
    { "mixer.close", "Mixer Close" },
    { "separator", "Divider between buttons (repeatable)" },
    { "transport", "Shorthand for the factory transport bar, tools included" },
};
// Counts the rows of kCells before `separator` and `transport`. A new control goes above those two
// and raises this number. The first 14 rows are also the factory row, so a row inserted among them
// changes that too.
constexpr int kControlKeyCount = 25;

} // namespace

const QStringList& headerZoneKeys()
{
    static const QStringList keys { QStringLiteral("headerLeft"), QStringLiteral("headerCenter"),
                                    QStringLiteral("headerRight"), QStringLiteral("patternsHeader"),
                                    QStringLiteral("samplesHeader"), QStringLiteral("filesHeader"),
                                    QStringLiteral("mixerToolbar") };
    return keys;
}

// Must stay in the same order as headerZoneKeys(): loading and saving pair the two by index, and a
// swap here would put one zone's list under another zone's name.
const std::array<QStringList State::*, kHeaderZoneCount>& headerZoneMembers()
{
    static const std::array<QStringList State::*, kHeaderZoneCount> members {
        &State::headerLeft, &State::headerCenter, &State::headerRight, &State::patternsHeader,
        &State::samplesHeader, &State::filesHeader, &State::mixerToolbar,
    };
    return members;
}

const QStringList& headerControlKeys()
{
    static const QStringList keys = [] {
        QStringList k;
        for (int i = 0; i < kControlKeyCount; ++i)
            k.append(QString::fromLatin1(kCells[i].key));
        return k;
    }();
    return keys;
}

QString topBarCellCatalogue(const QString& key)
{
    static const QHash<QString, QString> labels = [] {
        QHash<QString, QString> h;
        for (const Cell& cell : kCells)
            h.insert(QString::fromLatin1(cell.key), QString::fromLatin1(cell.label));
        return h;
    }();
    return labels.value(key);
}

const QStringList& factoryHeaderRow()
{
    static const QStringList row = [] {
        QStringList r;
        for (int i = 0; i < 14; ++i) {
            r.append(QString::fromLatin1(kCells[i].key));
            // The divider follows index 3, `transport.mode`, so 14 table rows give 15 entries:
            // four transport keys, the separator, then ten more from `view.timeline` to `tools`.
            if (i == 3)
                r.append(kSeparator);
        }
        return r;
    }();
    return row;
}

QStringList clipLauncherPairKeys()
{
    return { QStringLiteral("view.arrangementSwitch"), QStringLiteral("view.launcher") };
}

HeaderZones normaliseHeaderZones(const State& state, const QStringList& clipLauncherPair)
{
    HeaderZones zones;
    // Shared by all the zones, so a key placed in headerLeft is dropped when headerRight names it
    // again.
    QSet<QString> placed;
    const auto& members = headerZoneMembers();
    for (int z = 0; z < kHeaderZoneCount; ++z) {
        QStringList expanded;
        for (const QString& key : state.*members[z]) {
            // Expansion comes before the duplicate check. A zone of `transport.play`, `transport`
            // therefore starts with play, and the factory row adds its other keys behind it.
            if (key == kTransport)
                expanded.append(factoryHeaderRow());
            else
                expanded.append(key);
        }
        for (const QString& key : expanded) {
            if (key == kSeparator) {
                zones[z].append(key);
                continue;
            }
            // A bare "page." has no name after the prefix and is no control key, so it is dropped.
            // Whether a named page exists is not checked here.
            const bool page = key.startsWith(kPagePrefix) && key.size() > kPagePrefix.size();
            if (!page && !headerControlKeys().contains(key))
                continue;
            if (placed.contains(key) || clipLauncherPair.contains(key))
                continue;
            placed.insert(key);
            zones[z].append(key);
        }
    }
    return zones;
}

bool loadHeaderLayout(State& state)
{
    const QString text = app::openSettings()->value(settingskey::workspaceToolbar).toString();
    if (text.isEmpty())
        return false;
    // Text that does not parse yields an empty object: the lists stay as they were and the result
    // is still true. True means that something was stored, not that a list was replaced.
    const QJsonObject o = QJsonDocument::fromJson(text.toUtf8()).object();
    auto take = [&o](const QString& key, QStringList& list) {
        const QJsonValue v = o.value(key);
        if (!v.isArray())
            return;
        // Cleared only once the value is known to be an array. A missing key keeps the caller's
        // list, while a stored empty array empties it; entries that are not strings are skipped.
        list.clear();
        for (const QJsonValue& e : v.toArray())
            if (e.isString())
                list.append(e.toString());
    };
    for (int z = 0; z < kHeaderZoneCount; ++z)
        take(headerZoneKeys()[z], state.*headerZoneMembers()[z]);
    take(kBareButtons, state.bareButtons);
    return true;
}

// Writes empty zones as empty arrays, so a zone the user emptied stays empty after
// loadHeaderLayout instead of falling back to the caller's list. `transport` is stored as the
// shorthand, not expanded.
void saveHeaderLayout(const State& state)
{
    QJsonObject o;
    for (int z = 0; z < kHeaderZoneCount; ++z)
        o.insert(headerZoneKeys()[z], QJsonArray::fromStringList(state.*headerZoneMembers()[z]));
    o.insert(kBareButtons, QJsonArray::fromStringList(state.bareButtons));
    app::openSettings()->setValue(settingskey::workspaceToolbar,
                                  QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
}
