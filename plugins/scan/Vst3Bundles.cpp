/*
 * Finds the root and program files of VST3 bundles from path text and folder contents, and reads
 * moduleinfo.json for class ids, vendors and sub-categories. The readers first reduce the path to
 * a bundle root or prefix, then try the two places moduleInfoFiles gives, in that order.
 * vst3ClassAndVendor scans the text with patterns, while readVst3ModuleInfo and parseModuleInfo
 * parse it as JSON. Only parseModuleInfo remembers its answers, in a table shared by all threads
 * behind a mutex; clearModuleInfoCache empties that table and the folder listings together.
 */
#include "plugins/scan/Vst3Bundles.h"

#include "plugins/scan/FolderListing.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <mutex>

namespace pluginscan {

namespace {

const QLatin1String kContents("/Contents/");
const QLatin1String kAudioClass("Audio Module Class");
// This system's 64-bit program folder inside a bundle and its program suffix.
const QLatin1String kProgramFolder("x86_64-linux");
const QLatin1String kProgramFilter("*.so");

QStringList moduleInfoFiles(const QString& root)
{
    return { root + QStringLiteral("/Contents/moduleinfo.json"),
             root + QStringLiteral("/Contents/Resources/moduleinfo.json") };
}

} // namespace

QString vst3BundleRoot(const QString& path)
{
    // The text alone decides here, so the bundle need not exist:
    // "/a/Foo.vst3/Contents/x86_64-linux/Foo.so" gives "/a/Foo.vst3".
    const qsizetype at = path.indexOf(kContents, 0, Qt::CaseInsensitive);
    if (at >= 0)
        return path.left(at);
    // A single-file plug-in has the same suffix, so only the file system can tell it from a bundle
    // folder.
    if (path.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive) && QFileInfo(path).isDir())
        return path;
    return {};
}

bool isVst3BundlePath(const QString& path)
{
    return path.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive) || path.contains(kContents, Qt::CaseInsensitive);
}

namespace {

/** Backslashes of Windows paths (as projects made there carry them) read as "/". */
QString withForwardSlashes(const QString& path)
{
    return QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

} // namespace

QString vst3BundlePrefix(const QString& path)
{
    // Only text is used, so a path from another system works too: "C:\VST3\Foo.vst3\Contents\a"
    // gives "C:/VST3/Foo.vst3", the 5 added to the index being the length of ".vst3".
    const QString converted = withForwardSlashes(path);
    const qsizetype at = converted.toLower().indexOf(QLatin1String(".vst3"));
    return at < 0 ? QString() : converted.left(at + 5);
}

BundlePlatforms bundlePlatformFolders(const QString& root)
{
    BundlePlatforms flags;
    const QStringList names = QDir(root + QStringLiteral("/Contents"))
                                  .entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names) {
        const QString lower = name.toLower();
        // "x86-win" must be tested before the "-win" suffix, which it also ends with; otherwise
        // 32-bit Windows folders would count as otherWindows.
        if (lower == QLatin1String("macos"))
            flags.macos = true;
        else if (lower.endsWith(QLatin1String("-linux")))
            flags.linux = true;
        else if (lower == QLatin1String("x86-win"))
            flags.x86Windows = true;
        else if (lower.endsWith(QLatin1String("-win")))
            flags.otherWindows = true;
    }
    return flags;
}

QString vst3LoadBinary(const QString& path)
{
    if (!QFileInfo(path).isDir())
        return path;
    const QDir folder(path + QStringLiteral("/Contents/") + kProgramFolder);
    const QStringList files = folder.entryList({ kProgramFilter }, QDir::Files, QDir::NoSort);
    // The listing is unsorted, so with several ".so" files the first is whichever the file system
    // names first. A bundle without one gives back the folder path, not an empty string.
    return files.isEmpty() ? path : folder.path() + QLatin1Char('/') + files.first();
}

QString vst3WindowsBinary(const QString& path)
{
    QString found;
    const QFileInfo info(path);
    if (info.isDir()) {
        // The 64-bit folder comes first and ends the search, so the 32-bit program is found only
        // in a bundle without a 64-bit one.
        for (const char* arch : { "x86_64-win", "x86-win" }) {
            const QDir folder(path + QStringLiteral("/Contents/") + QLatin1String(arch));
            const QStringList files = folder.entryList({ QStringLiteral("*.vst3") }, QDir::Files, QDir::NoSort);
            if (!files.isEmpty()) {
                found = folder.absoluteFilePath(files.first());
                break;
            }
        }
    } else {
        found = info.absoluteFilePath();
    }
    if (found.isEmpty())
        return {};
    // The first two bytes decide, since a ".vst3" file can also be a program of another system. A
    // file shorter than two bytes fails the comparison as well.
    QFile file(found);
    if (!file.open(QIODevice::ReadOnly) || file.read(2) != "MZ")
        return {};
    return found;
}

ClassAndVendor vst3ClassAndVendor(const QString& path, const QString& wantedName)
{
    // Matches innermost objects only, those with no braces inside. This picks single class entries
    // out of the text without parsing it, so text that is not strict JSON can still give an
    // answer.
    static const QRegularExpression block(QStringLiteral("\\{[^{}]*\\}"));
    static const QRegularExpression cid(QStringLiteral("\"CID\"\\s*:\\s*\"([0-9A-Fa-f]{32})\""));
    static const QRegularExpression category(QStringLiteral("\"Category\"\\s*:\\s*\"([^\"]*)\""));
    static const QRegularExpression name(QStringLiteral("\"Name\"\\s*:\\s*\"([^\"]*)\""));
    static const QRegularExpression vendor(QStringLiteral("\"Vendor\"\\s*:\\s*\"([^\"]*)\""));

    const QString converted = withForwardSlashes(path);
    QString root = vst3BundleRoot(converted);
    if (root.isEmpty())
        root = converted;
    QString text;
    bool opened = false;
    for (const QString& file : moduleInfoFiles(root)) {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) {
            text = QString::fromUtf8(f.readAll());
            opened = true;
            break;
        }
    }
    ClassAndVendor out;
    if (!opened)
        return out;
    bool taken = false;
    for (auto it = block.globalMatch(text); it.hasNext();) {
        const QString body = it.next().captured(0);
        const auto id = cid.match(body);
        if (!id.hasMatch() || category.match(body).captured(1) != kAudioClass)
            continue;
        const bool same = name.match(body).captured(1).compare(wantedName, Qt::CaseInsensitive) == 0;
        // The first audio class is taken provisionally and a later one with the wanted name
        // replaces its id. With classes "A" and "B" and "b" wanted, A is stored first, then B
        // overwrites the id and the search ends.
        if (!taken || same) {
            taken = true;
            out.classId = id.captured(1).toUpper();
            const auto v = vendor.match(body);
            if (v.hasMatch())
                out.vendor = v.captured(1);
        }
        if (same)
            break;
    }
    // With no vendor from a class, the first "Vendor" anywhere in the text serves, such as the
    // factory's. The vendor can therefore be set while classId is empty.
    if (out.vendor.isEmpty())
        out.vendor = vendor.match(text).captured(1);
    return out;
}

} // namespace pluginscan

QString pluginFingerprint(const QString& path)
{
    // Measures the program file rather than the bundle folder, so replacing the binary inside
    // changes the text. A file of 1000 bytes changed at 5000 ms gives "1000-5000-b22".
    const QFileInfo info(pluginscan::vst3LoadBinary(path));
    return QStringLiteral("%1-%2-b%3").arg(info.size()).arg(info.lastModified().toMSecsSinceEpoch()).arg(22);
}

// One instrument among the audio classes is enough for 1, whatever its position. A file that
// cannot be opened or has no audio class passes the question on to the second place;
// parseModuleInfo, in contrast, stops at the first file that opens.
int readVst3ModuleInfo(const QString& path)
{
    const QString root = pluginscan::vst3BundleRoot(path);
    if (root.isEmpty())
        return -1;
    for (const QString& name : pluginscan::moduleInfoFiles(root)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        bool audioClass = false;
        for (const QJsonValue& c : object.value(QStringLiteral("Classes")).toArray()) {
            const QJsonObject cls = c.toObject();
            if (cls.value(QStringLiteral("Category")).toString() != pluginscan::kAudioClass)
                continue;
            for (const QJsonValue& sub : cls.value(QStringLiteral("Sub Categories")).toArray())
                if (sub.toString().compare(QLatin1String("Instrument"), Qt::CaseInsensitive) == 0)
                    return 1;
            audioClass = true;
        }
        if (audioClass)
            return 0;
    }
    return -1;
}

namespace vst3bundle {

namespace {

struct ModuleInfoMemo {
    std::mutex mutex;
    QHash<QString, pluginscan::ModuleSummary> summaries; // by bundle prefix
};

ModuleInfoMemo& moduleInfoMemo()
{
    // Never destroyed: the finder's workers may still ask at exit.
    static ModuleInfoMemo* memo = new ModuleInfoMemo;
    return *memo;
}

} // namespace

pluginscan::ModuleSummary parseModuleInfo(const QString& path)
{
    ModuleInfoMemo& memo = moduleInfoMemo();
    const QString key = pluginscan::vst3BundlePrefix(path);
    if (key.isEmpty())
        return {};
    {
        // The lock covers just the lookup, so a slow disk read does not hold up other threads. Two
        // threads may then read the same bundle at once, and the later insert replaces the earlier
        // one.
        std::lock_guard lock(memo.mutex);
        const auto found = memo.summaries.constFind(key);
        if (found != memo.summaries.constEnd())
            return *found;
    }
    pluginscan::ModuleSummary summary;
    for (const QString& name : pluginscan::moduleInfoFiles(key)) {
        QFile file(name);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
        summary.vendor = object.value(QStringLiteral("Factory Info")).toObject().value(QStringLiteral("Vendor")).toString();
        for (const QJsonValue& c : object.value(QStringLiteral("Classes")).toArray()) {
            const QJsonObject cls = c.toObject();
            if (cls.value(QStringLiteral("Category")).toString() != pluginscan::kAudioClass)
                continue;
            for (const QJsonValue& sub : cls.value(QStringLiteral("Sub Categories")).toArray())
                summary.subCategories.append(sub.toString());
            break;
        }
        break; // the second file is not tried once the first opens
    }
    std::lock_guard lock(memo.mutex);
    // An empty summary is stored as well, so a bundle without module information is not searched
    // again until forgetModuleInfo runs.
    memo.summaries.insert(key, summary);
    return summary;
}

void forgetModuleInfo()
{
    ModuleInfoMemo& memo = moduleInfoMemo();
    std::lock_guard lock(memo.mutex);
    memo.summaries.clear();
}

} // namespace vst3bundle

void clearModuleInfoCache()
{
    vst3bundle::forgetModuleInfo();
    pluginscan::dropFolderListings();
}
