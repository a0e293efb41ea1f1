// libFuzzer target for the recovery scan's reading of "session.json": the
// bytes are the summary beside a snapshot. Whatever they hold, the session is
// offered once, with a name, and the scan never follows what the summary names.
#include "model/SessionFolder.h"
#include "ui/startscreen/RecoveryScan.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir root;
    const QString folder = root.filePath(QStringLiteral("session"));
    QDir().mkpath(folder);
    const auto write = [](const QString& path, const QByteArray& bytes) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            std::abort();
    };
    write(folder + QStringLiteral("/snapshot.morvellan"), "{}");
    write(folder + QStringLiteral("/session.json"), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // A summary over 30 days old removes the folder: it is made again next time.
    const QList<recovery::Candidate> found = recovery::loadCandidates(root.path(), QDateTime::currentDateTime());
    if (found.size() > 1 || (found.size() == 1 && (found[0].projectName.isEmpty() || found[0].folder != folder)))
        std::abort();
    return 0;
}
