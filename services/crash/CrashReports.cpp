#include "services/crash/CrashReports.h"

#include "services/crash/PluginScope.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QVariant>

#include <algorithm>

int reviewPreviousSession()
{
    // Plug-ins that were busy when an earlier session went down become suspects.
    blackbox::reviewScopeMarkers();
    return 0;
}

namespace crashreports {

QList<Report> pendingReports()
{
    return {};
}

QUrl endpointUrl()
{
    return QUrl();
}

QString reportTitle(const QByteArray& reportJson)
{
    const QJsonObject o = QJsonDocument::fromJson(reportJson).object();
    const QString title = o.value(QStringLiteral("title")).toString();
    return title.isEmpty() ? QStringLiteral("crash report") : title;
}

bool uploadConfigured()
{
    return endpointUrl().isValid() && !endpointUrl().isEmpty();
}

void uploadAll(const QList<Report>& reports, const QString&, const QString&,
               std::function<void(int, int)> done)
{
    if (done)
        done(0, static_cast<int>(reports.size()));
}

} // namespace crashreports

namespace CrashGuard {

namespace {
constexpr qint64 kSuspectLifetimeMs = 2592000000ll; // 30 days
const QString kSuspectsKey = QStringLiteral("crashGuard/suspects");
} // namespace

QList<Suspect> loadSuspects()
{
    QList<Suspect> out;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const QVariantList list = QSettings().value(kSuspectsKey).toList();
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        Suspect s;
        s.hash = m.value(QStringLiteral("hash")).toString();
        s.module = m.value(QStringLiteral("module")).toString();
        s.name = m.value(QStringLiteral("name")).toString();
        s.format = m.value(QStringLiteral("format")).toString();
        s.operation = m.value(QStringLiteral("op")).toString();
        s.kind = m.value(QStringLiteral("kind")).toString();
        s.time = m.value(QStringLiteral("when")).toLongLong();
        if (s.module.isEmpty() || now - s.time > kSuspectLifetimeMs)
            continue;
        out.append(s);
    }
    return out;
}

void saveSuspects(const QList<Suspect>& suspects)
{
    QSettings settings;
    if (suspects.isEmpty()) {
        settings.remove(kSuspectsKey);
        return;
    }
    QVariantList list;
    for (const Suspect& s : suspects) {
        QVariantMap m;
        m.insert(QStringLiteral("hash"), s.hash);
        m.insert(QStringLiteral("module"), s.module);
        m.insert(QStringLiteral("name"), s.name);
        m.insert(QStringLiteral("format"), s.format);
        m.insert(QStringLiteral("op"), s.operation);
        m.insert(QStringLiteral("kind"), s.kind);
        m.insert(QStringLiteral("when"), s.time);
        list.append(m);
    }
    settings.setValue(kSuspectsKey, list);
}

bool sameSuspect(const Suspect& a, const Suspect& b)
{
    if (!a.hash.isEmpty() && !b.hash.isEmpty())
        return a.hash == b.hash;
    return a.module.compare(b.module, Qt::CaseInsensitive) == 0;
}

void addSuspect(const Suspect& suspect)
{
    QList<Suspect> list = loadSuspects();
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Suspect& s) { return sameSuspect(s, suspect); }),
               list.end());
    list.prepend(suspect);
    while (list.size() > 8)
        list.removeLast();
    saveSuspects(list);
}

} // namespace CrashGuard

namespace crash {

QString describePluginFault(const CrashGuard::Suspect& suspect)
{
    const QString& name = suspect.name;
    const QString& op = suspect.operation;
    if (suspect.kind == QLatin1String("caught")) {
        if (op == QLatin1String("load"))
            return QStringLiteral("%1 crashed while it was loading").arg(name);
        if (op == QLatin1String("window"))
            return QStringLiteral("%1 crashed while opening its window").arg(name);
        if (op == QLatin1String("sound"))
            return QStringLiteral("%1 crashed while restoring its saved sound").arg(name);
        return QStringLiteral("%1 crashed while making sound").arg(name);
    }
    const QString verb = suspect.kind == QLatin1String("hang") ? QStringLiteral("stopped responding")
                                                               : QStringLiteral("closed unexpectedly");
    if (op == QLatin1String("load"))
        return QStringLiteral("Morvellan %1 while %2 was loading").arg(verb, name);
    if (op == QLatin1String("sound"))
        return QStringLiteral("Morvellan %1 while %2 was restoring its saved sound").arg(verb, name);
    if (op == QLatin1String("window"))
        return QStringLiteral("Morvellan %1 while %2 was opening its window").arg(verb, name);
    if (op == QLatin1String("stuck"))
        return QStringLiteral("Morvellan stopped responding inside the plugin %1").arg(name);
    return QStringLiteral("Morvellan crashed inside the plugin %1").arg(name);
}

} // namespace crash
