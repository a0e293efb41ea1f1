/*
 * Decides which plug-ins still need an editor picture, has child processes take them, and records
 * the outcome in the settings. chooseTargets filters candidates into a queue and holds variants of
 * one stem behind a single one; start arms a timer whose pump launches up to maxParallel children.
 * As a child ends, onShotFinished stores the picture or the failure, and settleSiblings gives the
 * waiting variants the picture, fails them too, or queues the next one. The timer then pumps again
 * until queue and children run out. Targets must be chosen first, as start does nothing on an
 * exhausted queue.
 */
#include "ui/plugins/controller/PluginShots.h"

#include "plugins/scan/BinaryInspection.h"
#include "plugins/scan/ChildPolicy.h"
#include "plugins/scan/PluginCaches.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/scan/PluginProbes.h"
#include "plugins/scan/PluginStems.h"
#include "plugins/scan/Vst3Bundles.h"
#include "ui/browser/PluginCatalogue.h"
#include "ui/shared/PluginPictures.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

bool isClapPath(const QString& path) { return path.endsWith(QLatin1String(".clap"), Qt::CaseInsensitive); }

// Hashing keeps the slashes of a path out of the settings key, where QSettings would read them as
// nested groups. The result is 32 hex digits whatever the key's length.
QString keyHash(const QString& targetKey)
{
    return QString::fromLatin1(QCryptographicHash::hash(targetKey.toUtf8(), QCryptographicHash::Md5).toHex());
}

/** The name stem, then the file's when no other target shares the path; each longer than 2 characters. */
QStringList stemsOf(const pluginshot::Target& target, const QHash<QString, int>& pathCounts)
{
    QStringList stems;
    if (const QString s = pluginVariantStem(target.name); s.size() > 2)
        stems.append(s);
    // The name of a file that holds several plug-ins doesn't tell which one is meant. Without the
    // count test, one picture would spread to the other plug-ins in that file.
    if (!target.path.isEmpty() && pathCounts.value(target.path) <= 1) {
        const QString s = pluginVariantStem(QFileInfo(target.path).completeBaseName());
        if (s.size() > 2 && !stems.contains(s))
            stems.append(s);
    }
    return stems;
}

/** Copies the picture unless the destination exists; true on a copy. */
bool copyPicture(const QString& source, const QString& destination)
{
    QDir().mkpath(QFileInfo(destination).absolutePath());
    return QFile::copy(source, destination);
}

/** Files a failed shot of the target: stamp, wait when above 0 (else removed unless keepWait), seen. */
void recordFailure(QSettings& settings, const QString& key, int waitMs, bool removeWait)
{
    settings.setValue(previewShotsKey(key), shotFileStamp(key));
    if (waitMs > 0)
        settings.setValue(previewShotWaitKey(key), waitMs);
    else if (removeWait)
        settings.remove(previewShotWaitKey(key));
}

} // namespace

// ---------------------------------------------------------------------------
// Bookkeeping

std::unique_ptr<QSettings> openShotSettings()
{
    const QString file = qEnvironmentVariable("MORVELLAN_PREVIEW_SHOT_SETTINGS");
    if (!file.isEmpty())
        return std::make_unique<QSettings>(file, QSettings::IniFormat);
    return std::make_unique<QSettings>(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
}

QString previewShotsKey(const QString& targetKey) { return QStringLiteral("previewShots/%1").arg(keyHash(targetKey)); }
QString previewShotWaitKey(const QString& targetKey)
{
    return QStringLiteral("previewShotWait/%1").arg(keyHash(targetKey));
}
QString previewSeenKey(const QString& targetKey) { return QStringLiteral("previewSeen/%1").arg(keyHash(targetKey)); }

QString shotFileStamp(const QString& targetKey)
{
    QString file = targetKey;
    const qsizetype hash = file.lastIndexOf(QLatin1Char('#'));
    // A CLAP or VST3 key can carry an id behind its last '#', which is cut off to reach the file.
    // A key that exists as a whole stays uncut, because the '#' then belongs to the file name.
    if (hash > 0 && !QFileInfo::exists(file))
        file = file.left(hash);
    const QFileInfo info(file);
    // A file of 4096 bytes modified at 1700000000500 ms gives "g2:1700000000:4096". A bundle
    // folder gives 0 for the size, so its date alone shows a change. An Audio Unit id or a missing
    // file gets the constant form below.
    if (!file.isEmpty() && info.exists())
        return QStringLiteral("g%1:%2:%3")
            .arg(2)
            .arg(info.lastModified().toMSecsSinceEpoch() / 1000)
            .arg(info.isDir() ? 0 : info.size());
    return QStringLiteral("g%1:id").arg(2);
}

void forgetShotRecords(const QList<pluginshot::Target>& targets)
{
    auto settings = openShotSettings();
    for (const pluginshot::Target& target : targets) {
        const QString key = pluginshot::targetKey(target);
        if (key.isEmpty())
            continue;
        settings->remove(previewShotsKey(key));
        settings->remove(previewShotWaitKey(key));
        settings->remove(previewSeenKey(key));
    }
}

int nextShotLimit(int storedMs)
{
    // The comparison is strict, so a limit that ran out isn't given twice: 0 gives 30000, 30000
    // gives 60000, 45000 also gives 60000, and 120000 or more gives 0.
    for (const int limit : { 30000, 60000, 120000 })
        if (limit > storedMs)
            return limit;
    return 0;
}

QString pluginVariantStem(const QString& text)
{
    const QString s = pluginFileStem(text);
    // The text without "32" goes through pluginFileStem again and is used when that takes off
    // something more. A ten character stem leaves eight: a second stem of seven or fewer is
    // returned, while eight means the "32" stays as part of the name.
    if (s.size() > 6 && s.endsWith(QLatin1String("32"))) {
        const QString t = pluginFileStem(s.left(s.size() - 2));
        if (!t.isEmpty() && t.size() < s.size() - 2)
            return t;
    }
    return s;
}

bool probeTimedOutBefore(const QString& path)
{
    pluginscan::loadScanCache();
    const auto& records = pluginscan::scanCache().records;
    // The file is looked up first, then the bundle around it. The first form with a record
    // decides, even when its answer is false.
    for (const QString& form : { QDir::cleanPath(path), pluginscan::vst3BundleRoot(path) }) {
        if (form.isEmpty())
            continue;
        const auto it = records.constFind(form);
        if (it == records.constEnd())
            continue;
        const QFileInfo info(form);
        return it->t == -1 && it->g >= 30000 && it->w >= 1 && info.exists()
            && info.lastModified().toMSecsSinceEpoch() / 1000 == it->m && (info.isDir() ? 0 : info.size()) == it->s;
    }
    return false;
}

int sharePicturesAcrossVariants(const QList<pluginshot::Target>& targets)
{
    QHash<QString, int> pathCounts;
    for (const pluginshot::Target& t : targets)
        if (!t.path.isEmpty())
            ++pathCounts[t.path];
    QHash<QString, QString> pictures; // stem -> picture file
    for (const pluginshot::Target& t : targets) {
        const QString picture = harvestPicturePath(t.clapPluginId, t.name);
        if (picture.isEmpty())
            continue;
        for (const QString& stem : stemsOf(t, pathCounts))
            if (!pictures.contains(stem))
                pictures.insert(stem, picture);
    }
    if (pictures.isEmpty())
        return 0;
    int count = 0;
    for (const pluginshot::Target& t : targets) {
        if (hasPluginPicture(t.clapPluginId, t.name))
            continue;
        QString source;
        for (const QString& stem : stemsOf(t, pathCounts))
            if (!(source = pictures.value(stem)).isEmpty())
                break;
        const QStringList keys = pluginPictureKeys(t.clapPluginId, t.name);
        if (source.isEmpty() || keys.isEmpty())
            continue;
        const QString destination = pluginPictureSavePath(keys.first());
        if (QFileInfo(source).absoluteFilePath() == QFileInfo(destination).absoluteFilePath())
            continue;
        if (copyPicture(source, destination)) {
            ++count;
            markHarvestPicturesStale();
        }
    }
    return count;
}

namespace pluginshot {

// One file can hold several plug-ins, so the id after '#' keeps their records apart. A VST3 class
// is looked at before the auId, so a target with both is keyed by path and class.
QString targetKey(const Target& target)
{
    if (!target.clapPluginId.isEmpty() && isClapPath(target.path))
        return target.path + QLatin1Char('#') + target.clapPluginId;
    if (target.vst3ClassId.isEmpty())
        return target.auId.isEmpty() ? target.path : target.auId;
    return target.path + QLatin1Char('#') + target.vst3ClassId;
}

void appendTargets(QList<Target>& out, const QList<PluginDescriptor>& descriptors)
{
    for (const PluginDescriptor& d : descriptors) {
        if (!d.inHouseId.isEmpty() || (d.path.isEmpty() && d.auId.isEmpty()))
            continue;
        out.append({ d.path, d.name, d.clapId, d.auId, d.vst3ClassId, 0 });
    }
}

// The lower rank is preferred among variants. A .clap path has no case of its own, so it gets 1,
// or 2 when isPlugin32Bit says so.
int formatRank(const Target& target)
{
    if (!target.auId.isEmpty() || target.path.toLower().endsWith(QLatin1String(".vst3")))
        return 0;
    return 1 + (pluginscan::isPlugin32Bit(target.path) ? 1 : 0);
}

QString shotProgramFor(const Target& target)
{
    if (isClapPath(target.path))
        return QCoreApplication::applicationFilePath();
    return pluginscan::hostProgramFor(target.auId.isEmpty() ? target.path : QStringLiteral("x.vst3"));
}

QStringList shotArguments(const Target& target, const QString& shotFile)
{
    const QString wait = QStringLiteral("1500");
    const QString classFlag = QStringLiteral("--class");
    if (isClapPath(target.path)) {
        QStringList args { QStringLiteral("--shot"), target.path, shotFile, wait };
        if (!target.clapPluginId.isEmpty())
            args << classFlag << target.clapPluginId;
        else if (!target.vst3ClassId.isEmpty())
            args << classFlag << target.vst3ClassId;
        return args;
    }
    // Without a class, the key of a non-CLAP target is its auId or bare path, with no '#' part.
    // With a class the path goes first and the class follows as a flag, as in "--shot Foo.vst3
    // out.bmp 1500 --class ABC".
    QStringList args { QStringLiteral("--shot"), target.vst3ClassId.isEmpty() ? targetKey(target) : target.path,
                       shotFile, wait };
    if (!target.vst3ClassId.isEmpty())
        args << classFlag << target.vst3ClassId;
    return args;
}

Harvester::Harvester(QObject* parent)
    : QObject(parent)
    , pumpTimer(new QTimer(this))
{
    pumpTimer->setSingleShot(true);
    connect(pumpTimer, &QTimer::timeout, this, [this] { pump(); });
}

Harvester::~Harvester()
{
    // Children still running die with their QProcess objects.
    for (const QPointer<QProcess>& p : processes)
        if (p) {
            // Disconnected first, because waitForFinished can emit finished, and onShotFinished
            // would then change the list this loop walks and run callbacks while the harvester is
            // being destroyed.
            p->disconnect(this);
            p->kill();
            p->waitForFinished(2000);
        }
}

void Harvester::start()
{
    if (active || next >= queue.size())
        return;
    captured = 0;
    attempted = 0;
    active = true;
    pumpTimer->start(0);
}

void Harvester::pump()
{
    while (active && running < maxParallel) {
        if (next >= queue.size()) {
            // A running child may still add a waiting variant to the queue when it ends, so the
            // harvest isn't over yet; onShotFinished starts the timer again.
            if (running > 0)
                return;
            active = false;
            if (finishedCallback)
                finishedCallback(captured, attempted);
            return;
        }
        launchOne();
    }
}

void Harvester::launchOne()
{
    const Target target = queue[next];
    ++next;
    const QString program = programFor ? programFor(target) : shotProgramFor(target);
    if (program.isEmpty() || !QFileInfo::exists(program)) {
        // With no program to run, no failure is recorded and attempted stays as it is. The next
        // variant gets its turn, since another format may use another program.
        settleSiblings(target, false, true, 0);
        if (progressCallback)
            progressCallback(target.name, false, int(queue.size()) - next);
        return;
    }
    if (shotFolder.isEmpty()) {
        // Shot files live in a folder of the harvester's own (0700).
        m_privateFolder = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/morvellan-shots-XXXXXX"));
        shotFolder = m_privateFolder->path();
    }
    const QString shotFile = QStringLiteral("%1/morvellan_shot_%2.%3")
                                 .arg(shotFolder)
                                 .arg(next)
                                 .arg(isClapPath(target.path) ? QStringLiteral("png") : QStringLiteral("bmp"));
    ++attempted;
    auto* process = new QProcess(this);
    process->setProperty("mvShotTarget", targetKey(target));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->setStandardOutputFile(QProcess::nullDevice());
    pluginscan::applyChildPolicy(*process);
    processes.append(process);
    ++running;
    connect(process, &QProcess::finished, this,
            [this, process, target, shotFile](int code, QProcess::ExitStatus status) {
                onShotFinished(process, target, shotFile, code, status);
            });
    process->start(program, shotArguments(target, shotFile));
    if (process->waitForStarted(4000)) {
        const int limit = target.waitMs > 0 ? target.waitMs : 30000;
        process->setProperty("mvShotLimit", limit);
        // The process is the timer's context, so the timer lapses once the process object is
        // deleted. The mark is set before the kill, because onShotFinished reads it to tell a
        // timeout from a crash.
        QTimer::singleShot(limit, process, [process] {
            if (process->state() != QProcess::NotRunning) {
                process->setProperty("mvShotTimedOut", true);
                process->kill();
            }
        });
    } else {
        // Cut off first so that finished can't report this child a second time. The -1 and
        // CrashExit make it an ordinary failure with no time limit behind it.
        process->disconnect(this);
        onShotFinished(process, target, shotFile, -1, QProcess::CrashExit);
    }
}

void Harvester::onShotFinished(QProcess* process, const Target& target, const QString& shotFile, int exitCode,
                               QProcess::ExitStatus status)
{
    processes.removeAll(QPointer<QProcess>(process));
    --running;
    const QString key = targetKey(target);
    const bool pictured = status == QProcess::NormalExit && exitCode == 0
        && storeShotPicture(shotFile, target.clapPluginId, target.name);
    auto settings = openShotSettings();
    if (pictured) {
        ++captured;
        if (pictureCallback)
            pictureCallback(target.clapPluginId, target.name);
    } else {
        settings->setValue(previewShotsKey(key), shotFileStamp(key));
    }
    // The limit that ran out, or 0 when no timeout struck. A timeout at 30000 is stored, so
    // chooseTargets allows 60000 next time; another kind of failure removes the stored wait and
    // isn't retried on the unchanged file.
    const int wait = process && process->property("mvShotTimedOut").toBool() ? process->property("mvShotLimit").toInt()
                                                                              : 0;
    if (wait > 0)
        settings->setValue(previewShotWaitKey(key), wait);
    else
        settings->remove(previewShotWaitKey(key));
    QFile::remove(shotFile);
    if (process)
        process->deleteLater();
    if (!key.isEmpty())
        settings->setValue(previewSeenKey(key), 2);
    settings.reset();
    // Exit codes 2 and 3 let a waiting variant of another format try. After a crash, a timeout or
    // another code the variants are filed as failed together with this target.
    const bool neverLoadsNow = status == QProcess::NormalExit && (exitCode == 2 || exitCode == 3);
    // Comes before the progress report because it may append a variant: with next at 5 and the
    // queue grown from 5 to 6, the report says 1 remaining.
    settleSiblings(target, pictured, neverLoadsNow, wait);
    if (progressCallback)
        progressCallback(target.name, pictured, int(queue.size()) - next);
    if (active)
        pumpTimer->start(step);
}

QString Harvester::statsText() const
{
    return QStringLiteral("has picture %1, tried %2, seen %3, queued earlier %4, never loads %5, file missing %6, "
                          "not hostable %7, no target %8")
               .arg(hasPicture)
               .arg(triedCount)
               .arg(seen)
               .arg(queuedEarlier)
               .arg(neverLoads)
               .arg(fileMissing)
               .arg(notHostable)
               .arg(noTarget)
        + QStringLiteral(", retried with a longer wait %1, copied from a sibling build %2").arg(retried).arg(copied);
}

void Harvester::chooseTargets(const QList<Target>& targets)
{
    // The counters start afresh, but queue, tried, stems and deferred carry over, so a later call
    // adds to what an earlier one queued. Sharing runs first, so a target that just received a
    // picture counts under hasPicture.
    hasPicture = triedCount = seen = queuedEarlier = neverLoads = fileMissing = notHostable = noTarget = retried = 0;
    copied = sharePicturesAcrossVariants(targets);
    auto settings = openShotSettings();
    for (Target target : targets) {
        const QString key = targetKey(target);
        if (key.isEmpty()) {
            ++noTarget;
            continue;
        }
        if (target.auId.isEmpty() && !QFileInfo::exists(target.path)) {
            ++fileMissing;
            continue;
        }
        if (hasPluginPicture(target.clapPluginId, target.name)) {
            ++hasPicture;
            continue;
        }
        // An equal stamp means an earlier shot failed on this same file. With a stored wait the
        // target gets the next limit, 60000 after 30000; with no wait, or one of 120000, it is
        // given up as tried.
        if (settings->value(previewShotsKey(key)).toString() == shotFileStamp(key)) {
            const QVariant stored = settings->value(previewShotWaitKey(key));
            const int limit = stored.isValid() ? nextShotLimit(stored.toInt()) : 0;
            if (limit == 0) {
                ++triedCount;
                continue;
            }
            target.waitMs = limit;
            ++retried;
        } else if (settings->value(previewSeenKey(key)).toInt() >= 2) {
            // Reached when the stamp doesn't match. The seen mark keeps the target out even after
            // its file changed, until forgetShotRecords clears it.
            ++seen;
            continue;
        }
        if (tried.contains(key)) {
            ++queuedEarlier;
            continue;
        }
        if (!pluginbrowser::isPluginFileName(target.path)) {
            ++notHostable;
            continue;
        }
        if (target.auId.isEmpty() && probeTimedOutBefore(target.path)) {
            if (!allowSlow) {
                ++neverLoads;
                continue;
            }
            target.waitMs = 120000;
        }
        tried.insert(key);
        const QString stem = pluginFileStem(target.name);
        if (!stem.isEmpty()) {
            const auto standing = stems.constFind(stem);
            if (standing != stems.constEnd()) {
                const int at = queuedIndexOf(*standing);
                // A strictly better rank takes over a queued place that hasn't been launched. Say
                // a VST2 of rank 1 waits at index 3 and its VST3 arrives: the VST3 gets index 3,
                // and the VST2 joins the waiting list, which moves to the new key.
                if (at >= 0 && formatRank(target) < formatRank(queue[at])) {
                    QList<Target> waiting = deferred.take(*standing);
                    waiting.append(queue[at]);
                    deferred.insert(key, waiting);
                    queue[at] = target;
                    stems.insert(stem, key);
                } else {
                    deferred[*standing].append(target);
                }
                continue;
            }
            stems.insert(stem, key);
        }
        queue.append(target);
    }
}

void Harvester::settleSiblings(const Target& finished, bool succeeded, bool tryOtherFormat, int limitMs)
{
    const QString key = targetKey(finished);
    const QString stem = pluginFileStem(finished.name);
    // Freed so that a later chooseTargets doesn't park a variant behind a finished target. The
    // comparison leaves the stem alone when another target stands for it.
    if (stems.value(stem) == key)
        stems.remove(stem);
    QList<Target> waiting = deferred.take(key);
    if (waiting.isEmpty())
        return;
    if (succeeded || !tryOtherFormat) {
        const QStringList sourceKeys = pluginPictureKeys(finished.clapPluginId, finished.name);
        const QString source = sourceKeys.isEmpty() ? QString() : pluginPictureSavePath(sourceKeys.first());
        auto settings = openShotSettings();
        for (const Target& t : waiting) {
            const QString own = targetKey(t);
            if (succeeded) {
                const QStringList keys = pluginPictureKeys(t.clapPluginId, t.name);
                const QString destination = keys.isEmpty() ? QString() : pluginPictureSavePath(keys.first());
                if (!destination.isEmpty() && destination != source && !hasPluginPicture(t.clapPluginId, t.name)
                    && copyPicture(source, destination)) {
                    markHarvestPicturesStale();
                    // A copied picture counts as a plug-in tried too, so the summary never
                    // says fewer were tried than pictured.
                    ++captured;
                    ++attempted;
                    if (pictureCallback)
                        pictureCallback(t.clapPluginId, t.name);
                }
            } else {
                // The stamp uses the variant's own key and file. The limit is stored along with
                // it, so a timeout at 30000 offers the variant 60000 later; with a limit of 0,
                // false leaves an older wait in place.
                recordFailure(*settings, own, limitMs, false);
            }
            settings->setValue(previewSeenKey(own), 2);
        }
        return;
    }
    std::stable_sort(waiting.begin(), waiting.end(),
                     [](const Target& a, const Target& b) { return formatRank(a) < formatRank(b); });
    const Target first = waiting.takeFirst();
    // The best ranked variant goes to the end of the queue and takes over from the finished
    // target: the rest wait behind its key and the stem points to it, so its own failure can hand
    // on to the next.
    queue.append(first);
    const QString firstKey = targetKey(first);
    if (!waiting.isEmpty())
        deferred.insert(firstKey, waiting);
    if (!stem.isEmpty())
        stems.insert(stem, firstKey);
}

void Harvester::allowRetry(const QList<Target>& targets)
{
    // This clears the harvester's own memory; the records in the settings need forgetShotRecords.
    // allowSlow stays on for later choices too.
    for (const Target& t : targets)
        tried.remove(targetKey(t));
    allowSlow = true;
}

int Harvester::queuedIndexOf(const QString& key) const
{
    // Starts at next, so a target already launched isn't found and can't be swapped out.
    for (int i = next; i < queue.size(); ++i)
        if (targetKey(queue[i]) == key)
            return i;
    return -1;
}

} // namespace pluginshot
