// Render keys, the compare cache, temporary project files and the render file check.
#include "ui/mainwindow/versions/CompareRenders.h"

#include "interchange/media/DecodeInterleaved.h"
#include "model/MediaWalker.h"
#include "model/ProjectState.h"
#include "ui/mainwindow/versions/ProjectDiff.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace versionab {

// The prefix must match in exact case while the extension may differ in case.
// removeStaleCompareProjects deletes whatever passes here, so loosening the test widens what is
// erased.
bool isCompareTempName(const QString& fileName)
{
    return fileName.startsWith(QLatin1String(kCompareTempPrefix))
        && fileName.endsWith(QLatin1String(".morvellan"), Qt::CaseInsensitive);
}

int removeStaleCompareProjects(const QString& folder)
{
    // QDir takes an empty path as the current directory, so without this check the deletion would
    // run there.
    if (folder.isEmpty())
        return 0;
    QDir dir(folder);
    int removed = 0;
    // The prefix starts with a dot, so Unix systems list these files only with QDir::Hidden. The
    // pattern ignores the extension, which is why each name is tested again before removal.
    const QStringList names = dir.entryList({ QLatin1String(kCompareTempPrefix) + QLatin1String("*") },
                                            QDir::Files | QDir::Hidden);
    for (const QString& name : names)
        if (isCompareTempName(name) && dir.remove(name))
            ++removed;
    return removed;
}

namespace {

quint32 le32(const char* p)
{
    // The quint8 casts stop bytes of 0x80 and above from being sign-extended into the higher bits.
    // Bytes 10 27 00 00 (hex) give 0x2710, or 10000.
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16
        | quint32(quint8(p[3])) << 24;
}

} // namespace

bool compareWavComplete(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 length = file.size();
    char head[12];
    if (length < 12 || file.read(head, 12) != 12)
        return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        return false;
    // The RIFF size leaves out its own first 8 bytes: a 1044-byte file must state 1036. The sum is
    // done in 64 bits so that a size near the 32-bit limit cannot wrap.
    if (qint64(le32(head + 4)) + 8 != length)
        return false;
    bool format = false;
    qint64 offset = 12;
    // Walks the chunks from just behind the 12-byte header. With a 16-byte fmt chunk at 12, the
    // data chunk starts at 12 + 8 + 16 = 36, and 1000 bytes of samples end at 1044. The first data
    // chunk decides the result, so fmt has to come before it.
    while (offset + 8 <= length) {
        char chunk[8];
        if (!file.seek(offset) || file.read(chunk, 8) != 8)
            return false;
        const qint64 size = le32(chunk + 4);
        if (offset + 8 + size > length)
            return false;
        if (std::memcmp(chunk, "fmt ", 4) == 0)
            format = size >= 16;
        else if (std::memcmp(chunk, "data", 4) == 0)
            return format && size > 0;
        // Chunks are padded to an even length that their size field does not count: a size of 3
        // moves on by 12 bytes.
        offset += 8 + size + (size & 1);
    }
    return false;
}

bool compareRenderPresent(const QString& path)
{
    const QFileInfo info(path);
    return info.isFile() && info.size() > kMinRenderBytes;
}

bool decodeCompareRender(const QString& path, std::vector<float>& samples, int& channels, int& rate)
{
    std::int32_t c = 0;
    double r = 0;
    QString error;
    if (!media::decodeInterleaved(path, samples, c, r, error))
        return false;
    channels = c;
    rate = int(r);
    return channels > 0 && rate > 0 && !samples.empty();
}

} // namespace versionab

QString compareRenderKey(const QByteArray& projectBytes)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(projectBytes);
    // The suffix is part of the key, so changing it makes renders cached under the old keys no
    // longer match.
    hash.addData(QByteArrayView("\nrender-method:2"));
    return QString::fromLatin1(hash.result().toHex());
}

void pruneCompareCacheIn(const QString& folder, int keep)
{
    if (folder.isEmpty())
        return;
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({ QStringLiteral("*.wav") }, QDir::Files, QDir::Time);
    // QDir::Time lists the newest first, so with five files and keep 3 the entries 3 and 4 go. A
    // negative keep counts as 0 and empties the folder of WAV files.
    for (qsizetype i = std::max(keep, 0); i < files.size(); ++i)
        QFile::remove(files[i].absoluteFilePath());
}

void pruneCompareCache(int keep)
{
    pruneCompareCacheIn(compareCacheFolder(), keep);
}

void rebaseVersionMediaPaths(morvellan::ProjectState& state, const QString& copyFolder, const QString& projectFolder)
{
    if (copyFolder.isEmpty())
        return;
    const QDir project(projectFolder);
    const QDir copy(copyFolder);
    missingmedia::forEachMediaPath(state, [&](QString& path, const QString&) {
        if (path.isEmpty())
            return;
        const bool relative = QFileInfo(path).isRelative();
        const QString here = relative ? project.absoluteFilePath(path) : path;
        if (QFileInfo::exists(here))
            return;
        // A relative path keeps its subfolders under the copy folder, while an absolute one keeps
        // only its file name: "/x/kick.wav" becomes "Audio/kick.wav" there. A path found in
        // neither place stays unchanged.
        const QString there = relative ? copy.absoluteFilePath(path)
                                       : copy.absoluteFilePath(QStringLiteral("Audio/") + QFileInfo(path).fileName());
        if (QFileInfo::exists(there))
            path = QDir::cleanPath(there);
    });
}
