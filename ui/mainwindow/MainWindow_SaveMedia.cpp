// Gathering a project's media into its folder before a document is written:
// this session's generated audio is collected (and played from its copy), and
// the state to write points at "Audio/<name>" for every outside file it uses.
#include "ui/mainwindow/MainWindow.h"

#include "model/AssetBin.h"
#include "model/MediaWalker.h"
#include "model/SfzFiles.h"
#include "model/WinPath.h"
#include "services/crash/Blackbox.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

QByteArray contentHash(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return hash.addData(&file) ? hash.result() : QByteArray();
}

bool sameContent(const QString& a, const QString& b)
{
    if (QFileInfo(a).size() != QFileInfo(b).size())
        return false;
    const QByteArray ha = contentHash(a);
    return !ha.isEmpty() && ha == contentHash(b);
}

/** One gathering pass: each source copied at most once, names never shared by
    two different sources. */
struct Gatherer {
    QDir project;   // the project folder
    QString folder; // the clean audio folder
    QHash<QString, QString> gathered; // clean source (lower case) -> path to write
    QHash<QString, QString> names;    // name used in the folder (lower case) -> clean source
    QStringList failed;

    QString relative(const QString& name) const { return project.relativeFilePath(folder + QLatin1Char('/') + name); }

    /** The path to write for one media path; `copied` receives the copy's absolute path. */
    QString gatherPath(const QString& path, QString* copied = nullptr)
    {
        if (path.isEmpty() || !winpath::isAbsoluteAnyPlatform(path))
            return path;
        const QString clean = winpath::clean(path);
        const QString key = clean.toLower();
        if (const auto it = gathered.constFind(key); it != gathered.constEnd()) {
            if (copied)
                *copied = project.filePath(*it);
            return *it;
        }
        const QFileInfo source(clean);
        if (!source.isFile())
            return path; // missing: left for the missing-media report
        QString name = source.fileName();
        if (QDir::cleanPath(source.absolutePath()).compare(folder, Qt::CaseInsensitive) == 0) {
            names.insert(name.toLower(), clean);
        } else {
            const QString suffix = source.suffix().isEmpty() ? QString() : QLatin1Char('.') + source.suffix();
            bool reuse = false;
            for (int n = 1;; ++n) {
                const QString taken = names.value(name.toLower());
                const QString target = folder + QLatin1Char('/') + name;
                if (taken.isEmpty() && !QFileInfo::exists(target))
                    break;
                if (taken.compare(clean, Qt::CaseInsensitive) == 0 ||
                    (taken.isEmpty() && sameContent(target, clean))) {
                    reuse = true;
                    break;
                }
                name = source.completeBaseName() + QStringLiteral("_%1").arg(n) + suffix;
            }
            if (!reuse && !QFile::copy(clean, folder + QLatin1Char('/') + name)) {
                failed << clean;
                gathered.insert(key, path);
                return path; // stays where it is, by its absolute path
            }
            names.insert(name.toLower(), clean);
        }
        const QString result = relative(name);
        gathered.insert(key, result);
        if (copied)
            *copied = folder + QLatin1Char('/') + name;
        return result;
    }
};

/** The deepest folder holding every one of the files. */
QString commonFolder(const QStringList& files)
{
    QString common = QFileInfo(files.first()).absolutePath();
    for (const QString& f : files) {
        while (!common.isEmpty() && !QDir::cleanPath(f).startsWith(common + QLatin1Char('/'))) {
            const QString up = QFileInfo(common).absolutePath();
            if (up == common)
                return QStringLiteral("/");
            common = up;
        }
    }
    return common;
}

/** An SFZ instrument moves with its included files and samples, laid out as
    they were, into "<audio>/<name>" (or "<name>_N" when that holds other
    files). Returns the copied SFZ's absolute path, empty when a copy failed. */
QString gatherSfz(const QString& sfz, const QString& audio, QStringList& failed)
{
    QStringList files = sfzReferencedFiles(sfz);
    if (files.isEmpty()) {
        failed << sfz;
        return {};
    }
    const QString root = commonFolder(files);
    const QString base = QFileInfo(sfz).completeBaseName();
    for (int n = 0;; ++n) {
        const QDir target(audio + QLatin1Char('/') + (n == 0 ? base : base + QStringLiteral("_%1").arg(n)));
        bool clash = false;
        for (const QString& f : files) {
            const QString copy = target.filePath(QDir(root).relativeFilePath(f));
            if (QFileInfo::exists(copy) && !sameContent(copy, f)) {
                clash = true;
                break;
            }
        }
        if (clash)
            continue;
        for (const QString& f : files) {
            const QString copy = target.filePath(QDir(root).relativeFilePath(f));
            if (QFileInfo::exists(copy))
                continue;
            if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !QFile::copy(f, copy)) {
                failed << f;
                return {};
            }
        }
        return QDir::cleanPath(target.filePath(QDir(root).relativeFilePath(QDir::cleanPath(sfz))));
    }
}

} // namespace

void MainWindow::collectSessionMedia(const QString& audioFolder)
{
    const QHash<QString, QString> moved = AssetBin::instance().copyIntoFolder(audioFolder);
    for (auto it = moved.cbegin(); it != moved.cend(); ++it)
        relocateAudioPath(it.key(), it.value());
}

void MainWindow::gatherProjectMedia(morvellan::ProjectState& state, const QString& audioFolder,
                                    QHash<QString, QString>* relocations)
{
    QDir().mkpath(audioFolder);
    Gatherer g;
    g.folder = QDir::cleanPath(audioFolder);
    g.project = QDir(QFileInfo(g.folder).absolutePath());

    static const QString kinds[] = {QString::fromLatin1(missingmedia::kAudioClip),
                                    QString::fromLatin1(missingmedia::kStepSequencerLane),
                                    QString::fromLatin1(missingmedia::kPatternSample),
                                    QString::fromLatin1(missingmedia::kAudioAssetBin)};
    missingmedia::forEachMediaPath(state, [&](QString& path, const QString& label) {
        if (std::find(std::begin(kinds), std::end(kinds), label) != std::end(kinds))
            path = g.gatherPath(path);
    });

    // Instrument files travel too: a SoundFont as one file, an SFZ with its samples.
    Gatherer instruments = g;
    instruments.gathered.clear();
    instruments.failed.clear();
    QHash<QString, QString> sfzDone; // clean source (lower case) -> path to write
    forEachSoundFontPlayerPath(state, [&](QString& path) {
        if (path.isEmpty() || !winpath::isAbsoluteAnyPlatform(path) || !QFileInfo(path).isFile())
            return;
        if (QFileInfo(path).suffix().compare(QLatin1String("sfz"), Qt::CaseInsensitive) == 0) {
            const QString key = winpath::clean(path).toLower();
            if (!sfzDone.contains(key)) {
                const bool inside = QDir::cleanPath(path).startsWith(g.folder + QLatin1Char('/'), Qt::CaseInsensitive);
                const QString copy = inside ? QDir::cleanPath(path) : gatherSfz(path, g.folder, instruments.failed);
                sfzDone.insert(key, copy.isEmpty() ? path : g.project.relativeFilePath(copy));
                if (!copy.isEmpty() && !inside && relocations)
                    relocations->insert(path, copy);
            }
            path = sfzDone.value(key);
            return;
        }
        QString copy;
        const QString to = instruments.gatherPath(path, &copy);
        if (to != path && relocations && !copy.isEmpty())
            relocations->insert(path, QDir::cleanPath(copy));
        path = to;
    });

    mediaNotGathered = g.failed + instruments.failed;
    if (!mediaNotGathered.isEmpty())
        blackbox::noteText(QStringLiteral("media not gathered: %1").arg(mediaNotGathered.join(QStringLiteral(", ")))
                               .toStdString());
}
