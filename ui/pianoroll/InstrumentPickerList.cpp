/*
 * Builds the instrument picker's rows in a flat item model and works out which one is current.
 * build appends plug-ins, the Pad Sampler and samples, then inserts the pattern's own instruments
 * above them, and last the find entry on top. Groups are not nested: a head and its members are
 * linked by a shared group key, and build may add keys to openGroups. Run applyGroupExpansion
 * after build, with the same set, to mark the heads and learn which rows to hide.
 */
#include "ui/pianoroll/InstrumentPickerList.h"

#include "ui/browser/ActivePluginGroups.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QStandardItemModel>

#include <algorithm>

namespace instrpicker {

namespace {

// The prefix tells plug-in ids from the sample paths, "group:" heads and find entry that share
// KeyRole. build finds rows by comparing these strings.
QString pluginKey(std::int32_t id)
{
    return QStringLiteral("plugin:%1").arg(id);
}

QStandardItem* entry(const QString& text, const QString& key, int kind)
{
    auto* item = new QStandardItem(text);
    item->setData(key, KeyRole);
    item->setData(kind, KindRole);
    return item;
}

// The title goes in SectionRole and the text stays blank. The empty key makes the search for a
// default row pass over the header, and having no flags makes it unselectable.
QStandardItem* sectionHeader(const QString& title)
{
    auto* item = new QStandardItem(QString());
    item->setData(QString(), KeyRole);
    item->setData(title, SectionRole);
    item->setFlags(Qt::NoItemFlags);
    return item;
}

QStandardItem* separator()
{
    auto* item = new QStandardItem(QString());
    // This is the marker QComboBox itself uses to recognise a separator; isComboSeparator tests
    // for the same text.
    item->setData(QStringLiteral("separator"), Qt::AccessibleDescriptionRole);
    item->setData(QString(), KeyRole);
    item->setFlags(Qt::NoItemFlags);
    return item;
}

QString countText(int n)
{
    return n == 1 ? QStringLiteral("1 note") : QStringLiteral("%1 notes").arg(n);
}

} // namespace

// The clip's own plug-in wins outright. Otherwise the notes vote and ids below 1 are ignored, so
// {0, 0, 4} gives 4; with no usable id the result is 0.
std::int32_t effectiveInstrument(std::int32_t clipPluginId, const QList<std::int32_t>& notePluginIds)
{
    if (clipPluginId >= 1)
        return clipPluginId;
    QMap<std::int32_t, int> counts;
    for (std::int32_t id : notePluginIds)
        if (id >= 1)
            ++counts[id];
    std::int32_t best = 0;
    int bestCount = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > bestCount) { // ascending ids: a tie keeps the smaller
            best = it.key();
            bestCount = it.value();
        }
    return best;
}

// The format is shown just for ambiguous titles: three members give "Synth (CLAP) (3)" if
// ambiguous, else "Synth (3)".
QString groupTooltip(const QString& title, const QString& format, bool ambiguous, int members)
{
    QString text = title;
    if (ambiguous && !format.isEmpty())
        text += QStringLiteral(" (%1)").arg(format);
    return text + QStringLiteral(" (%1)").arg(members);
}

// Gives text such as "3:Synthi;" for an instrument, so comparing two signatures reveals a changed
// id, name, order or instrument flag.
QString pluginSignature(const QList<LivePlugin>& plugins)
{
    QString text;
    for (const LivePlugin& p : plugins)
        text += QString::number(p.id) + QLatin1Char(':') + p.name + QLatin1Char(p.instrument ? 'i' : 'e')
              + QLatin1Char(';');
    return text;
}

bool isComboSeparator(const QModelIndex& index)
{
    return index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

// Replaces all rows of the model. Keys are added to openGroups but not removed, so groups that
// were already open stay open across a rebuild.
Result build(QStandardItemModel* model, const Input& in, QSet<QString>& openGroups)
{
    Result out;
    model->removeRows(0, model->rowCount());
    const std::int32_t effective = in.hasClip ? effectiveInstrument(in.clipPluginId, in.notePluginIds) : 0;
    const QString samplePath = in.hasClip ? in.samplePath : QString();

    QStringList samples = in.samples;
    // Sorts by file name without regard to case or folder; the stable sort keeps equal names in
    // their incoming order.
    std::stable_sort(samples.begin(), samples.end(), [](const QString& a, const QString& b) {
        return QFileInfo(a).fileName().compare(QFileInfo(b).fileName(), Qt::CaseInsensitive) < 0;
    });

    QList<ActivePluginEntry> kept;
    QHash<std::int32_t, QString> formats;
    for (const LivePlugin& p : in.plugins) {
        // Recorded before the filter below, so effects left out of the list still count as live.
        out.liveIds.insert(std::uint32_t(p.id));
        // With a controller, plain effects are dropped, except one that is the pattern's effective
        // instrument: it must stay listed to be found as the current row.
        if (!in.haveController || p.instrument || p.id == effective) {
            kept.append({ p.id, p.name, p.format });
            // Besides the format, this hash records which plug-ins are listed; the pattern section
            // looks ids up in it to tell loaded from not loaded.
            formats.insert(p.id, p.format);
        }
    }
    out.liveIds.insert(std::uint32_t(kPadSamplerId));

    const QList<ActivePluginGroup> groups = buildActivePluginGroups(kept);
    const QHash<std::int32_t, QString> names = instanceDisplayNames(groups, kept, in.givenNames);
    const auto nameOf = [&names](std::int32_t id) {
        const QString n = names.value(id);
        return n.isEmpty() ? QStringLiteral("Plugin %1").arg(id) : n;
    };
    // Makes a new item on each call, because a QStandardItem can sit in just one place and a
    // plug-in may appear both in the pattern section and in the full list.
    const auto instrumentRow = [&](std::int32_t id) {
        QStandardItem* item = entry(nameOf(id), pluginKey(id), Instrument);
        if (!formats.value(id).isEmpty())
            item->setData(formats.value(id), FormatRole);
        return item;
    };

    for (const ActivePluginGroup& g : groups) {
        // A group gets a head from two members up; a single instance becomes a plain row without a
        // group key and so is not hidden.
        if (g.instanceIds.size() >= 2) {
            // Opens the group that holds the effective instrument, as its row would otherwise be
            // among those applyGroupExpansion hides.
            if (g.instanceIds.contains(effective))
                openGroups.insert(g.key);
            auto* head = new QStandardItem(QString());
            head->setData(QStringLiteral("group:") + g.key, KeyRole);
            head->setData(g.name, GroupTitleRole);
            head->setData(QString::number(g.instanceIds.size()), CountRole);
            if (!g.format.isEmpty())
                head->setData(g.format, FormatRole);
            head->setToolTip(groupTooltip(g.name, g.format, g.ambiguous, int(g.instanceIds.size())));
            // Enabled but not selectable: the head is no instrument to choose.
            head->setFlags(Qt::ItemIsEnabled);
            model->appendRow(head);
            out.listedGroups.append(g.key);
            for (std::int32_t id : g.instanceIds) {
                QStandardItem* item = instrumentRow(id);
                item->setData(g.key, GroupKeyRole);
                model->appendRow(item);
            }
        } else {
            for (std::int32_t id : g.instanceIds)
                model->appendRow(instrumentRow(id));
        }
    }
    model->appendRow(entry(QStringLiteral("Pad Sampler"), pluginKey(kPadSamplerId), PadSampler));

    const QString cleanSample = samplePath.isEmpty() ? QString() : QDir::cleanPath(samplePath);
    if (samples.size() >= 2) {
        // The samples open by themselves just when no plug-in is effective and the pattern's
        // sample is in the list. Both paths are cleaned first, so "a/../b.wav" matches "b.wav".
        if (effective == 0 && !cleanSample.isEmpty()
            && std::any_of(samples.begin(), samples.end(),
                           [&](const QString& s) { return QDir::cleanPath(s) == cleanSample; }))
            openGroups.insert(QStringLiteral("__samples"));
        auto* head = new QStandardItem(QString());
        head->setData(QStringLiteral("group:__samples"), KeyRole);
        head->setData(QStringLiteral("Samples"), GroupTitleRole);
        head->setData(QString::number(samples.size()), CountRole);
        head->setToolTip(QStringLiteral("The project's samples"));
        head->setFlags(Qt::ItemIsEnabled);
        model->appendRow(head);
        out.listedGroups.append(QStringLiteral("__samples"));
    }
    for (const QString& s : samples) {
        QStandardItem* item = entry(QFileInfo(s).fileName(), s, Sample);
        item->setToolTip(s);
        if (samples.size() >= 2)
            item->setData(QStringLiteral("__samples"), GroupKeyRole);
        model->appendRow(item);
    }

    // "In this pattern" at the top.
    if (in.hasClip && !in.notePluginIds.isEmpty()) {
        QMap<std::int32_t, int> counts;
        int unbound = 0;
        for (std::int32_t id : in.notePluginIds) {
            if (id < 1)
                ++unbound;
            else
                ++counts[id];
        }
        // Notes without a plug-in of their own count towards the clip's. With clip plug-in 5 and
        // notes {0, 0, 5, 8}, plug-in 5 ends with 3 notes and 8 with 1.
        if (in.clipPluginId >= 1) {
            counts[in.clipPluginId] += unbound;
            unbound = 0;
        }
        struct Used { std::int32_t id; QString path; int count; };
        QList<Used> used;
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            used.append({ it.key(), QString(), it.value() });
        // Id 0 stands for the notes still without a plug-in. They are shown under the pattern's
        // sample, or as "No instrument yet" when the path is empty.
        if (unbound > 0)
            used.append({ 0, samplePath, unbound });
        // Most used first; equal counts are ordered by ascending id.
        std::stable_sort(used.begin(), used.end(), [](const Used& a, const Used& b) {
            return a.count != b.count ? a.count > b.count : a.id < b.id;
        });
        int row = 0;
        model->insertRow(row++, sectionHeader(QStringLiteral("In this pattern")));
        for (const Used& u : used) {
            QStandardItem* item = nullptr;
            // Tested before the formats lookup, which is filled from in.plugins and need not know
            // the Pad Sampler.
            if (u.id == kPadSamplerId)
                item = entry(QStringLiteral("Pad Sampler"), pluginKey(kPadSamplerId), PadSampler);
            else if (u.id < 1 && u.path.isEmpty())
                item = entry(QStringLiteral("No instrument yet"), QString(), Instrument);
            else if (u.id < 1)
                item = entry(QFileInfo(u.path).fileName(), u.path, Sample);
            else if (formats.contains(u.id))
                item = instrumentRow(u.id);
            else
                item = entry(QStringLiteral("Instrument not loaded"), QString(), Instrument);
            // The count also sets these rows apart from the full list: the default search below
            // skips Sample rows that have one.
            item->setData(countText(u.count), CountRole);
            item->setToolTip(item->text() + QStringLiteral(" - ")
                             + (u.count == 1 ? QStringLiteral("1 note in this pattern")
                                             : QStringLiteral("%1 notes in this pattern").arg(u.count)));
            // No key means there is nothing to choose, so the two fallback texts are shown as
            // inert rows.
            if (item->data(KeyRole).toString().isEmpty())
                item->setFlags(Qt::NoItemFlags);
            model->insertRow(row++, item);
        }
        model->insertRow(row++, separator());
        model->insertRow(row++, sectionHeader(QStringLiteral("All instruments")));
    }

    // The current entry.
    const int rows = model->rowCount();
    const auto keyAt = [model](int r) { return model->item(r)->data(KeyRole).toString(); };
    if (rows > 0) {
        int def = 0;
        // The default is the first sample of the full list. toInt() yields 0 for an unset role, so
        // isValid() keeps rows without a kind from being taken for samples.
        for (int r = 0; r < rows; ++r)
            if (model->item(r)->data(KindRole).toInt() == Sample && model->item(r)->data(KindRole).isValid()
                && !keyAt(r).isEmpty() && model->item(r)->data(CountRole).toString().isEmpty()) {
                def = r;
                break;
            }
        // With no sample the search starts at row 0 and moves past headers, separators and group
        // heads to the first row that can be chosen.
        while (def < rows && (keyAt(def).isEmpty() || keyAt(def).startsWith(QLatin1String("group:"))))
            ++def;
        if (def >= rows)
            def = 0;
        // A plug-in that was just added overrides the default found so far.
        if (in.lastAdded > 0)
            for (int r = 0; r < rows; ++r)
                if (keyAt(r) == pluginKey(in.lastAdded)) {
                    def = r;
                    break;
                }
        int match = -1;
        // Stops at the first hit from the top, so an instrument present in both places is matched
        // in the pattern section rather than in the full list.
        for (int r = 0; r < rows && match < 0; ++r) {
            const QString key = keyAt(r);
            if (effective >= 1 && key == pluginKey(effective))
                match = r;
            else if (!cleanSample.isEmpty() && !key.isEmpty() && QDir::cleanPath(key) == cleanSample)
                match = r;
        }
        // Nothing in the pattern points to an instrument yet, so the default row may be made
        // current.
        const bool blank = effective == 0 && in.notePluginIds.isEmpty() && !in.hasEvents && !in.singleInstrument;
        // The Pad Sampler is not picked merely by default; the placeholder text is set instead and
        // no current row is assigned.
        if (match < 0 && keyAt(def) == pluginKey(kPadSamplerId)) {
            out.placeholder = QStringLiteral("Find an instrument\u2026");
        } else if (match >= 0 || blank) {
            out.currentRow = match >= 0 ? match : def;
            out.callChoice = true;
            // Set when the choice is the fallback rather than a match, a window exists and the row
            // is not the plug-in just added.
            out.programmatic = match < 0 && in.hasWindow && keyAt(def) != pluginKey(in.lastAdded);
        }
    }

    // The find entry first, then a separator.
    model->insertRow(0, entry(QStringLiteral("Find an instrument\u2026"), QStringLiteral("find:instrument"), Find));
    int shift = 1;
    if (model->rowCount() > 1) {
        model->insertRow(1, separator());
        shift = 2;
    }
    if (out.currentRow >= 0)
        out.currentRow += shift;
    return out;
}

// Changes just the heads' open flag and hides nothing itself. The returned row numbers ascend and
// hold until rows are inserted or removed. Rows of the pattern section carry no group key, so they
// are not returned.
QList<int> applyGroupExpansion(QStandardItemModel* model, const QSet<QString>& openGroups)
{
    QList<int> hidden;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStandardItem* item = model->item(r);
        const QString key = item->data(KeyRole).toString();
        if (key.startsWith(QLatin1String("group:")))
            item->setData(openGroups.contains(key.mid(6)), GroupOpenRole);
        const QString group = item->data(GroupKeyRole).toString();
        if (!group.isEmpty() && !openGroups.contains(group))
            hidden.append(r);
    }
    return hidden;
}

// Writes one line per row: "---" for a separator, "[title]" for a section, and otherwise the text
// with its extras. A group head may read "+Synth <group:k> #2 {CLAP} !" and a member "  Synth 2
// <plugin:4> {CLAP}", where "!" marks a row that cannot be selected.
QStringList dump(const QStandardItemModel* model)
{
    QStringList lines;
    for (int r = 0; r < model->rowCount(); ++r) {
        const QStandardItem* item = model->item(r);
        QString line;
        if (isComboSeparator(item->index())) {
            lines.append(QStringLiteral("---"));
            continue;
        }
        if (!item->data(SectionRole).toString().isEmpty()) {
            lines.append(QStringLiteral("[") + item->data(SectionRole).toString() + QStringLiteral("]"));
            continue;
        }
        if (item->data(KeyRole).toString().startsWith(QLatin1String("group:")))
            line = QStringLiteral("+") + item->data(GroupTitleRole).toString();
        else
            line = (item->data(GroupKeyRole).toString().isEmpty() ? QString() : QStringLiteral("  ")) + item->text();
        const QString key = item->data(KeyRole).toString();
        if (!key.isEmpty())
            line += QStringLiteral(" <") + key + QLatin1Char('>');
        const QString count = item->data(CountRole).toString();
        if (!count.isEmpty())
            line += QStringLiteral(" #") + count;
        const QString format = item->data(FormatRole).toString();
        if (!format.isEmpty())
            line += QStringLiteral(" {") + format + QLatin1Char('}');
        if (!(item->flags() & Qt::ItemIsSelectable))
            line += QStringLiteral(" !");
        lines.append(line);
    }
    return lines;
}

} // namespace instrpicker
