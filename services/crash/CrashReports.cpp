#include "services/crash/CrashReports.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QVariant>

int reviewPreviousSession()
{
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

QList<Suspect> loadSuspects()
{
    QList<Suspect> out;
    const QVariantList list = QSettings().value(QStringLiteral("crashGuard/suspects")).toList();
    for (const QVariant& v : list) {
        const QVariantMap m = v.toMap();
        if (m.isEmpty())
            continue;
        Suspect s;
        s.hash = m.value(QStringLiteral("hash")).toString();
        s.module = m.value(QStringLiteral("module")).toString();
        s.name = m.value(QStringLiteral("name")).toString();
        s.format = m.value(QStringLiteral("format")).toString();
        s.operation = m.value(QStringLiteral("operation")).toString();
        s.kind = m.value(QStringLiteral("kind")).toString();
        s.time = m.value(QStringLiteral("time")).toLongLong();
        out.append(s);
    }
    return out;
}

} // namespace CrashGuard

namespace crash {

QString describePluginFault(const CrashGuard::Suspect& suspect)
{
    const QString name = suspect.name.isEmpty() ? suspect.module : suspect.name;
    if (suspect.operation.isEmpty())
        return QStringLiteral("%1 failed").arg(name);
    return QStringLiteral("%1 failed during %2").arg(name, suspect.operation);
}

} // namespace crash
