/*
 * Opens a downloaded package held in memory, writes its project file, picture and manifest into
 * the job's folder, and works out which media files still have to be downloaded. The wanted
 * entries are all read into memory first, so no file is written when one of them turns out
 * unreadable. Each file in the manifest is then looked for at its destination and in the reuse
 * folders, and what remains goes into job->toFetch. A run ends in one call to the client:
 * finishGet with false and a message, or nextDownload.
 */
#include "services/collab/CollabClient.h"
#include "services/collab/CollabPlaces.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

#include <zip.h>

namespace collab {

namespace {

bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(bytes) != bytes.size()) {
        // Cancelling keeps whatever stood at this path before.
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace

void unpackPackage(Client& client, const std::shared_ptr<Job>& job, const QByteArray& zipBytes)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 means libzip does not take over the buffer, so zipBytes must stay alive until
    // zip_discard.
    zip_source_t* source = zip_source_buffer_create(zipBytes.constData(), zip_uint64_t(zipBytes.size()), 0, &error);
    zip_t* archive = source ? zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    zip_error_fini(&error);
    if (!archive) {
        // An opened archive owns its source, but after a failed open the source is still the
        // caller's to free.
        if (source)
            zip_source_free(source);
        client.finishGet(job, false, QStringLiteral("The project that arrived could not be read."));
        return;
    }
    // QSaveFile does not create folders, so this has to come before the writes below.
    QDir().mkpath(job->folder);
    QByteArray project;
    QString projectEntry;
    QByteArray picture;
    bool unreadable = false;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const QString name = QString::fromUtf8(zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_GUESS))
                                 .replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (name.isEmpty() || name.endsWith(QLatin1Char('/')))
            continue;
        const bool isManifest = name == QLatin1String("collab.json");
        const bool isProject = !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
            && name.endsWith(QLatin1String(".morvellan"));
        const bool isPicture = name == QLatin1String("pictures/window.png");
        // Other entries are ignored. The three kept ones are written under fixed or cleaned names,
        // so an entry's name never picks a folder.
        if (!isManifest && !isProject && !isPicture)
            continue;
        zip_stat_t st;
        zip_file_t* entry = nullptr;
        // The order matters: the declared size is checked before the entry is opened and its
        // buffer allocated. The limit is 52428800 * 4 = 209715200 bytes for each entry.
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)
            || st.size > zip_uint64_t(kPartBytes) * 4 || !(entry = zip_fopen_index(archive, zip_uint64_t(i), 0))) {
            unreadable = true;
            break;
        }
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(entry, bytes.data(), st.size);
        zip_fclose(entry);
        if (got != zip_int64_t(st.size)) {
            unreadable = true;
            break;
        }
        if (isManifest)
            job->manifest = QJsonDocument::fromJson(bytes).object();
        else if (isProject) {
            project = bytes;
            projectEntry = name;
        } else
            picture = bytes;
    }
    zip_discard(archive);
    if (unreadable) {
        client.finishGet(job, false, QStringLiteral("The project that arrived could not be read."));
        return;
    }
    if (projectEntry.isEmpty()) {
        client.finishGet(job, false, QStringLiteral("The download held no project."));
        return;
    }
    // "Song.v2.morvellan" has the complete base name "Song.v2", which is cleaned before the
    // extension is put back.
    job->projectFile = QDir(job->folder).filePath(safeFileName(QFileInfo(projectEntry).completeBaseName())
                                                  + QStringLiteral(".morvellan"));
    if (!writeWhole(job->projectFile, project)) {
        client.finishGet(job, false, QStringLiteral("Could not write %1.").arg(QDir::toNativeSeparators(job->projectFile)));
        return;
    }
    // Only a failed project file ends the job; the picture and the manifest copy do not decide the
    // outcome.
    if (!picture.isEmpty())
        writeWhole(QDir(job->folder).filePath(QStringLiteral("window.png")), picture);
    writeWhole(QDir(job->folder).filePath(QStringLiteral("collab.json")), QJsonDocument(job->manifest).toJson(QJsonDocument::Indented));

    job->toFetch.clear();
    job->totalBytes = 0;
    for (const QJsonValue& value : job->manifest.value(QStringLiteral("files")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString path = entry.value(QStringLiteral("path")).toString();
        const QString sha = entry.value(QStringLiteral("sha256")).toString();
        const QString destination = safeMediaPath(job->folder, path);
        // An entry with a refused path or a hash of the wrong length is dropped, so it is neither
        // fetched nor counted.
        if (destination.isEmpty() || sha.size() != 64)
            continue;
        if (QFileInfo(destination).isFile() && fileSha256(destination) == sha)
            continue;
        bool settled = false;
        for (const QString& reuse : job->reuseFolders) {
            const QString candidate = safeMediaPath(reuse, path);
            if (candidate.isEmpty() || !QFileInfo(candidate).isFile() || fileSha256(candidate) != sha)
                continue;
            QDir().mkpath(QFileInfo(destination).absolutePath());
            // QFile::copy does not overwrite, so a file with other content has to go first. If the
            // copy fails, settled stays false and the file is downloaded instead.
            QFile::remove(destination);
            settled = QFile::copy(candidate, destination);
            break;
        }
        if (settled)
            continue;
        job->toFetch.append(entry);
        // With files of 1000, 2000 and 3000 bytes and the second already in place, the total is
        // 4000.
        job->totalBytes += std::int64_t(entry.value(QStringLiteral("bytes")).toDouble());
    }
    // Keeps the digests worked out in the loop, so the next run need not read unchanged files
    // again.
    saveFileHashes();
    client.nextDownload(job);
}

} // namespace collab
