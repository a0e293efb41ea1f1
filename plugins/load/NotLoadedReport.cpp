/*
 * Prepares what the user is told about plug-ins that failed to load, and decides which inserts of
 * an effect-chain file may be rebuilt. Rows for the same plug-in are folded together in their
 * first-seen order. The stock plug-in explanation fetches the in-house host's report as text and
 * searches it line by line for the file name.
 */
#include "plugins/load/NotLoadedReport.h"

#include "plugins/mvphost/InHousePluginHost.h"
#include "plugins/scan/PlacementChecks.h"

#include <QDir>

#include <cstring>
#include <vector>

QList<missingplugins::Entry> mergeNotLoadedEntries(const QList<missingplugins::Entry>& entries)
{
    QList<missingplugins::Entry> merged;
    for (const missingplugins::Entry& e : entries) {
        // Points into merged, so it must not be used after an append, which may move the rows.
        missingplugins::Entry* kept = nullptr;
        for (missingplugins::Entry& m : merged)
            if (m.name.compare(e.name, Qt::CaseInsensitive) == 0 && m.tag == e.tag) {
                kept = &m;
                break;
            }
        if (!kept) {
            merged.append(e);
            continue;
        }
        kept->uses += e.uses;
        for (const QString& p : e.paths)
            if (!kept->paths.contains(p))
                kept->paths.append(p);
        kept->locatable = kept->locatable || e.locatable;
    }
    return merged;
}

QString stockPluginLoadReportFrom(const QString& fileName, const QString& report)
{
    QString folder;
    for (const QString& line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("folder: "))) {
            // With several folder lines the last one read wins; it is shown only if no line names
            // the file.
            folder = line.mid(8);
            continue;
        }
        if (!line.contains(fileName, Qt::CaseInsensitive))
            continue;
        // Dividing at the last ": " keeps a path that contains one whole: "/a: b/X.mvp: no entry"
        // gives "/a: b/X.mvp" and "no entry".
        const qsizetype at = line.lastIndexOf(QLatin1String(": "));
        const QString path = at < 0 ? line : line.left(at);
        const QString reason = at < 0 ? QStringLiteral("could not be loaded") : line.mid(at + 2);
        return QStringLiteral("%1 %2.\n\n%3").arg(fileName, reason, QDir::toNativeSeparators(path));
    }
    return QStringLiteral("%1 is not in the stock plug-in folder:\n%2").arg(fileName, QDir::toNativeSeparators(folder));
}

QString stockPluginLoadReport(const QString& fileName)
{
    // The first call measures, the second copies. Should the report grow in between, the copy is
    // cut to the buffer, whose extra byte holds the terminator.
    const int size = engine::inHousePluginReport(nullptr, 0);
    std::vector<char> buffer(size_t(size) + 1, '\0');
    engine::inHousePluginReport(buffer.data(), size + 1);
    return stockPluginLoadReportFrom(fileName, QString::fromUtf8(buffer.data()));
}

QString effectChainSidecarPath(const QString& audioPath)
{
    return audioPath + QStringLiteral(".mvfx");
}

bool sidecarInsertAllowed(const QJsonObject& insert)
{
    if (!insert.value(QStringLiteral("stockUid")).toString().isEmpty())
        return true;
    // A CLAP id is resolved among the modules of the CLAP folders, never by the given path.
    if (!insert.value(QStringLiteral("clapPluginId")).toString().isEmpty())
        return true;
    const QString path = insert.value(QStringLiteral("path")).toString();
    if (path.isEmpty())
        return false;
    // Cleaning comes before the folder test so that ".." is resolved first: "/plugins/../x.vst3"
    // is judged as "/x.vst3".
    const QString clean = QDir::cleanPath(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/')));
    return QDir::isAbsolutePath(clean) && pluginscan::isInsidePluginFolder(clean);
}

namespace engine {

int inHousePluginReport(char* buffer, int size)
{
    const std::string report = morvellan::plugins::InHousePluginHost::instance().loadReport();
    if (buffer && size > 0) {
        const size_t n = std::min(report.size(), size_t(size - 1));
        std::memcpy(buffer, report.data(), n);
        buffer[n] = '\0';
    }
    return int(report.size());
}

} // namespace engine
