/*
 * Lets style sheets draw skin parts: a spec, made of a slot name and key=value words, becomes Qt
 * style sheet declarations whose border-image is a PNG in the cache folder. declarations() answers
 * from a cache or builds a Request, has pictureFile render and save it, and writes the insets into
 * the text. slotUsable() tells whether a slot can be drawn in all its variants. Both keep their
 * answers in the runtime, where syncCaches drops them when theme, parts generation or ratio
 * changes. prewarmStyleSlots sets the ratio and draws script parts ahead; installHostHooks
 * connects this to the theme code.
 */
#include "ui/skin/SkinStyleParts.h"

#include "ui/skin/SkinRuntime.h"
#include "ui/skin/SkinScriptSide.h"
#include "ui/skin/SlotCatalogue.h"
#include "ui/theme/Restyle.h"
#include "ui/theme/ThemeFile.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/control_kit.h"

#include <QApplication>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>
#include <QScreen>
#include <QStandardPaths>
#include <QWidget>

#include <cmath>

namespace skinparts::style {

namespace {

constexpr std::uint64_t kPrime = 1099511628211ull;

QString shortHash(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex().left(16));
}

// An existing picture is trusted only when its bytes still hash to its name.
bool intact(const QString& path, const QString& hash)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && shortHash(file.readAll()) == hash;
}

// QSaveFile moves its temporary file into place only on commit, so a failed or short write leaves
// an existing file untouched.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush()) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

int stringFactWordIndex(const FactDoc& fact, const QByteArray& word)
{
    const QStringList words = splitWordList(QString::fromLatin1(fact.values));
    return int(words.indexOf(QString::fromUtf8(word)));
}

} // namespace

// Chooses the logical size and insets of a nine-part picture, whose corners keep their size while
// the rest stretches. The default 24 by 24 with insets of 8 leaves 8 units in the middle; slot 13
// has zero insets on two sides, so only its two ends are fixed.
Geometry pictureGeometry(int slot, const std::function<QByteArray(const QByteArray&)>& lookup)
{
    auto make = [](int w, int h, int l, int t, int r, int b) { return Geometry { w, h, l, t, r, b }; };
    switch (slot) {
    case 5:
        if (lookup("size") == "chip")
            return make(12, 12, 4, 4, 4, 4);
        break;
    case 9: return make(36, 36, 12, 12, 12, 12);
    case 11: return make(12, 12, 4, 4, 4, 4);
    case 12:
        return lookup("orientation") == "horizontal" ? make(12, 6, 4, 3, 4, 3) : make(6, 12, 3, 4, 3, 4);
    case 13:
        return lookup("orientation") == "horizontal" ? make(24, 10, 8, 0, 8, 0) : make(10, 24, 0, 8, 0, 8);
    default: break;
    }
    return make(24, 24, 8, 8, 8, 8);
}

// Builds a request from loose facts. A missing string fact takes the first word of its catalogue
// list; a given word outside the list refuses the whole request and leaves `out` untouched. Names
// the catalogue row does not have are ignored.
bool requestFor(int slot, const QHash<QByteArray, QByteArray>& facts, double ratio, Request& out)
{
    if (!isStyleSheetSlot(slot))
        return false;
    const SlotDoc& row = slotCatalogue()[std::size_t(slot)];
    QHash<QByteArray, QByteArray> chosen;
    for (const FactDoc& fact : row.facts) {
        if (qstrcmp(fact.type, "string") != 0)
            continue;
        const QStringList words = splitWordList(QString::fromLatin1(fact.values));
        const auto given = facts.constFind(QByteArray(fact.name));
        const QByteArray word = given != facts.constEnd() ? given.value() : words.value(0).toUtf8();
        if (words.isEmpty() || stringFactWordIndex(fact, word) < 0)
            return false;
        chosen.insert(QByteArray(fact.name), word);
    }
    // The geometry can depend on a chosen word, so all words must be settled first.
    const Geometry g = pictureGeometry(slot, [&chosen](const QByteArray& name) { return chosen.value(name); });
    Request request;
    request.slot = slot;
    request.width = g.width;
    request.height = g.height;
    request.ratio = ratio;
    for (const FactDoc& fact : row.facts) {
        const QByteArray name(fact.name);
        if (qstrcmp(fact.type, "string") == 0)
            request.setText(name, chosen.value(name));
        else if (name == "insetLeft")
            request.setNumber(name, g.insetLeft);
        else if (name == "insetTop")
            request.setNumber(name, g.insetTop);
        else if (name == "insetRight")
            request.setNumber(name, g.insetRight);
        else if (name == "insetBottom")
            request.setNumber(name, g.insetBottom);
    }
    out = request;
    return true;
}

QString pictureFolder()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    return cache.isEmpty() ? QString() : cache + QStringLiteral("/skins");
}

QString pictureFile(const Request& request)
{
    Runtime& r = runtime();
    const QByteArray key = request.cacheKey();
    const auto known = r.stylePictures.constFind(key);
    // The file may have been deleted since, so a remembered path counts only while it exists;
    // otherwise the picture is rendered again.
    if (known != r.stylePictures.constEnd() && QFileInfo::exists(known.value()))
        return known.value();
    QPixmap picture;
    if (!request.render(picture) || picture.isNull())
        return QString();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.toImage().save(&buffer, "PNG");
    const QString folder = pictureFolder();
    if (png.isEmpty() || folder.isEmpty() || !QDir().mkpath(folder))
        return QString();
    const QString hash = shortHash(png);
    const QString name = QStringLiteral("skin-%1-%2.png").arg(QString::fromLatin1(slotNames()[std::size_t(request.slot)]), hash);
    // Forward slashes, because the path ends up in a style sheet's url(), where a backslash is an
    // escape.
    const QString path = QDir::fromNativeSeparators(QDir(folder).filePath(name));
    // Written under a temporary name; a truncated or foreign file under the name is replaced.
    if (!(QFileInfo::exists(path) && intact(path, hash)) && !writeWhole(path, png))
        return QString();
    r.stylePictures.insert(key, path);
    return path;
}

QString declarationsUncached(const QString& spec)
{
    const QStringList words = spec.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return QString();
    const int slot = slotIndex(words.first());
    if (!isStyleSheetSlot(slot))
        return QString();
    QHash<QByteArray, QByteArray> facts;
    std::array<int, 4> pad {};
    std::array<int, 4> edge {};
    for (int i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        const int eq = int(word.indexOf(QLatin1Char('=')));
        // Words without '=' or with nothing before it are skipped. A pad or edge list that does
        // not parse counts as four zeros, so the part is still drawn.
        if (eq <= 0)
            continue;
        const QString key = word.left(eq);
        const QString value = word.mid(eq + 1);
        if (key == QLatin1String("pad")) {
            if (!parseEdgeList(value, pad, false))
                pad = {};
        } else if (key == QLatin1String("edge")) {
            if (!parseEdgeList(value, edge, true))
                edge = {};
        } else {
            facts.insert(key.toUtf8(), value.toUtf8());
        }
    }
    Request request;
    if (!requestFor(slot, facts, currentRatio(), request))
        return QString();
    const QString file = pictureFile(request);
    if (file.isEmpty())
        return QString();
    const Geometry g = pictureGeometry(slot, [&request](const QByteArray& name) { return request.textOf(name); });
    const int L = g.insetLeft, T = g.insetTop, R = g.insetRight, B = g.insetBottom;
    // Slices count pixels of the PNG while border widths count style sheet pixels: an inset of 8
    // at ratio 1.5 is sliced at 12.
    auto device = [&request](int v) { return QString::number(std::lround(v * request.ratio)); };
    // The border is as wide as the insets, so the padding makes up the difference to the wanted
    // edge plus pad. With inset 4, edge 1 and pad 6 the padding is 3, and the content starts 7 in,
    // as it would with a plain border. The first arg call fills %1 to %9 and the chained ones %10
    // to %13, so their order matters.
    return QStringLiteral("background-color: transparent; border-style: solid; border-color: transparent; "
                          "border-width: %1px %2px %3px %4px; border-radius: 0px; border-image: url(\"%5\") %6 %7 %8 %9 "
                          "stretch stretch; padding: %10px %11px %12px %13px;")
        .arg(QString::number(T), QString::number(R), QString::number(B), QString::number(L), file, device(T),
             device(R), device(B), device(L))
        .arg(edge[0] + pad[0] - T)
        .arg(edge[1] + pad[1] - R)
        .arg(edge[2] + pad[2] - B)
        .arg(edge[3] + pad[3] - L);
}

// An override above zero wins; otherwise the runtime's ratio applies, which prewarmStyleSlots sets
// from the screens.
double currentRatio()
{
    return skinRatioOverride > 0.0 ? skinRatioOverride : runtime().styleRatio;
}

void syncCaches()
{
    Runtime& r = runtime();
    std::uint64_t h = (themeHash() ^ r.partsGeneration) * kPrime;
    // The ratio enters in whole hundredths: 1.25 counts as 125, and a change that rounds to the
    // same number does not empty the caches.
    h = (h ^ std::uint64_t(std::int64_t(std::llround(currentRatio() * 100.0)))) * kPrime;
    if (h == r.styleFingerprint)
        return;
    r.styleFingerprint = h;
    r.slotVerdicts.clear();
    r.styleDeclarations.clear();
}

QString declarations(const QString& spec)
{
    syncCaches();
    Runtime& r = runtime();
    const auto it = r.styleDeclarations.constFind(spec);
    if (it != r.styleDeclarations.constEnd())
        return it.value();
    const QString answer = declarationsUncached(spec);
    // An empty answer is not kept, so a spec that failed is tried again on its next use.
    if (!answer.isEmpty())
        r.styleDeclarations.insert(spec, answer);
    return answer;
}

// The answer is all or nothing: one variant without a picture makes the slot unusable. The first
// call after the caches empty may therefore render and write every variant.
bool slotUsable(const QString& slotName)
{
    Runtime& r = runtime();
    const int slot = slotIndex(slotName);
    if (!r.worn || !isStyleSheetSlot(slot) || !slotIsSkinned(slot))
        return false;
    syncCaches();
    const auto it = r.slotVerdicts.constFind(slot);
    // A remembered yes is still checked against the failed flag, which may have been set since.
    if (it != r.slotVerdicts.constEnd())
        return it.value() && !r.failed[std::size_t(slot)];
    bool all = true;
    for (const Request& request : allRequests(slot, currentRatio())) {
        if (pictureFile(request).isEmpty()) {
            all = false;
            // Once the slot has failed, further variants are pointless, and this return stores no
            // verdict. Any other cause, such as a file that could not be written, lets the loop go
            // on and is remembered as a no.
            if (r.failed[std::size_t(slot)])
                return false;
        }
    }
    // Drawing may have bumped the parts generation and so emptied the caches.
    syncCaches();
    const bool verdict = all && !r.failed[std::size_t(slot)];
    r.slotVerdicts.insert(slot, verdict);
    return verdict;
}

QList<Request> allRequests(int slot, double ratio)
{
    if (!isStyleSheetSlot(slot))
        return {};
    QList<const FactDoc*> strings;
    QList<QStringList> words;
    for (const FactDoc& fact : slotCatalogue()[std::size_t(slot)].facts) {
        if (qstrcmp(fact.type, "string") == 0) {
            strings.append(&fact);
            words.append(splitWordList(QString::fromLatin1(fact.values)));
        }
    }
    QList<Request> requests;
    QList<int> at(strings.size(), 0);
    // Counts through the word combinations like an odometer. Facts of 2 and 3 words give 6 rounds,
    // in the order (0,0), (1,0), (0,1) and so on; with no string facts the body runs once and
    // stops.
    for (;;) {
        QHash<QByteArray, QByteArray> facts;
        for (int i = 0; i < strings.size(); ++i)
            facts.insert(QByteArray(strings[i]->name), words[i].value(at[i]).toUtf8());
        Request request;
        if (requestFor(slot, facts, ratio, request))
            requests.append(request);
        // The first fact varies fastest.
        int i = 0;
        while (i < strings.size() && ++at[i] >= int(words[i].size()))
            at[i++] = 0;
        if (i == strings.size())
            break;
    }
    return requests;
}

void prunePictures()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const QString folder = pictureFolder();
    if (folder.isEmpty())
        return;
    // Age is the time of the last write. pictureFile does not rewrite an intact file it reuses, so
    // a picture still in use can go too; it is written again when next asked for.
    const QDateTime limit = QDateTime::currentDateTime().addDays(-30);
    QDir dir(folder);
    for (const QFileInfo& info : dir.entryInfoList({ QStringLiteral("skin-*.png") }, QDir::Files))
        if (info.lastModified() < limit)
            QFile::remove(info.absoluteFilePath());
}

} // namespace skinparts::style

namespace skinparts {

QList<Request> variantRequests(int slot, double ratio)
{
    return style::allRequests(slot, ratio);
}

void pruneSkinPictureCache()
{
    style::prunePictures();
}

void prewarmCaps()
{
    queueCapParts();
}

void prewarmStyleSlots()
{
    Runtime& r = runtime();
    double ratio = 1.0;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        for (const QScreen* screen : QGuiApplication::screens())
            ratio = std::max(ratio, screen->devicePixelRatio());
    r.styleRatio = ratio;
    // Emptied before the prune, so no remembered path points at a file the prune deletes.
    r.stylePictures.clear();
    pruneSkinPictureCache();
    const ScriptHost* host = scriptHost();
    bool visited = false;
    for (int slot = 2; slot <= 29; slot = slot == 13 ? 29 : slot + 1) {
        const bool script = r.hasScriptPart[std::size_t(slot)];
        if (!script && !r.dataParts[std::size_t(slot)].present)
            continue;
        visited = true;
        if (!script)
            continue; // a data part is drawn when a style sheet first asks; it is cheap
        for (const Request& request : variantRequests(slot, ratio)) {
            if (r.failed[std::size_t(slot)])
                break;
            const QByteArray key = request.cacheKey();
            if (r.cache.contains(key))
                continue;
            // While a panel draw is recording, the part's script is not run here. The request
            // waits in the queue, entered once per key, for the pass scheduled below.
            if (host && host->panelDrawRecording()) {
                if (!r.queuedKeys.contains(key)) {
                    r.queuedKeys.insert(key);
                    r.queue.append(request);
                }
                scheduleRerender(16);
            } else {
                request.renderWithScript();
            }
        }
    }
    if (visited) {
        // The new generation changes the fingerprint, so old verdicts and declarations are dropped
        // when the style sheets next ask.
        r.bump(r.partsGeneration);
        requestRestyle();
    }
}

void prebuildStyleParts()
{
    prewarmStyleSlots();
}

void installHostHooks()
{
    glyphHook = &kit::glyphFile;
    skinBlockHook = &style::slotUsable;
    skinPartHook = &style::declarations;
    Runtime& r = runtime();
    // update() queues a repaint and leaves style sheets alone; a change to those needs the restyle
    // hook.
    r.refreshHook = [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            window->update();
            for (QWidget* child : window->findChildren<QWidget*>())
                child->update();
        }
    };
    r.restyleHook = [] {
        for (QWidget* window : QApplication::topLevelWidgets())
            Theme::restyleTree(window);
    };
}

} // namespace skinparts
