/*
 * Works out which plug-ins get a card and what each card says. listedPlugins() merges the stored
 * lists, the slow-load records and the built-in slow loaders into one ordered list without
 * duplicates. buildReadyEntries() then turns each path into an entry: flags and figures first, one
 * state picked by priority, and last the details text that depends on them. Copy state, free
 * memory and module use are asked through services(), whose functions can be replaced or left
 * empty. The total memory budget is read once and kept until forgetMemoryBudget().
 */
#include "ui/settings/ReadyList.h"

#include "engine/devices/EngineMeasurements.h"
#include "plugins/load/IsolatedHosts.h"
#include "plugins/readycopy/ReadyCopyPlan.h"
#include "plugins/readycopy/ReadyCopyRecords.h"
#include "plugins/scan/PluginCatalogue.h"
#include "plugins/vst3/ReadyCopies.h"
#include "plugins/vst3/Vst3Module.h"
#include "ui/settings/PluginsPage.h"
#include "ui/settings/SettingsDialog.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <optional>

namespace readypage {

namespace {

// 2 GiB, used in two ways: as the spare memory required on top of a copy's cost, and as the size
// assumed when there is neither a measured nor a built-in figure. The details texts spell out "2
// GB" by hand and have to change with it.
constexpr std::uint64_t kTwoGiB = 2147483648ull;
constexpr std::uint64_t kLoadedModuleBytes = 268435456ull;

struct Budget
{
    // Tells a stored 0, meaning the memory is unknown, from a budget that has not been read yet.
    bool known = false;
    std::uint64_t bytes = 0;
};

Budget& budget()
{
    static Budget b;
    return b;
}

Services realServices()
{
    // Each toUtf8() result is a temporary that lives until the end of its call, so the char
    // pointer passed on is valid only during that call.
    Services s;
    s.copyState = [](const QString& path) { return int(vst3host::readyCopyState(path.toUtf8().constData())); };
    s.copyElapsedMs = [](const QString& path) { return vst3host::readyCopyBuildAgeMs(path.toUtf8().constData()); };
    s.availableMemory = [] { return engine::availablePhysicalMemory(); };
    s.totalMemory = [] { return engine::totalPhysicalMemory(); };
    s.moduleInUse = [](const QString& path) { return vst3host::isPluginModuleInUse(path.toUtf8().constData()); };
    s.dropCopy = [](const QString& path) { vst3host::dropReadyCopy(path.toUtf8().constData()); };
    s.releaseAll = [] { vst3host::releaseAllReadyCopies(); };
    s.startCopies = [] { return readycopy::startReadyCopies(); };
    return s;
}

bool listHolds(const QStringList& list, const QString& path)
{
    // Compares by folded path rather than plain text, so two spellings of one plug-in count as a
    // match.
    return std::any_of(list.begin(), list.end(), [&](const QString& e) { return samePlugin(e, path); });
}

QStringList storedList(const char* key)
{
    return QSettings().value(QLatin1String(key)).toStringList();
}

/** The value under the path's key form, else under a key naming the same plug-in. */
QVariant mapValue(const QVariantMap& map, const QString& path)
{
    const auto exact = map.constFind(pluginPathKey(path));
    if (exact != map.constEnd())
        return exact.value();
    // Catches records whose key was stored in another spelling; it folds both paths for every
    // entry, so it runs only after the direct lookup has missed.
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        if (samePlugin(it.key(), path))
            return it.value();
    return QVariant();
}

std::int64_t storedNumber(const char* key, const QString& path)
{
    // A missing record gives an invalid QVariant, which reads as 0, so callers treat 0 as "nothing
    // recorded".
    return mapValue(QSettings().value(QLatin1String(key)).toMap(), path).toLongLong();
}

QString withoutAbout(const QString& text)
{
    // QString::remove() edits in place, hence the copy. It lets a sentence say "has 8.0 GB" where
    // memorySizeText() gave "about 8.0 GB".
    return QString(text).remove(QStringLiteral("about "), Qt::CaseSensitive);
}

} // namespace

Services& services()
{
    // Filled once, on first use; the reference lets a caller swap single functions until
    // restoreServices() assigns the whole set again.
    static Services s = realServices();
    return s;
}

void restoreServices()
{
    services() = realServices();
}

bool samePlugin(const QString& a, const QString& b)
{
    return pluginspage::foldedPath(a) == pluginspage::foldedPath(b);
}

QStringList listedPlugins()
{
    // Has to come before the lists are read, so that everything below works on the normalised
    // settings.
    readycopy::normalizeSettings();
    const QVariantMap slowLoads = QSettings().value(QStringLiteral("plugins/slowLoads")).toMap();
    const QStringList removed = storedList("plugins/readyRemoved");

    // Card order starts here: always-ready plug-ins, then pinned ones, then measured ones, then
    // built-in slow loaders. A plug-in found in several sources keeps its first place. Files that
    // don't exist are skipped here, but their settings stay. This loop does not look at the
    // removed list, so removing a plug-in also means taking it out of both of these lists.
    QStringList result;
    for (const char* key : {"plugins/readyAlways", "plugins/readyPinned"})
        for (const QString& path : storedList(key))
            if (!listHolds(result, path) && QFileInfo::exists(path))
                result.append(path);

    QList<QPair<qint64, QString>> measured;
    for (auto it = slowLoads.constBegin(); it != slowLoads.constEnd(); ++it) {
        const QString& path = it.key();
        // The removed list is what keeps a measured plug-in from coming back, since its slow-load
        // record stays in the settings.
        if (listHolds(result, path) || listHolds(removed, path))
            continue;
        readycopy::applyHandoverGuard();
        if (!QFileInfo::exists(path))
            continue;
        measured.append({it.value().toLongLong(), path});
    }
    // The most recently opened first; equal times keep the map's order.
    std::stable_sort(measured.begin(), measured.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& pair : measured)
        result.append(pair.second);

    for (const QString& path : readycopy::builtInSlowLoadersPresent())
        if (!listHolds(result, path))
            result.append(path);
    return result;
}

QList<ReadyEntry> buildReadyEntries()
{
    const bool keepSlow = effectiveKeepSlowReady();
    const QStringList known = readycopy::builtInSlowLoadersPresent();
    // An empty function counts as unknown (0), because calling an empty std::function throws. The
    // value is read once, so all cards of one pass are judged against the same free memory.
    const std::uint64_t avail = services().availableMemory ? services().availableMemory() : 0;
    const QStringList paths = listedPlugins();
    const QStringList alwaysList = storedList("plugins/readyAlways");
    const QStringList pinnedList = storedList("plugins/readyPinned");
    const QStringList excluded = storedList("plugins/readyExcluded");
    const QVariantMap slowLoads = QSettings().value(QStringLiteral("plugins/slowLoads")).toMap();
    const std::uint64_t total = totalMemoryBudget();

    QList<ReadyEntry> entries;
    entries.reserve(paths.size());
    for (const QString& path : paths) {
        ReadyEntry e;
        e.path = path;
        e.name = QFileInfo(path).completeBaseName();
        e.always = listHolds(alwaysList, path);
        e.pinned = listHolds(pinnedList, path);
        const std::optional<readycopy::BuiltInSlowLoader> row = readycopy::findSlowLoadEntry(path);
        // Only for plug-ins that are listed without the user's choice; pinned or always-ready ones
        // get their own wording and rules instead.
        e.knownSlow = !e.pinned && !e.always && listHolds(known, path);
        QString failCode;
        const int verdict = readycopy::safetyVerdict(path, &failCode);
        const bool failed = verdict == 2;
        if ((e.pinned || e.always) && !failed) {
            readycopy::applyHandoverGuard();
            // Only verdict 1 or a built-in row clears the mark. Failed plug-ins skip this block
            // and keep the default of false, since their details already give the reason for the
            // failure.
            e.untested = verdict != 1 && !row;
        }
        // Pinned, always-ready and known slow plug-ins don't wait for the background check; the
        // others do until mayUse() accepts them.
        const bool checking = !e.pinned && !e.always && !e.knownSlow && !failed && !readycopy::mayUse(path);
        const std::int64_t measuredMs = storedNumber("plugins/slowLoadMs", path);
        // A measurement from this computer wins over the built-in figure; 0 means neither exists,
        // which drops the "Takes ... seconds" line and leaves progress at -1.
        e.loadMs = measuredMs >= 1 ? measuredMs : (row ? row->loadMs : 0);
        const std::int64_t measuredBytes = storedNumber("plugins/slowLoadBytes", path);
        e.memoryKnown = measuredBytes > 0 || e.knownSlow;
        // The 2 GiB fallback is a working figure only: memoryKnown stays false for it, so the
        // details say the use is still to be measured.
        e.bytes = measuredBytes > 0 ? measuredBytes : (row ? row->memoryMb * 1048576 : std::int64_t(kTwoGiB));
        e.enabled = !listHolds(excluded, path);
        // Judges total memory, not free memory. With 8 GiB in the machine and a cost of 7 GiB, 8 <
        // 7 + 2 holds and the card says Needs more memory. An unknown total (0) never blocks, nor
        // does it apply to plug-ins the user chose.
        const bool needsMore = !e.pinned && !e.always && total != 0 && total < readyCopyCostBytes(path) + kTwoGiB;
        // Needs an unused count of 3 or more and no slow-load record, so a plug-in with such a
        // record is never shown as paused.
        const bool paused = !e.pinned && !e.always && !mapValue(slowLoads, path).isValid()
                            && storedNumber("plugins/readyUnused", path) > 2;
        const int copy = services().copyState ? services().copyState(path) : 0;

        // The first match wins, so the order is the rule. Off hides everything else, and a failed
        // check outranks an existing copy. A built or building copy is shown as such even when
        // memory is short. Always-ready plug-ins skip the free-memory test, as does an unknown
        // amount (0); pinned ones still go through it.
        if (!keepSlow || !e.enabled)
            e.state = Off;
        else if (failed)
            e.state = CantBePrepared;
        else if (copy == 2)
            e.state = Ready;
        else if (copy == 1)
            e.state = Preparing;
        else if (needsMore)
            e.state = NeedsMoreMemory;
        else if (paused)
            e.state = Paused;
        else if (checking)
            e.state = CheckingFirst;
        else if (e.always || avail == 0)
            e.state = Waiting;
        else if (avail < memoryNeeded(path) + kTwoGiB)
            e.state = WaitingForMemory;
        else
            e.state = Waiting;

        if (e.state == Preparing) {
            e.elapsedMs = services().copyElapsedMs ? services().copyElapsedMs(path) : -1;
            // Elapsed over expected time: 3000 ms of 12000 ms gives 0.25. The cap of 0.97 keeps a
            // slow build from looking finished, as only copy state 2 means Ready. Without a known
            // load time or age it stays -1.
            if (e.loadMs > 0 && e.elapsedMs >= 0)
                e.progress = std::clamp(double(e.elapsedMs) / double(e.loadMs), 0.0, 0.97);
        }

        QStringList lines;
        if (e.always)
            lines << SettingsDialog::tr("Always kept ready: prepared every launch, whatever else happens.");
        else if (e.pinned)
            lines << SettingsDialog::tr("Added by you.");
        if (failed)
            lines << SettingsDialog::tr("Not prepared: %1. Morvellan checks it again after it or Morvellan is updated.")
                         .arg(failReasonText(failCode));
        if (e.untested)
            lines << SettingsDialog::tr("Untested: it may freeze Morvellan when opened from a prepared copy.");
        if (checking)
            lines << SettingsDialog::tr("Morvellan first checks, in the background, that it opens safely from a "
                                        "prepared copy. It is prepared once that check passes.");
        if (e.knownSlow)
            lines << SettingsDialog::tr("Known to be slow; not measured on this computer yet.");
        // Adding 500 before the integer division rounds to the nearest second: 3499 ms shows 3,
        // 3500 ms shows 4.
        if (e.loadMs > 0)
            lines << SettingsDialog::tr("Takes %1%2 seconds to open unprepared.")
                         .arg(e.knownSlow ? SettingsDialog::tr("about ") : QString())
                         .arg((e.loadMs + 500) / 1000);
        if (e.memoryKnown)
            lines << SettingsDialog::tr("Uses %1 of memory while prepared.").arg(memorySizeText(e.bytes));
        else
            lines << SettingsDialog::tr("Its memory use is measured the first time you open it.");
        if (needsMore)
            lines << SettingsDialog::tr("This computer has %1 of memory, and preparing it needs %2 plus 2 GB left free, "
                                        "so it is not prepared automatically. Always Keep Ready prepares it anyway.")
                         .arg(withoutAbout(memorySizeText(std::int64_t(total))), memorySizeText(e.bytes));
        else if (paused)
            lines << SettingsDialog::tr("Paused: prepared in your last %1 sessions and never opened on this computer. "
                                        "Opening it, or Resume, turns this back on.")
                         .arg(3);
        if (e.state == WaitingForMemory)
            lines << SettingsDialog::tr("Waiting for memory: preparing it needs %1 free plus 2 GB to spare, and %2 is "
                                        "free now. It starts by itself once there is room. Always Keep Ready prepares "
                                        "it anyway.")
                         .arg(withoutAbout(memorySizeText(std::int64_t(memoryNeeded(path)))),
                              withoutAbout(memorySizeText(std::int64_t(avail))));
        e.details = lines.join(QLatin1Char('\n'));
        entries.append(e);
    }
    return entries;
}

std::uint64_t totalMemoryBudget()
{
    Budget& b = budget();
    if (!b.known) {
        b.known = true;
        static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
        const QString text = qEnvironmentVariable("MORVELLAN_READY_COPIES_TOTAL_RAM_MB");
        bool ok = false;
        // The pattern lets only plain digits through, so "-5" or "8 GB" falls back to the
        // machine's memory, as does a number too large for 64 bits. "16384" gives 17179869184
        // bytes. An explicit "0" is accepted and means unknown, which switches off the Needs more
        // memory test.
        const qulonglong mb = digits.match(text).hasMatch() ? text.toULongLong(&ok) : 0;
        if (ok)
            b.bytes = std::uint64_t(mb) * 1048576ull;
        else
            b.bytes = services().totalMemory ? services().totalMemory() : 0;
    }
    return b.bytes;
}

void forgetMemoryBudget()
{
    budget() = Budget();
}

QString memorySizeText(std::int64_t bytes)
{
    const double mb = double(bytes) / 1048576.0;
    // The switch is at 1000 MB, not 1024, so 1000 MB shows as "about 1.0 GB" (0.98 rounded).
    if (mb >= 1000.0)
        return SettingsDialog::tr("about %1 GB").arg(double(bytes) / 1073741824.0, 0, 'f', 1);
    // Rounds to the nearest 10 MB with a floor of 10: 123 MB gives 120, while 3 MB or 0 gives 10.
    const qint64 rounded = std::max<qint64>(10, qint64(std::floor(mb / 10.0 + 0.5)) * 10);
    return SettingsDialog::tr("about %1 MB").arg(rounded);
}

std::uint64_t memoryNeeded(const QString& path)
{
    // A plug-in whose module is already in use is charged a flat 256 MiB instead of its full cost.
    // With the 2 GiB spare, it then needs 2.25 GiB free to leave Waiting for memory.
    if (services().moduleInUse && services().moduleInUse(path))
        return kLoadedModuleBytes;
    return readyCopyCostBytes(path);
}

QString failReasonText(const QString& code)
{
    if (code == QLatin1String("window"))
        return SettingsDialog::tr("it froze Morvellan when its window opened from a prepared copy");
    if (code == QLatin1String("build"))
        return SettingsDialog::tr("it could not be prepared in the background");
    if (code == QLatin1String("open"))
        return SettingsDialog::tr("it froze Morvellan when a prepared copy was handed over");
    if (code == QLatin1String("close"))
        return SettingsDialog::tr("it froze Morvellan when it was removed");
    // Matches by prefix, so codes that carry more text after "crash" land here too.
    if (code.startsWith(QLatin1String("crash")))
        return SettingsDialog::tr("it closed Morvellan during the test");
    if (code == QLatin1String("handover"))
        return SettingsDialog::tr("Morvellan froze or closed right after a prepared copy of it was opened here");
    // Also the answer for an empty or unknown code, so the details sentence never ends up without
    // a reason.
    return SettingsDialog::tr("it did not pass the safety test");
}

QString ineligibilityReason(const PluginDescriptor& d)
{
    if (!d.inHouseId.isEmpty())
        return SettingsDialog::tr("A Morvellan plug-in: it already opens instantly");
    if (!d.clapId.isEmpty())
        return SettingsDialog::tr("CLAP plug-ins can't be kept ready yet");
    if (!d.auId.isEmpty())
        return SettingsDialog::tr("Audio Units can't be kept ready yet");
    if (d.path.isEmpty())
        return SettingsDialog::tr("Can't be kept ready");
    // From here on the path decides, and the suffix is compared without regard to case. Whatever
    // is left without ".vst3" is reported as VST2.
    if (!d.path.endsWith(QLatin1String(".vst3"), Qt::CaseInsensitive))
        return SettingsDialog::tr("VST2 plug-ins run in a separate process, so they can't be kept ready");
    if (isolatedHostModeFor(d.path) == 1)
        return SettingsDialog::tr("Set to run in a separate process, so it can't be kept ready");
    // Comes last because listedPlugins() reads the settings and checks files on every call;
    // entries turned down above don't pay for it.
    if (listHolds(listedPlugins(), d.path))
        return SettingsDialog::tr("Already on the list");
    return QString();
}

void resetReadyRequests()
{
    // Call this before startCopies() after a change of settings; otherwise a plug-in already asked
    // for in this session would not be asked for again.
    readycopy::requestedThisSession().clear();
}

QString stateLabel(int state)
{
    switch (state) {
    case Off: return SettingsDialog::tr("Off");
    case Ready: return SettingsDialog::tr("Ready");
    case Preparing: return SettingsDialog::tr("Preparing");
    case Waiting: return SettingsDialog::tr("Waiting");
    case WaitingForMemory: return SettingsDialog::tr("Waiting for memory");
    case Paused: return SettingsDialog::tr("Paused");
    case NeedsMoreMemory: return SettingsDialog::tr("Needs more memory");
    case CantBePrepared: return SettingsDialog::tr("Can't be prepared");
    case CheckingFirst: return SettingsDialog::tr("Checking it first");
    // The state is a plain int, so a value outside ReadyState gives an empty label.
    default: return QString();
    }
}

} // namespace readypage
