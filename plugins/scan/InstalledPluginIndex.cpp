/*
 * Finds an installed plug-in file for the names and identifiers a caller has. The first lookup
 * runs build, which lists the search folders once and fills maps by base name, name key and VST3
 * class id; later lookups reuse them. keep lets the first path win, so folder order decides
 * between duplicates. The lookups try their keys from the most exact to the loosest and return an
 * empty string when none fits.
 */
#include "plugins/scan/InstalledPluginIndex.h"

#include "plugins/scan/FolderListing.h"
#include "plugins/scan/PlatformFiles.h"
#include "plugins/scan/PluginNames.h"
#include "plugins/scan/SearchFolders.h"
#include "plugins/scan/Vst3WrapperIds.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace pluginscan {

namespace {

void keep(QMap<QString, QString>& map, const QString& key, const QString& path)
{
    if (!map.contains(key)) // the first path found for a key stays
        map.insert(key, path);
}

} // namespace

QStringList vst3ClassIdTextForms(const QString& text)
{
    QString plain = text;
    plain.remove(QLatin1Char('-')).remove(QLatin1Char('{')).remove(QLatin1Char('}'));
    plain = plain.toUpper();
    QStringList forms { plain };
    // The second form reverses the bytes of the first three groups, the other common order for
    // such identifiers: 0011223344556677 at the start becomes 3322110055447766, and the last 16
    // digits stay. Text of another length has just the plain form.
    if (plain.size() == 32)
        forms.append(plain.mid(6, 2) + plain.mid(4, 2) + plain.mid(2, 2) + plain.mid(0, 2) + plain.mid(10, 2)
                     + plain.mid(8, 2) + plain.mid(14, 2) + plain.mid(12, 2) + plain.mid(16));
    return forms;
}

void InstalledPluginIndex::build()
{
    if (m_built)
        return;
    m_built = true;
    static const QRegularExpression cid(QStringLiteral("\"CID\"\\s*:\\s*\"([0-9A-Fa-f]{32})\""));
    // Search folders come before the standard ones, so their copy of a plug-in is the one kept.
    QStringList folders = pluginSearchFolders() + standardFolders();
    folders.removeDuplicates();
    for (const QString& folder : folders) {
        for (const FileRecord& file : listPluginFiles(folder)) {
            const QString& t = file.path;
            QString root;
            // A module such as "/p/Foo.vst3/Contents/x86_64-linux/Foo.so" is indexed by its
            // bundle, "/p/Foo.vst3".
            const qsizetype at = t.indexOf(QLatin1String("/Contents/"), 0, Qt::CaseInsensitive);
            if (at >= 0)
                root = t.left(at);
            else if (t.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive))
                root = t; // a bundle folder or a single-file plug-in
            if (root.isEmpty()) {
                if (isVst2Candidate(t)) {
                    keep(m_vst2ByBaseName, QFileInfo(t).completeBaseName().toLower(), t);
                    keep(m_vst2ByNameKey, pluginNameKey(t), t);
                }
                continue;
            }
            // Saves reading moduleinfo.json again for the same bundle. Another bundle with the
            // same base name has a different root and goes on, so its class ids are still indexed.
            if (m_vst3ByBaseName.contains(QFileInfo(root).completeBaseName().toLower())
                && m_vst3ByBaseName.value(QFileInfo(root).completeBaseName().toLower()) == root)
                continue; // the module came through another of its files already
            keep(m_vst3ByBaseName, QFileInfo(root).completeBaseName().toLower(), root);
            const QString nameKey = pluginNameKey(root);
            if (!nameKey.isEmpty())
                keep(m_vst3ByNameKey, nameKey, root);
            for (const char* info : { "/Contents/moduleinfo.json", "/Contents/Resources/moduleinfo.json" }) {
                QFile f(root + QLatin1String(info));
                if (!f.open(QIODevice::ReadOnly))
                    continue;
                const QString text = QString::fromUtf8(f.readAll());
                // Upper case matches the forms made by vst3ClassIdTextForms, which the lookups use
                // as keys.
                for (auto it = cid.globalMatch(text); it.hasNext();)
                    keep(m_vst3ByClassId, it.next().captured(1).toUpper(), root);
                // The first of the two files that opens is used, even if it holds no class id.
                break;
            }
        }
    }
}

QString InstalledPluginIndex::findVst2(const QString& fileName, const QString& name)
{
    build();
    if (!fileName.isEmpty()) {
        const QString hit = m_vst2ByBaseName.value(QFileInfo(fileName).completeBaseName().toLower());
        if (!hit.isEmpty())
            return hit;
    }
    const QString n = name.toLower();
    // An empty name would match the first key in the prefix search below.
    if (n.isEmpty())
        return {};
    if (m_vst2ByBaseName.contains(n))
        return m_vst2ByBaseName.value(n);
    // The map is sorted, so the lowest key wins: "synth" finds "synth2" before "synthx". Exact
    // names were tried above.
    for (auto it = m_vst2ByBaseName.constBegin(); it != m_vst2ByBaseName.constEnd(); ++it)
        if (it.key().startsWith(n))
            return it.value();
    for (const QString& text : { fileName, name }) {
        const QString key = pluginNameKey(text);
        if (!key.isEmpty() && m_vst2ByNameKey.contains(key))
            return m_vst2ByNameKey.value(key);
    }
    return {};
}

QString InstalledPluginIndex::findVst3(const QString& classId, const QString& name, const QString& fileName)
{
    build();
    // The caller's identifier may be in either byte order, so both forms are looked up. A class id
    // hit comes before names because it does not depend on how the file is called.
    if (!classId.isEmpty())
        for (const QString& form : vst3ClassIdTextForms(classId))
            if (m_vst3ByClassId.contains(form))
                return m_vst3ByClassId.value(form);
    if (!fileName.isEmpty()) {
        const QString hit = m_vst3ByBaseName.value(QFileInfo(fileName).completeBaseName().toLower());
        if (!hit.isEmpty())
            return hit;
    }
    // There is no prefix search here; an unknown name gives an empty string.
    return m_vst3ByBaseName.value(name.toLower());
}

// Looks for the VST3 counterpart of a VST2 plug-in, first by class ids derived from its unique id
// and the texts, then by name key. textB goes before textA in both steps.
QString InstalledPluginIndex::findVst3ForVst2(const QString& textA, const QString& textB, std::uint32_t uniqueId)
{
    build();
    // An id of 0 counts as unknown and leaves the name keys to decide.
    if (uniqueId != 0) {
        const QStringList ids = vst3WrapperClassIds(uniqueId, { textB, textA }).split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString& id : ids)
            for (const QString& form : vst3ClassIdTextForms(id))
                if (m_vst3ByClassId.contains(form))
                    return m_vst3ByClassId.value(form);
    }
    for (const QString& text : { textB, textA }) {
        const QString key = pluginNameKey(text);
        if (!key.isEmpty() && m_vst3ByNameKey.contains(key))
            return m_vst3ByNameKey.value(key);
    }
    return {};
}

} // namespace pluginscan
