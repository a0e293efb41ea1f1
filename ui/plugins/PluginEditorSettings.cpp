/*
 * Keeps facts about plug-in editors in QSettings maps and lists, looked up by a key made from the
 * plug-in's file path. Scales, resize corners and the habit lists are read through an in-memory
 * cache, so their writers update store and cache together. Editor sizes bypass that cache: they
 * are read straight from the store, and staged ones gather in memory until a timer writes them in
 * one go. The shared state sits in function-local statics without a lock, so calls belong on one
 * thread.
 */
#include "ui/plugins/PluginEditorSettings.h"

#include "app/core/SettingsKeys.h"
#include "plugins/vst3/Vst3Logs.h"
#include "services/crash/Blackbox.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#include <cmath>

namespace pluginui {

namespace {

QHash<QString, QVariant>& settingsCache()
{
    static QHash<QString, QVariant> cache;
    return cache;
}

QHash<QString, bool>& vendorRuleCache()
{
    static QHash<QString, bool> cache;
    return cache;
}

QHash<QString, QSize>& stagedSizes()
{
    static QHash<QString, QSize> sizes;
    return sizes;
}

QTimer* flushTimer()
{
    // The timer is a child of the application object and dies with it. QPointer then turns null,
    // so a later call builds a new timer instead of using a dangling pointer.
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(400);
        QObject::connect(timer, &QTimer::timeout, [] { flushStagedEditorSizes(); });
    }
    return timer;
}

bool listContains(const QString& setting, const QString& key)
{
    return cachedPluginSetting(setting).toStringList().contains(key);
}

void addToList(const QString& setting, const QString& key)
{
    // Starts from the stored list rather than the cached one, so the append cannot drop entries
    // that the cache has not seen.
    QSettings settings;
    QStringList list = settings.value(setting).toStringList();
    if (list.contains(key))
        return;
    list.append(key);
    settings.setValue(setting, list);
    // Without this, listContains would go on answering from the list cached before the append.
    settingsCache().insert(setting, list);
}

} // namespace

QHash<std::int32_t, QString>& editorPluginPaths()
{
    static QHash<std::int32_t, QString> paths;
    return paths;
}

QSet<std::int32_t>& freshlyAttachedEditors()
{
    static QSet<std::int32_t> ids;
    return ids;
}

std::function<QString(std::int32_t)>& enginePluginPath()
{
    static std::function<QString(std::int32_t)> lookup;
    return lookup;
}

std::function<QString(const QString&)>& pluginVendorLookup()
{
    static std::function<QString(const QString&)> lookup;
    return lookup;
}

QString editorSettingsKeyForPath(const QString& path)
{
    if (path.isEmpty())
        return {};
    // Backslashes go first so that cleanPath can resolve the steps between them on every platform:
    // C:\Plug\..\VST\A.vst3 becomes c:/vst/a.vst3. Stored entries depend on this exact form, so
    // changing it orphans them.
    QString cleaned = path;
    cleaned.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir::cleanPath(cleaned).toLower();
}

QString editorSettingsKey(std::int32_t pluginId)
{
    // The path recorded for the editor wins; the engine is asked only when there is none. If both
    // fail, the key is empty, which the callers treat as an unknown plug-in.
    QString path = editorPluginPaths().value(pluginId);
    if (path.isEmpty() && enginePluginPath())
        path = enginePluginPath()(pluginId);
    return editorSettingsKeyForPath(path);
}

QVariant cachedPluginSetting(const QString& settingsKey)
{
    auto& cache = settingsCache();
    if (auto it = cache.constFind(settingsKey); it != cache.constEnd())
        return it.value();
    // An absent setting is cached too, as an invalid QVariant. A writer that changes the store
    // must therefore also insert into the cache, or readers keep the old value.
    const QVariant value = QSettings().value(settingsKey);
    cache.insert(settingsKey, value);
    return value;
}

namespace {
int& stretchSwitch() // -1 not read yet
{
    static int value = -1;
    return value;
}
} // namespace

bool stretchExperimentEnabled()
{
    // The program's one settings store, like every other setting.
    if (stretchSwitch() < 0)
        stretchSwitch() = QSettings().value(settingskey::stretchPluginWindows, false).toBool() ? 1 : 0;
    return stretchSwitch() == 1;
}

void setStretchExperiment(bool on)
{
    QSettings().setValue(settingskey::stretchPluginWindows, on);
    stretchSwitch() = on ? 1 : 0;
    vst3host::stretchLog("experiment switched %s", on ? "on" : "off");
}

void resetPluginSettingsCaches()
{
    // Back to the unread state, so the next query reads the store again.
    stretchSwitch() = -1;
    settingsCache().clear();
    vendorRuleCache().clear();
    // Staged sizes are dropped here, not written. A timer that is still running then finds nothing
    // to flush.
    stagedSizes().clear();
}

QSize rememberedEditorSize(std::int32_t pluginId)
{
    const QString key = editorSettingsKey(pluginId);
    if (key.isEmpty())
        return {};
    // Reads the store only, so a size that is still staged does not show up here until the flush.
    const QVariantMap map = QSettings().value(settingskey::pluginEditorSizes).toMap();
    const auto it = map.constFind(key);
    return it == map.constEnd() ? QSize() : it.value().toSize();
}

void rememberEditorSize(std::int32_t pluginId, const QSize& size)
{
    // remove() is true only if the id was in the set, so the first call after an attach uses up
    // the mark, even when the checks below then turn the size down.
    if (!freshlyAttachedEditors().remove(pluginId))
        return;
    const QString key = editorSettingsKey(pluginId);
    if (key.isEmpty() || !size.isValid() || size.isEmpty())
        return;
    QSettings settings;
    QVariantMap map = settings.value(settingskey::pluginEditorSizes).toMap();
    // An unchanged size causes neither a write nor a log note. A missing entry converts to an
    // invalid QSize, which cannot equal the valid size checked above.
    if (map.value(key).toSize() == size)
        return;
    map.insert(key, size);
    settings.setValue(settingskey::pluginEditorSizes, map);
    blackbox::note("editor size remembered: %dx%d %s", size.width(), size.height(),
                   QFileInfo(key).fileName().toUtf8().constData());
}

void stageEditorSize(const QString& key, const QSize& size)
{
    if (key.isEmpty() || !size.isValid() || size.isEmpty())
        return;
    // A newer size for the same key replaces the older one, and start() restarts the wait: sizes
    // staged at 0, 300 and 600 ms lead to one write at about 1000 ms.
    stagedSizes().insert(key, size);
    flushTimer()->start();
}

void flushStagedEditorSizes()
{
    auto& staged = stagedSizes();
    if (staged.isEmpty())
        return;
    QSettings settings;
    // Merges into the map as stored now, so the sizes of other plug-ins survive the write.
    QVariantMap map = settings.value(settingskey::pluginEditorSizes).toMap();
    for (auto it = staged.constBegin(); it != staged.constEnd(); ++it)
        map.insert(it.key(), it.value());
    staged.clear();
    settings.setValue(settingskey::pluginEditorSizes, map);
}

bool hasStagedEditorSizes()
{
    return !stagedSizes().isEmpty();
}

double editorScaleFor(std::int32_t pluginId)
{
    const QString key = editorSettingsKey(pluginId);
    if (key.isEmpty())
        return 1.0;
    const QVariant entry = cachedPluginSetting(settingskey::pluginEditorScales).toMap().value(key);
    bool ok = false;
    const double scale = entry.toDouble(&ok);
    // Both limits are accepted: 0.25 and 2.0 pass, while 2.5, text or a missing entry gives 1.0.
    // NaN would slip past both comparisons, hence the isfinite test.
    if (!entry.isValid() || !ok || !std::isfinite(scale) || scale < 0.25 || scale > 2.0)
        return 1.0;
    return scale;
}

void saveEditorScale(std::int32_t pluginId, double scale)
{
    const QString key = editorSettingsKey(pluginId);
    if (key.isEmpty())
        return;
    QSettings settings;
    QVariantMap map = settings.value(settingskey::pluginEditorScales).toMap();
    // Dropping the entry loses nothing that matters, since editorScaleFor answers 1.0 for a
    // missing one: 1.0005 is removed, 1.25 is stored.
    if (std::fabs(scale - 1.0) < 0.001)
        map.remove(key);
    else
        map.insert(key, scale);
    settings.setValue(settingskey::pluginEditorScales, map);
    settingsCache().insert(settingskey::pluginEditorScales, map);
}

bool ignoresHostResize(std::int32_t pluginId)
{
    const QString key = editorSettingsKey(pluginId);
    return !key.isEmpty() && listContains(settingskey::pluginIgnoresHostResize, key);
}

void markIgnoresHostResize(std::int32_t pluginId)
{
    if (const QString key = editorSettingsKey(pluginId); !key.isEmpty())
        addToList(settingskey::pluginIgnoresHostResize, key);
}

QPoint rememberedOwnResizeCorner(std::int32_t pluginId)
{
    const QString key = editorSettingsKey(pluginId);
    if (key.isEmpty())
        return {};
    // A missing entry gives QPoint(0, 0), which callers cannot tell from a stored zero inset.
    return cachedPluginSetting(settingskey::pluginOwnResizeCorner).toMap().value(key).toPoint();
}

void rememberOwnResizeCorner(std::int32_t pluginId, const QPoint& inset)
{
    const QString key = editorSettingsKey(pluginId);
    if (key.isEmpty())
        return;
    QSettings settings;
    QVariantMap map = settings.value(settingskey::pluginOwnResizeCorner).toMap();
    map.insert(key, inset);
    settings.setValue(settingskey::pluginOwnResizeCorner, map);
    settingsCache().insert(settingskey::pluginOwnResizeCorner, map);
}

bool isOwnCornerOnly(std::int32_t pluginId)
{
    const QString key = editorSettingsKey(pluginId);
    return !key.isEmpty() && listContains(settingskey::pluginOwnCornerOnly, key);
}

void markOwnCornerOnly(std::int32_t pluginId)
{
    if (const QString key = editorSettingsKey(pluginId); !key.isEmpty())
        addToList(settingskey::pluginOwnCornerOnly, key);
}

bool isPictureOnly(std::int32_t pluginId)
{
    const QString key = editorSettingsKey(pluginId);
    return !key.isEmpty() && listContains(settingskey::pluginPictureOnly, key);
}

void markPictureOnly(std::int32_t pluginId)
{
    if (const QString key = editorSettingsKey(pluginId); !key.isEmpty())
        addToList(settingskey::pluginPictureOnly, key);
}

QString pluginModuleVendor(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir()) {
        for (const char* name : {"Contents/Resources/moduleinfo.json", "Contents/moduleinfo.json"}) {
            QFile file(path + QLatin1Char('/') + QLatin1String(name));
            // A file that cannot be opened or exceeds 4 MiB is passed over and the next location
            // is tried, as it is when the JSON is broken or names no vendor.
            if (!file.open(QIODevice::ReadOnly) || file.size() > (4 << 20))
                continue;
            const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
            const QString vendor = root.value(QStringLiteral("Factory Info")).toObject().value(QStringLiteral("Vendor")).toString();
            if (!vendor.isEmpty())
                return vendor.left(160);
        }
    }
    // Reached for plain files and for bundles whose JSON gave no vendor. Both routes cut the name
    // to 160 characters.
    if (pluginVendorLookup())
        return pluginVendorLookup()(path).left(160);
    return {};
}

bool vendorHasOwnResizeCorner(std::int32_t pluginId)
{
    // Here the engine's path comes first and the recorded one is the fallback, the reverse of
    // editorSettingsKey.
    QString path = enginePluginPath() ? enginePluginPath()(pluginId) : QString();
    if (path.isEmpty())
        path = editorPluginPaths().value(pluginId);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (path.isEmpty())
        return false;
    auto& cache = vendorRuleCache();
    if (auto it = cache.constFind(path); it != cache.constEnd())
        return it.value();
    // The path test is cheap and comes first; only when it fails are the module files read or the
    // back end asked.
    bool answer = path.contains(QLatin1String("arturia"), Qt::CaseInsensitive);
    if (!answer)
        answer = pluginModuleVendor(path).contains(QLatin1String("Arturia"), Qt::CaseInsensitive);
    // A negative answer is kept as well, so a vendor lookup installed later does not change it
    // until the caches are reset.
    cache.insert(path, answer);
    return answer;
}

} // namespace pluginui
