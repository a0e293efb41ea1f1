/*
 * Owns the one state of the worn skin and carries it from wear through drawing to takeOffSkin.
 * wear reads the data parts and starts the script; Request::render then answers from the cache,
 * draws a data part on the spot, or queues a script part and returns false. runQueuedParts works
 * that queue off from timers, then bumps the parts generation and schedules a refresh, after which
 * a repeated request can hit the cache. A slot that fails stays failed until the slots are reset.
 * The timers need a QCoreApplication; without one they are not started.
 */
#include "ui/skin/SkinRuntime.h"

#include "ui/skin/SkinScriptSide.h"
#include "ui/skin/SkinStyleParts.h"
#include "ui/skin/SlotCatalogue.h"
#include "ui/theme/Appearance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTimer>

namespace skinparts {

namespace {

constexpr qint64 kSkinJsonLimit = 0x40000;
// Index of 'lcd.digits' in the slot catalogue; it has to follow if the catalogue's order changes.
constexpr int kLcdDigits = 27;

void resetSlots(Runtime& r)
{
    r.dataParts.fill(DataPart {});
    r.hasScriptPart.fill(false);
    r.failed.fill(false);
    r.reported.fill(false);
}

void warn(const QString& message)
{
    appendConsole(runtime().package.id, 1, message);
}

// A missing file is no error. A file that cannot be used is reported as a whole under slot -1,
// whereas a bad part fails its own slot and the loop goes on.
void readSkinJson(Runtime& r, const QString& folder)
{
    QFile file(folder + QStringLiteral("/skin/skin.json"));
    if (!file.exists())
        return;
    QJsonParseError error { 0, QJsonParseError::NoError };
    QJsonDocument doc;
    if (file.open(QIODevice::ReadOnly) && file.size() <= kSkinJsonLimit)
        doc = QJsonDocument::fromJson(file.read(kSkinJsonLimit + 1), &error);
    if (!doc.isObject()) {
        const QString why = error.error != QJsonParseError::NoError ? error.errorString()
                                                                    : QStringLiteral("too large or unreadable");
        reportSlotFailure(-1, QStringLiteral("skin/skin.json could not be read (%1); its data parts are not used").arg(why));
        return;
    }
    const QJsonObject parts = doc.object().value(QLatin1String("parts")).toObject();
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        const int slot = slotIndex(it.key());
        if (slot < 0) {
            warn(QStringLiteral("skin/skin.json: this build has no slot '%1'; that part is ignored").arg(it.key()));
            continue;
        }
        if (slot == kLcdDigits) {
            warn(QStringLiteral("skin/skin.json: 'lcd.digits' takes no data part (a plate cannot draw a digit); "
                                "draw it in skin.lua. That part is ignored"));
            continue;
        }
        QString message;
        QStringList warnings;
        DataPart& part = r.dataParts[std::size_t(slot)];
        const bool ok = it.value().isObject() && parseDataPart(slot, it.value().toObject(), part, message, &warnings);
        if (!ok) {
            // Parsing writes straight into the stored part, so a half-filled one is wiped before
            // the slot is marked failed.
            part = DataPart {};
            if (message.isEmpty())
                message = QStringLiteral("a part must be an object");
            markSlotFailed(slot, QStringLiteral("skin/skin.json: %1").arg(message));
        }
        for (const QString& w : warnings)
            warn(QStringLiteral("skin/skin.json: %1").arg(w));
    }
}

void startScript(Runtime& r)
{
    const Packages::Package& package = r.package;
    if (!package.hasSkinScript())
        return;
    r.scriptPermitted = scriptingEnabled() || package.builtIn;
    QString message = QStringLiteral("the script host is unavailable");
    ScriptHost* host = scriptHost();
    r.scriptRunning = host && host->startSkinScript(package, message);
    if (r.scriptRunning) {
        // From here on these slots take the script path in Request::render, even when skin.json
        // gave them a data part too. Names outside the catalogue are dropped.
        for (const QString& name : host->registeredSlots(package.id)) {
            const int slot = slotIndex(name);
            if (slot >= 0)
                r.hasScriptPart[std::size_t(slot)] = true;
        }
    } else if (!r.scriptPermitted) {
        appendConsole(package.id, 0, QStringLiteral("this skin's Lua parts are not drawn: %1").arg(message));
    }
}

bool panelDrawRecording()
{
    const ScriptHost* host = scriptHost();
    return host && host->panelDrawRecording();
}

} // namespace

Runtime& runtime()
{
    static Runtime r;
    return r;
}

const std::array<const char*, kSlotCount>& slotNames()
{
    static const std::array<const char*, kSlotCount> names = [] {
        std::array<const char*, kSlotCount> n {};
        const auto& rows = slotCatalogue();
        for (int i = 0; i < kSlotCount; ++i)
            n[std::size_t(i)] = rows[std::size_t(i)].name;
        return n;
    }();
    return names;
}

int slotIndex(const QString& name)
{
    const auto& names = slotNames();
    for (int i = 0; i < kSlotCount; ++i)
        if (name == QLatin1String(names[std::size_t(i)]))
            return i;
    return -1;
}

// Slots whose pictures style sheets ask for; a change in one needs requestRestyle besides the
// ordinary refresh.
bool isStyleSheetSlot(int slot)
{
    return (slot >= 2 && slot <= 13) || slot == 29;
}

bool slotIsSkinned(int slot)
{
    const Runtime& r = runtime();
    if (!r.worn || slot < 0 || slot >= kSlotCount || r.failed[std::size_t(slot)])
        return false;
    return r.hasScriptPart[std::size_t(slot)] || r.dataParts[std::size_t(slot)].present;
}

std::uint64_t wornSkinGeneration()
{
    return runtime().worn ? runtime().skinGeneration : 0;
}

std::uint64_t wornPartsGeneration()
{
    return runtime().worn ? runtime().partsGeneration : 0;
}

// The failure is counted and reported once per wearing, but each call for a valid slot bumps the
// parts generation and schedules a refresh, so the hosts can fall back to their own drawing.
void markSlotFailed(int slot, const QString& message)
{
    if (unsigned(slot) >= unsigned(kSlotCount))
        return;
    Runtime& r = runtime();
    if (!r.failed[std::size_t(slot)]) {
        r.failed[std::size_t(slot)] = true;
        ++r.stats.failedSlots;
    }
    if (!r.reported[std::size_t(slot)]) {
        r.reported[std::size_t(slot)] = true;
        reportSlotFailure(slot, message);
    }
    r.bump(r.partsGeneration);
    scheduleRefresh();
    if (isStyleSheetSlot(slot))
        requestRestyle();
}

void reportSlotFailure(int slot, const QString& message)
{
    Runtime& r = runtime();
    ++r.stats.failureReports;
    QString text = message;
    if (slot >= 0 && slot < kSlotCount) {
        const QString name = QString::fromLatin1(slotNames()[std::size_t(slot)]);
        text = QStringLiteral("skin part '%1' failed: %2. The host draws its own %1 until the skin is reloaded.")
                   .arg(name, message);
    }
    appendConsole(r.package.id, 2, text);
}

// Queues the cap pictures ahead of need. Three kinds with 5 states and 3 wearings make 45; fx,
// with 3 states, 3 wearings, 2 flag values and 2 widths, makes 36, so 81 requests in all.
void queueCapParts()
{
    Runtime& r = runtime();
    if (!r.hasScriptPart[0])
        return;
    double ratio = 1.0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) && QGuiApplication::primaryScreen())
        ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    for (const char* kind : { "mute", "solo", "arm", "fx" }) {
        const bool fx = qstrcmp(kind, "fx") == 0;
        for (const char* state : { "rest", "hover", "pressed", "on", "onHover" }) {
            if (fx && (qstrcmp(state, "on") == 0 || qstrcmp(state, "onHover") == 0))
                continue;
            for (const char* wearing : { "normal", "onPlate", "quiet" }) {
                for (int f = 0; f < (fx ? 2 : 1); ++f) {
                    for (int w = 0; w < (fx ? 2 : 1); ++w) {
                        Request request;
                        request.slot = 0;
                        request.width = fx && w == 0 ? 28 : 22;
                        request.height = 20;
                        request.ratio = ratio;
                        // Order matters: a cap request with these facts in another order has
                        // another cache key and misses the picture built here.
                        request.setText("kind", kind);
                        request.setText("state", state);
                        request.setText("wear", wearing);
                        request.setFlag("fxHas", f == 1);
                        const QByteArray key = request.cacheKey();
                        if (!r.queuedKeys.contains(key)) {
                            r.queuedKeys.insert(key);
                            r.queue.append(request);
                        }
                    }
                }
            }
        }
    }
    scheduleRerender(0);
}

bool Request::render(QPixmap& picture) const
{
    Runtime& r = runtime();
    if (!r.worn || slot < 0 || slot >= kSlotCount || r.failed[std::size_t(slot)])
        return false;
    const bool script = r.hasScriptPart[std::size_t(slot)];
    if (!script && !r.dataParts[std::size_t(slot)].present)
        return false;
    QString message;
    // Checked before the cache and the queue; one oversized request fails the whole slot, not just
    // that size.
    if (!fitsSizeCap(message)) {
        markSlotFailed(slot, message);
        return false;
    }
    const QByteArray key = cacheKey();
    const auto it = r.cache.find(key);
    if (it != r.cache.end()) {
        it->stamp = ++r.useCounter;
        ++r.stats.cacheHits;
        picture = it->pixmap;
        return true;
    }
    if (script) {
        // A host may ask for the same picture again before it is built; queuedKeys keeps it in the
        // queue once.
        if (!r.queuedKeys.contains(key)) {
            r.queuedKeys.insert(key);
            r.queue.append(*this);
        }
        scheduleRerender(0);
        return false;
    }
    picture = renderDataPart(r.dataParts[std::size_t(slot)], *this);
    ++r.stats.dataRenders;
    storePart(key, picture);
    return true;
}

bool paintSlotPixmap(int slot, const Request& request, QPixmap& picture)
{
    if (!runtime().worn || !slotIsSkinned(slot))
        return false;
    return request.render(picture);
}

void storePart(const QByteArray& key, const QPixmap& picture)
{
    Runtime& r = runtime();
    // Counted at 4 bytes a pixel: 28 x 20 at ratio 2 is 56 x 40 pixels, or 8960 bytes.
    CachedPart entry { picture, qint64(picture.width()) * picture.height() * 4, ++r.useCounter };
    const auto old = r.cache.constFind(key);
    if (old != r.cache.constEnd())
        r.cacheBytes -= old->bytes; // a key stored again replaces its picture
    r.cacheBytes += entry.bytes;
    r.cache.insert(key, entry);
    evictParts();
}

// Drops the picture with the smallest use stamp until the total fits. The one just stored has the
// newest stamp, so it goes last.
void evictParts()
{
    Runtime& r = runtime();
    while (r.cacheBytes > kCacheBudget && !r.cache.isEmpty()) {
        auto oldest = r.cache.begin();
        for (auto it = r.cache.begin(); it != r.cache.end(); ++it)
            if (it->stamp < oldest->stamp)
                oldest = it;
        r.cacheBytes -= oldest->bytes;
        r.cache.erase(oldest);
    }
}

// One timer at a time: while one is pending, further calls are dropped whatever their delay.
void scheduleRerender(int delayMs)
{
    Runtime& r = runtime();
    if (r.rerenderScheduled || !QCoreApplication::instance())
        return;
    r.rerenderScheduled = true;
    QTimer::singleShot(delayMs, QCoreApplication::instance(), [] { runQueuedParts(4.0); });
}

void runQueuedParts(double budgetMs)
{
    Runtime& r = runtime();
    // Cleared first, or the calls to scheduleRerender below would be turned away and the queue
    // would stall.
    r.rerenderScheduled = false;
    if (panelDrawRecording()) {
        scheduleRerender(16);
        return;
    }
    ++r.stats.queuePasses;
    QElapsedTimer clock;
    clock.start();
    int built = 0;
    bool styleTouched = false;
    while (!r.queue.isEmpty()) {
        // The budget is tested only after one picture is built, so a script part slower than the
        // whole budget still gets done. A budget of 0 or less empties the queue in one go.
        if (built > 0 && budgetMs > 0 && double(clock.nsecsElapsed()) / 1e6 >= budgetMs)
            break;
        const Request request = r.queue.takeFirst();
        const int slot = request.slot;
        if (!r.worn || slot < 0 || slot >= kSlotCount || r.failed[std::size_t(slot)]
            || !r.hasScriptPart[std::size_t(slot)])
            continue;
        // The key is taken anew, so after a palette change the check is against the present
        // colours, not those at queueing time.
        if (!r.cache.contains(request.cacheKey()) && request.renderWithScript()) {
            ++built;
            styleTouched = styleTouched || isStyleSheetSlot(slot);
        }
    }
    // The keys are let go only once the queue is empty; until then a finished picture is found in
    // the cache before render looks at them.
    if (!r.queue.isEmpty())
        scheduleRerender(16);
    else
        r.queuedKeys.clear();
    if (built > 0) {
        r.bump(r.partsGeneration);
        scheduleRefresh();
    }
    if (styleTouched)
        requestRestyle();
}

// Several calls before the event loop runs become one hook call. The flag falls before the hook
// runs, so a refresh asked for inside it gets its own timer; the hook is tested again as it may be
// gone by then.
void scheduleRefresh()
{
    Runtime& r = runtime();
    if (r.refreshScheduled || !r.refreshHook || !QCoreApplication::instance())
        return;
    r.refreshScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        Runtime& rt = runtime();
        rt.refreshScheduled = false;
        if (rt.refreshHook)
            rt.refreshHook();
    });
}

// Counts requests against those served. From zero, three calls in a row give restyleRequests 3 and
// one timer, which sets restylesServed to 3 and runs the hook once.
void requestRestyle()
{
    Runtime& r = runtime();
    if (!r.restyleHook || !QCoreApplication::instance())
        return;
    ++r.restyleRequests;
    if (r.restyleScheduled)
        return;
    r.restyleScheduled = true;
    QTimer::singleShot(0, QCoreApplication::instance(), [] {
        Runtime& rt = runtime();
        rt.restyleScheduled = false;
        if (rt.restyleRequests == rt.restylesServed)
            return;
        // Set before the hook, so a request made during the restyle counts as unserved and leads
        // to another pass.
        rt.restylesServed = rt.restyleRequests;
        if (!rt.restyleHook)
            return;
        QElapsedTimer clock;
        clock.start();
        rt.restyleHook();
        ++rt.stats.restylePasses;
        rt.stats.restyleMs += double(clock.nsecsElapsed()) / 1e6;
    });
}

// The package is set before skin.json is read, since failures there are reported under its id.
// startScript follows resetSlots, which would wipe the slots it registers. The argument must not
// be the runtime's own package, because takeOffSkin empties that before the copy.
void wear(const Packages::Package& package)
{
    takeOffSkin();
    Runtime& r = runtime();
    r.worn = true;
    r.package = package;
    r.bump(r.skinGeneration);
    r.bump(r.partsGeneration);
    resetSlots(r);
    readSkinJson(r, package.folder);
    startScript(r);
    prewarmCaps();
    prewarmStyleSlots();
    scheduleRefresh();
}

void takeOffSkin()
{
    Runtime& r = runtime();
    if (!r.worn)
        return;
    if (r.scriptRunning) {
        // Stopped while the package is still held, because the host is given its id.
        if (ScriptHost* host = scriptHost())
            host->stopSkinScript(r.package.id);
    }
    r.worn = false;
    r.scriptPermitted = false;
    r.scriptRunning = false;
    r.package = Packages::Package {};
    resetSlots(r);
    r.cache.clear();
    r.cacheBytes = 0;
    r.queue.clear();
    r.queuedKeys.clear();
    r.stylePictures.clear();
    r.bump(r.partsGeneration);
    scheduleRefresh();
    requestRestyle();
}

WearHooks runtimeWearHooks()
{
    WearHooks h;
    h.takeOff = [] { takeOffSkin(); };
    h.wear = [](const Packages::Package& package) { wear(package); };
    h.worn = [] { return runtime().worn; };
    h.wornId = [] { return runtime().package.id; };
    h.wornFolder = [] { return runtime().package.folder; };
    h.wornHasScript = [] { return runtime().package.hasSkinScript(); };
    h.scriptHeld = [](const QString& id) {
        const ScriptHost* host = scriptHost();
        return host && host->hasSkinScript(id);
    };
    // Marks the requests so far as served, so a pending restyle timer returns without calling the
    // hook unless a new request comes in before it.
    h.serveRestyles = [] { runtime().restylesServed = runtime().restyleRequests; };
    return h;
}

} // namespace skinparts
