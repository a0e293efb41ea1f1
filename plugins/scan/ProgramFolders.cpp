/*
 * Works out the program's folders from the system locations, with a fallback for each, and builds
 * the product label from the constants below.
 */
#include "plugins/scan/ProgramFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace {

constexpr int kVersionNumber = 2027;
constexpr const char* kChannelWord = "Beta";

} // namespace

QString computeDocumentsRoot()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString root = documents.isEmpty() ? QCoreApplication::applicationDirPath()
                                             : documents + QStringLiteral("/Morvellan");
    QDir().mkpath(root);
    return root;
}

QString documentsRoot()
{
    // The static is initialised once even when several threads call, so a documents location that
    // changes later is not noticed until the next start.
    static const QString root = computeDocumentsRoot();
    return root;
}

QString packagesHome()
{
    const QString env = qEnvironmentVariable("MORVELLAN_PACKAGES_HOME");
    if (!env.isEmpty())
        return QString(env).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty())
        return data + QStringLiteral("/packages");
    return documentsRoot() + QStringLiteral("/packages");
}

QString buildChannelName()
{
    QString label = QStringLiteral("Morvellan %1").arg(kVersionNumber);
    const QString channel = QString::fromLatin1(kChannelWord);
    // The space is added only together with a channel word; an empty one gives plain "Morvellan
    // 2027".
    if (!channel.isEmpty())
        label += QLatin1Char(' ') + channel;
    return label;
}
