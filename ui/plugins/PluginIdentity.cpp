/*
 * Tells plug-in formats and identities apart by ids, id ranges and file endings, edits the list of
 * hidden plug-ins, and handles paths for installing and removing plug-in files. An install
 * destination is returned only if it lies below its target folder, and removal deletes a link
 * without following it.
 */
#include "ui/plugins/PluginIdentity.h"

#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/scan/PluginCatalogue.h"
#include "ui/mixer/EnginePluginList.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace pluginui {

int knownPluginFileName(const QString& path, const QString& stockUid, const QString& clapId)
{
    // The ids outrank the file ending: with a stockUid the answer is 4 even for a path ending in
    // .vst3. An ending not listed below, such as .dll, falls through to 2.
    if (!stockUid.isEmpty())
        return 4;
    if (!clapId.isEmpty())
        return 3;
    const QString lower = path.toLower();
    if (lower.endsWith(QLatin1String(".vst3")))
        return 1;
    if (lower.endsWith(QLatin1String(".clap")))
        return 3;
    if (lower.endsWith(QLatin1String(".mvp")))
        return 4;
    return 2;
}

QString pluginCatalogKey(const PluginDescriptor& d)
{
    for (const QString* key : {&d.inHouseId, &d.clapId, &d.auId})
        if (!key->isEmpty())
            return *key;
    if (!d.vst3ClassId.isEmpty())
        return QStringLiteral("vst3:") + d.vst3ClassId;
    return {};
}

QString pluginFormatName(std::int32_t id, const QString& bridgedPath)
{
    // Ids outside the tested ranges end up as vst3, for example 805000. From 100000 to 199999 the
    // ending of bridgedPath decides, and an empty path there means vst2.
    if (id >= 900000)
        return QStringLiteral("stock");
    if (id >= 810000 && id <= 899999)
        return QStringLiteral("clap");
    if (id >= 700000 && id <= 799999)
        return QStringLiteral("au");
    if (id >= 100000 && id <= 199999) {
        const QString lower = bridgedPath.toLower();
        if (lower.endsWith(QLatin1String(".clap")))
            return QStringLiteral("clap");
        if (lower.endsWith(QLatin1String(".vst3")))
            return QStringLiteral("vst3");
        return QStringLiteral("vst2");
    }
    return QStringLiteral("vst3");
}

void setPluginHidden(std::int32_t id, bool hidden)
{
    std::vector<std::int32_t>& list = hiddenPluginIds();
    const auto it = std::find(list.begin(), list.end(), id);
    if (hidden) {
        // Guards against duplicates, since the erase below takes out a single entry.
        if (id > 0 && it == list.end())
            list.push_back(id);
    } else if (it != list.end()) {
        list.erase(it);
    }
}

int addInHousePlugin(const QString& uid, int channel)
{
    // Held in a variable so the bytes behind constData() outlive the call.
    const QByteArray utf8 = uid.toUtf8();
    return morvellan::plugins::InHousePluginHost::instance().createInstance(utf8.constData(), channel);
}

QString PluginInstallItem::destinationPath() const
{
    if (targetFolder.isEmpty())
        return {};
    const QFileInfo source(sourcePath);
    // A bundle takes the name of the folder that holds sourcePath: /in/X.vst3/a gives X.vst3.
    const QString name = bundle ? source.absoluteDir().dirName() : source.fileName();
    // A name that is empty or steps out would make the target folder itself (or
    // something outside it) the place a replace deletes.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") || name.contains(QLatin1Char('/')))
        return {};
    const QString target = QDir::cleanPath(targetFolder);
    const QString destination = QDir::cleanPath(target + QLatin1Char('/') + name);
    // The closing slash stops /plug from matching /plugins/x; a root target already ends in one.
    const QString prefix = target.endsWith(QLatin1Char('/')) ? target : target + QLatin1Char('/');
    if (!destination.startsWith(prefix) || destination.size() <= prefix.size())
        return {};
    return destination;
}

bool removePathRecursively(const QString& path)
{
    const QFileInfo info(path);
    // exists() follows links and is false for a dangling one, so the link itself is tested as
    // well.
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isSymLink() || !info.isDir())
        return QFile::remove(path);
    return QDir(path).removeRecursively();
}

} // namespace pluginui
