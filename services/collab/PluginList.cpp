/*
 * Brings plug-in names into one comparable form and reads them from a list file or from the
 * catalogue. readPluginList gives normalised names, while installedPluginNames gives them as the
 * catalogue has them, so its callers must normalise before comparing.
 */
#include "services/collab/PluginList.h"

#include "plugins/scan/PluginCatalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

QString normalisePluginName(const QString& name)
{
    static const QRegularExpression instance(QStringLiteral("\\s+#\\d+$"));
    QString out = name.trimmed();
    // The number goes first because it is matched only at the end: "Synth (32-bit) #2" becomes
    // "synth", but "Synth #2 (32-bit)" becomes "synth #2".
    out.remove(instance);
    out.remove(QStringLiteral(" (32-bit)"), Qt::CaseInsensitive);
    return out.trimmed().toLower();
}

bool readPluginList(const QString& path, QSet<QString>& names)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
    if (!doc.isObject() || !doc.object().contains(QStringLiteral("morvellanPluginList")))
        return false;
    // Cleared only after the file has proved to be a list, which keeps the caller's set intact on
    // failure.
    names.clear();
    for (const QJsonValue& v : doc.object().value(QStringLiteral("plugins")).toArray())
        names.insert(normalisePluginName(v.toString()));
    return true;
}

namespace collab {

QList<QString> installedPluginNames()
{
    QList<QString> out;
    for (const PluginDescriptor& d : pluginCatalogInstruments())
        out.append(d.name);
    for (const PluginDescriptor& d : pluginCatalogEffects())
        out.append(d.name);
    return out;
}

} // namespace collab
