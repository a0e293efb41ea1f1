#pragma once
// The rows of the piano roll's instrument picker: pattern instruments, live
// instances (grouped by plug-in), the pad sampler and the project's samples,
// built into a standard item model from plain inputs; which row to choose;
// which group members are hidden; the text the 500-ms watch compares.
// GUI thread only.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>

class QModelIndex;
class QStandardItemModel;

namespace instrpicker {

enum Role : int {
    KeyRole = 256,
    GroupTitleRole = 296,
    GroupKeyRole = 297,
    SectionRole = 298,
    CountRole = 299,
    FormatRole = 300,
    KindRole = 301,
    GroupOpenRole = 302,
};

enum Kind : int { Instrument = 0, Find = 1, Sample = 2, PadSampler = 3 };

constexpr std::int32_t kPadSamplerId = 800000;

struct LivePlugin
{
    std::int32_t id = 0;
    QString name;
    QString format;
    bool instrument = true;
};

struct Input
{
    QList<LivePlugin> plugins;          // engine order
    bool haveController = true;         // false: every plug-in counts as an instrument
    QHash<std::int32_t, QString> givenNames; // instance names the user set
    QStringList samples;                // the project's audio file paths
    std::int32_t lastAdded = 0;         // the window's last added plug-in
    bool hasWindow = true;
    // The shown pattern.
    bool hasClip = false;
    std::int32_t clipPluginId = 0;
    QString samplePath;
    QList<std::int32_t> notePluginIds;  // one per note
    bool hasEvents = false;
    bool singleInstrument = false;
};

struct Result
{
    QSet<std::uint32_t> liveIds;  // every loaded id plus the pad sampler
    QStringList listedGroups;
    int currentRow = -1;          // after the find entry was inserted
    bool callChoice = false;      // the choice handler runs for currentRow
    bool programmatic = false;    // it is a default, not the pattern's own
    QString placeholder = QStringLiteral("No instrument");
};

/** The clip's instrument when set, else the id most notes carry (smaller id on a tie), else 0. */
std::int32_t effectiveInstrument(std::int32_t clipPluginId, const QList<std::int32_t>& notePluginIds);

/** Clears the model and fills it; adds the pattern's group (and "__samples") to openGroups. */
Result build(QStandardItemModel* model, const Input& in, QSet<QString>& openGroups);

/** The rows a closed group hides; group headers learn whether they are open. */
QList<int> applyGroupExpansion(QStandardItemModel* model, const QSet<QString>& openGroups);

/** "id:name{i|e};" for every plug-in in order. */
QString pluginSignature(const QList<LivePlugin>& plugins);

/** The header's tooltip: title, " (format)" when ambiguous, " (count)". */
QString groupTooltip(const QString& title, const QString& format, bool ambiguous, int members);

bool isComboSeparator(const QModelIndex& index);

/** One line per row: key, texts and roles, for tests. */
QStringList dump(const QStandardItemModel* model);

} // namespace instrpicker
