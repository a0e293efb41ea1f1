/*
 * Converts a State to and from JSON through one table of keys and member pointers, so reading and
 * writing cover the same fields. Both directions walk that table and let a row's kind pick the one
 * member pointer that is set. readLayoutJson checks size, syntax and format before it decodes over
 * a default State; writeLayoutJson builds the matching document, and writeLayoutFile replaces the
 * target in one go. A new field of an existing kind needs a table row, and a header zone also an
 * entry in kZoneKeys.
 */
#include "ui/theme/LayoutIO.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

using LayoutIO::State;

// The table is built on the first call and shared from then on, so references to it stay valid.
const std::vector<LayoutKey>& layoutKeyTable()
{
    static const std::vector<LayoutKey> table = [] {
        std::vector<LayoutKey> t;
        // The slots after the kind follow LayoutKey's order: bool, int, string, int list, string
        // list. Each helper fills only the slot its kind names; the readers use that slot without
        // a null check, so kind and slot must agree.
        auto intList = [&t](const char* key, QList<int> State::*m) {
            t.push_back({ key, LayoutKeyKind::IntList, nullptr, nullptr, nullptr, m, nullptr });
        };
        auto stringList = [&t](const char* key, QStringList State::*m) {
            t.push_back({ key, LayoutKeyKind::StringList, nullptr, nullptr, nullptr, nullptr, m });
        };
        auto boolean = [&t](const char* key, bool State::*m) {
            t.push_back({ key, LayoutKeyKind::Bool, m, nullptr, nullptr, nullptr, nullptr });
        };
        auto integer = [&t](const char* key, int State::*m) {
            t.push_back({ key, LayoutKeyKind::Int, nullptr, m, nullptr, nullptr, nullptr });
        };
        auto string = [&t](const char* key, QString State::*m) {
            t.push_back({ key, LayoutKeyKind::String, nullptr, nullptr, m, nullptr, nullptr });
        };
        intList("mainSplitterSizes", &State::mainSplitterSizes);
        intList("centerSplitterSizes", &State::centerSplitterSizes);
        intList("outerSplitterSizes", &State::outerSplitterSizes);
        stringList("mainSplitterOrder", &State::mainSplitterOrder);
        stringList("headerLeft", &State::headerLeft);
        stringList("headerCenter", &State::headerCenter);
        stringList("headerRight", &State::headerRight);
        stringList("patternsHeader", &State::patternsHeader);
        stringList("samplesHeader", &State::samplesHeader);
        stringList("filesHeader", &State::filesHeader);
        stringList("mixerToolbar", &State::mixerToolbar);
        stringList("bareButtons", &State::bareButtons);
        boolean("browserVisible", &State::browserVisible);
        boolean("pianoRollDockOpen", &State::pianoRollDockOpen);
        integer("pianoRollDockHeight", &State::pianoRollDockHeight);
        boolean("mixerOpen", &State::mixerOpen);
        string("mixerPlacement", &State::mixerPlacement);
        boolean("stepSequencerOpen", &State::stepSequencerOpen);
        boolean("stepSequencerFloating", &State::stepSequencerFloating);
        string("workspacePage", &State::workspacePage);
        integer("leftSidebarTab", &State::leftSidebarTab);
        integer("rightSidebarTab", &State::rightSidebarTab);
        stringList("browserPath", &State::browserPath);
        return t;
    }();
    return table;
}

namespace {

// Keys whose presence marks a layout as carrying a header arrangement. They must match the
// spelling in the table, which does the actual reading.
const char* const kZoneKeys[] = { "headerLeft", "headerCenter", "headerRight", "patternsHeader",
                                  "samplesHeader", "filesHeader", "mixerToolbar", "bareButtons" };

} // namespace

State layoutStateFromJson(const QJsonObject& layout, const State& base)
{
    State state = base;
    // Presence alone counts, whatever the value: "headerLeft": null raises the flag while the zone
    // keeps its base content. The flag is never lowered, so one already set in `base` survives.
    for (const char* key : kZoneKeys)
        if (layout.contains(QLatin1String(key)))
            state.hasHeaderLayout = true;
    // The loop follows the table, not the file, so unknown keys in a layout are ignored.
    for (const LayoutKey& row : layoutKeyTable()) {
        const QJsonValue v = layout.value(QLatin1String(row.key));
        if (v.isUndefined() || v.isNull())
            continue;
        switch (row.kind) {
        case LayoutKeyKind::Bool:
            if (v.isBool())
                state.*row.boolMember = v.toBool();
            break;
        case LayoutKeyKind::Int:
            // JSON numbers are doubles, and toInt(0) gives 0 for one that is not a whole int: 360
            // stays 360, 360.5 becomes 0.
            if (v.isDouble())
                state.*row.intMember = v.toInt(0);
            break;
        case LayoutKeyKind::String:
            if (v.isString())
                state.*row.stringMember = v.toString();
            break;
        case LayoutKeyKind::IntList:
            if (v.isArray()) {
                QList<int> list;
                for (const QJsonValue& e : v.toArray())
                    if (e.isDouble())
                        list.append(e.toInt(0));
                // Entries that are not numbers were skipped: [280, "a", 180] gives 280, 180. If
                // nothing is left, the base sizes stay.
                if (!list.isEmpty())
                    state.*row.intListMember = list;
            }
            break;
        case LayoutKeyKind::StringList:
            // Entries of other types are dropped first, so [1, 2] counts as empty too: it clears
            // headerLeft but leaves mainSplitterOrder alone.
            if (v.isArray()) {
                QStringList list;
                for (const QJsonValue& e : v.toArray())
                    if (e.isString())
                        list.append(e.toString());
                // An empty array empties a zone or a list, but never the pane order.
                if (!list.isEmpty() || row.stringListMember != &State::mainSplitterOrder)
                    state.*row.stringListMember = list;
            }
            break;
        }
    }
    return state;
}

// hasHeaderLayout has no table row and is not written. Since all zone keys are, a State written
// and read back has the flag set, and may then differ from the original under operator==.
QJsonObject layoutStateToJson(const State& state)
{
    QJsonObject o;
    for (const LayoutKey& row : layoutKeyTable()) {
        const QLatin1String key(row.key);
        switch (row.kind) {
        case LayoutKeyKind::Bool: o.insert(key, state.*row.boolMember); break;
        case LayoutKeyKind::Int: o.insert(key, state.*row.intMember); break;
        case LayoutKeyKind::String: o.insert(key, state.*row.stringMember); break;
        case LayoutKeyKind::IntList: {
            QJsonArray a;
            for (int n : state.*row.intListMember)
                a.append(n);
            o.insert(key, a);
            break;
        }
        case LayoutKeyKind::StringList:
            o.insert(key, QJsonArray::fromStringList(state.*row.stringListMember));
            break;
        }
    }
    return o;
}

bool readLayoutJson(const QString& path, QString& name, State& state)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Layout files come from foreign packages too: a huge one is refused, not read whole.
    const QByteArray bytes = file.read(kLayoutFileMaxBytes + 1);
    file.close();
    // The read asked for one byte past the limit, which tells a full file from an oversized one:
    // 1048576 bytes pass, 1048577 do not.
    if (bytes.size() > kLayoutFileMaxBytes)
        return false;
    // Broken JSON yields a null document, so this one test refuses both syntax errors and a root
    // that is an array.
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return false;
    const QJsonObject root = doc.object();
    // A "format" that is not a string reads as empty and is treated like an absent one.
    const QString format = root.value(QLatin1String("format")).toString();
    if (!format.isEmpty() && format != QLatin1String("morvellan-layout"))
        return false;
    const QJsonValue nameValue = root.value(QLatin1String("name"));
    // toObject() gives an empty object for a missing or wrongly typed value, so those cases and an
    // empty "layout" all fall back to the root.
    QJsonObject layout = root.value(QLatin1String("layout")).toObject();
    if (layout.isEmpty())
        layout = root;
    // Decoding starts from the defaults, not from what the caller passed in, so keys the file
    // lacks do not keep earlier values. No failure return follows, which keeps the outputs
    // untouched on error.
    state = layoutStateFromJson(layout, State {});
    // Without a string name the file name serves, minus its last suffix: "wide.v2.json" gives
    // "wide.v2".
    name = nameValue.isString() ? nameValue.toString() : QFileInfo(path).completeBaseName();
    return true;
}

QByteArray writeLayoutJson(const QString& name, const State& state)
{
    QJsonObject root;
    root.insert(QLatin1String("format"), QStringLiteral("morvellan-layout"));
    root.insert(QLatin1String("version"), 1);
    root.insert(QLatin1String("name"), name);
    root.insert(QLatin1String("layout"), layoutStateToJson(state));
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool writeLayoutFile(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    // commit() does not see a failure of its own final flush, so flush first.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        // Discards the temporary file, so the existing target is not replaced by a partial one.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
