#pragma once

// The main window's arrangement as a plain value, and layout.json (format
// "morvellan-layout", version 1) that carries it: splitter sizes and pane
// order, the seven header zones and the bare-button list, drawers, mixer
// placement, centre page, sidebar tabs and browser path. The window captures
// and applies a State; this file only reads and writes it.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <vector>

namespace LayoutIO {

struct State
{
    QList<int> mainSplitterSizes { 280, 180, 980, 320 };
    QList<int> centerSplitterSizes { 760, 0 };
    QList<int> outerSplitterSizes { 760, 0 };
    QStringList mainSplitterOrder { QStringLiteral("assets"), QStringLiteral("trackHeaders"),
                                    QStringLiteral("timeline"), QStringLiteral("browser") };
    QStringList headerLeft { QStringLiteral("masterKnobs"), QStringLiteral("lcd") };
    QStringList headerCenter { QStringLiteral("transport") };
    QStringList headerRight { QStringLiteral("status") };
    bool hasHeaderLayout = false; // applying also sets the header; never written to a file
    QStringList patternsHeader { QStringLiteral("patterns.new") };
    QStringList samplesHeader { QStringLiteral("samples.search") };
    QStringList filesHeader { QStringLiteral("files.addFolder") };
    QStringList mixerToolbar { QStringLiteral("mixer.viewState"), QStringLiteral("mixer.close") };
    QStringList bareButtons;           // controls drawn flat, without their tray
    bool browserVisible = true;
    bool pianoRollDockOpen = false;
    int pianoRollDockHeight = 360;
    bool mixerOpen = false;
    QString mixerPlacement = QStringLiteral("docked"); // or "fullscreen"
    bool stepSequencerOpen = false;
    bool stepSequencerFloating = false;
    QString workspacePage = QStringLiteral("timeline"); // "timeline", "pianoRoll" or "mixer"
    int leftSidebarTab = 0;
    int rightSidebarTab = 0;
    QStringList browserPath;           // card titles of the browser's levels from the top

    bool operator==(const State&) const = default;
};

/** A layout with its name and a one-line description. */
struct NamedLayout
{
    QString name;
    QString description;
    State state;
};

} // namespace LayoutIO

enum class LayoutKeyKind { Bool, Int, String, IntList, StringList };

/** One row of the layout key table: a JSON key and the State member of the same name. */
struct LayoutKey
{
    const char* key;
    LayoutKeyKind kind;
    bool LayoutIO::State::*boolMember = nullptr;
    int LayoutIO::State::*intMember = nullptr;
    QString LayoutIO::State::*stringMember = nullptr;
    QList<int> LayoutIO::State::*intListMember = nullptr;
    QStringList LayoutIO::State::*stringListMember = nullptr;
};

/** The 23 layout keys in file order, built once. */
const std::vector<LayoutKey>& layoutKeyTable();

/** `base` with the keys of `layout` read over it; values of the wrong kind
    keep the base. Naming any header zone or "bareButtons" sets hasHeaderLayout. */
LayoutIO::State layoutStateFromJson(const QJsonObject& layout, const LayoutIO::State& base);

/** One entry per layout key. */
QJsonObject layoutStateToJson(const LayoutIO::State& state);

/** layout.json files larger than this are unreadable. */
inline constexpr qint64 kLayoutFileMaxBytes = 1 << 20;

/** Reads a layout file; only on success are `name` and `state` set. A foreign
    non-empty "format" is refused; a missing "layout" object reads the root. */
bool readLayoutJson(const QString& path, QString& name, LayoutIO::State& state);

/** The whole file, indented. */
QByteArray writeLayoutJson(const QString& name, const LayoutIO::State& state);

/** Writes `bytes` to `path` through a temporary file; on any failure the old
    file stays and false is returned. */
bool writeLayoutFile(const QString& path, const QByteArray& bytes);
