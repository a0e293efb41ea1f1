/*
 * Lists the installed themes with small wallpaper previews and draws the controls for choosing
 * one: a chip with the current theme's name and a popover with tiles. collectThemes reads and
 * sorts the theme files, and buildThemeList adds the previews. The result sits in one
 * mutex-guarded cache, filled by cachedThemeList on the calling thread or by warmThemeListPreviews
 * on the thread pool. dropThemeListPreviews raises a generation number, so a build begun before it
 * is not stored. The popover takes its list from that cache and hands picks to callbacks.
 */
#include "ui/startscreen/ThemeSwitch.h"

#include "ui/theme/ThemeFile.h"
#include "ui/theme/UiFonts.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace {

QString ts(const char* text)
{
    return QCoreApplication::translate("StartScreen", text);
}

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// Sets the pixel size again on the finished font, so the result has the size asked for whatever
// makeUiFont chose. The lower limit of 1 is there because Qt rejects a pixel size of zero.
QFont pixelUiFont(double size, int weight)
{
    const int px = std::max(1, int(std::lround(size)));
    QFont f = makeUiFont(px, weight, false);
    f.setPixelSize(px);
    return f;
}

// The one shared theme list. It counts as current when listGeneration equals generation and its
// previews have the wanted size; the mutex covers all the fields, since pool threads write here
// too.
struct Cache
{
    QMutex mutex;
    quint64 generation = 0;
    std::shared_ptr<const themeswitch::ThemeList> list;
    quint64 listGeneration = 0;
    // Set with warmingSize while a pool build is under way, so that a second request for the same
    // size does not start another.
    bool warming = false;
    QSize warmingSize;
};

Cache& cache()
{
    static Cache c;
    return c;
}

// Atomic because builds can run on the pool and on a calling thread at the same time.
std::atomic<int> g_builds { 0 };

} // namespace

namespace welcomecard {

QList<ThemeEntry> collectThemes(const Packages::PackageList& packages)
{
    QList<ThemeEntry> out;
    QSet<QString> names;
    for (const Packages::Package& p : packages) {
        if (!p.providesTheme() || !QFileInfo::exists(p.themeJsonPath()))
            continue;
        ThemeEntry e;
        e.packageId = p.id;
        e.builtIn = p.builtIn;
        QString name;
        if (!readThemeJson(p.themeJsonPath(), name, e.palette))
            continue;
        e.name = name.isEmpty() ? p.name : name;
        // Names are compared without case and the first package wins, so the package order decides
        // which of "Ink" and "ink" is listed. An entry with no name in either its file or its
        // package is skipped.
        if (e.name.isEmpty() || names.contains(e.name.toCaseFolded()))
            continue;
        names.insert(e.name.toCaseFolded());
        out.append(e);
    }
    // Known names come first in their fixed order; the rest share one rank and sort by name.
    std::stable_sort(out.begin(), out.end(), [](const ThemeEntry& a, const ThemeEntry& b) {
        const int ra = builtInThemeRank(a.name);
        const int rb = builtInThemeRank(b.name);
        if (ra != rb)
            return ra < rb;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    return out;
}

} // namespace welcomecard

int builtInThemeRank(const QString& name)
{
    static const char* const names[] = { "Dizidar Ezaz 2", "Ink", "Daylight", "Ash", "Plum", "Sand", "Midnight",
                                         "Walnut", "Moss", "Abyss", "Nebula", "Aurora", "Outrun", "Silk",
                                         "Varazuv Odid", "Onyx", "Graphite", "Morvellan Light", "Prototype" };
    // The suffix is cut off before the lookup, so "Ink (Old Theming)" gets the same rank as "Ink",
    // which is 1.
    QString n = name;
    const QString old = QStringLiteral(" (Old Theming)");
    if (n.endsWith(old, Qt::CaseInsensitive))
        n.chop(old.size());
    // The bound must match the length of the array above. The fallback of 100 lies beyond each
    // position in it, which sends unknown names to the end; it has to stay larger if the list
    // grows.
    for (int i = 0; i < 19; ++i)
        if (n.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return i;
    return 100;
}

namespace themeswitch {

int buildCount()
{
    return g_builds.load();
}

std::function<void()>& poolBuildGate()
{
    static std::function<void()> gate;
    return gate;
}

QSize previewSizeFor(qreal ratio)
{
    // In device pixels: ratio 1 gives 116 by 58, the picture area of a popover tile, and ratio 2
    // gives 231 by 116.
    return QSize(int(std::lround(115.5 * ratio)), int(std::lround(58 * ratio)));
}

// Scans the packages and decodes the wallpapers, which can be slow, so callers run it without
// holding the cache mutex.
std::shared_ptr<const ThemeList> buildThemeList(const QSize& size)
{
    ++g_builds;
    auto list = std::make_shared<ThemeList>();
    list->packages = Packages::scanHook() ? Packages::scanHook()() : Packages::PackageList();
    list->themes = welcomecard::collectThemes(list->packages);
    for (const welcomecard::ThemeEntry& t : std::as_const(list->themes)) {
        QImage preview;
        if (!t.palette.wallpaperImage.isEmpty() && size.isValid()) {
            QImageReader reader(t.palette.wallpaperImage);
            reader.setAutoTransform(true);
            const QSize natural = reader.size();
            // Asks the reader for about twice the preview size, which saves handling the full
            // image and leaves detail for the smooth scaling below. A 1920 by 1080 wallpaper for a
            // 116 by 58 preview is read at 232 by 130.
            if (natural.isValid())
                reader.setScaledSize(natural.scaled(size * 2, Qt::KeepAspectRatioByExpanding));
            QImage image = reader.read().convertToFormat(QImage::Format_RGB32);
            if (!image.isNull()) {
                // The image covers the preview and the overhang is cut evenly: 232 by 130 scales
                // to 116 by 65, and the copy starts 3 rows down.
                const QImage scaled = image.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
                preview = scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2,
                                      size.width(), size.height());
                QPainter p(&preview);
                // Veils the wallpaper with the theme's lane colour: a strength of 0.3 lays it on
                // at 0.7, and a strength of 1 leaves the picture untouched.
                p.setOpacity(std::clamp(1.0 - double(t.palette.wallpaperStrength), 0.0, 1.0));
                p.fillRect(preview.rect(), t.palette[PaletteRole::trackLane]);
            }
        }
        // Appended even when null, because previews and themes are matched by index.
        list->previews.append(preview);
    }
    list->previewSize = size;
    return list;
}

std::shared_ptr<const ThemeList> cachedThemeList(qreal ratio)
{
    const QSize size = previewSizeFor(ratio);
    Cache& c = cache();
    quint64 g = 0;
    {
        QMutexLocker lock(&c.mutex);
        if (c.list && c.listGeneration == c.generation && c.list->previewSize == size)
            return c.list;
        // The generation is noted and the lock released before the build, so other threads need
        // not wait for the decoding. Two threads may therefore build at once.
        g = c.generation;
    }
    std::shared_ptr<const ThemeList> fresh = buildThemeList(size);
    QMutexLocker lock(&c.mutex);
    // If the cache was dropped during the build, the caller still gets this list but it is not
    // kept, so the next call builds again.
    if (c.generation == g) {
        c.list = fresh;
        c.listGeneration = g;
    }
    return fresh;
}

// Takes the store and returns pairs; the popover draws the text of each and passes its number to
// pickStore.
std::function<QList<std::pair<int, QString>>(extstore::Store*)>& storeThemesHook()
{
    static std::function<QList<std::pair<int, QString>>(extstore::Store*)> hook;
    return hook;
}

} // namespace themeswitch

void warmThemeListPreviews(qreal ratio)
{
    const QSize size = themeswitch::previewSizeFor(ratio);
    Cache& c = cache();
    quint64 g = 0;
    {
        QMutexLocker lock(&c.mutex);
        if ((c.list && c.listGeneration == c.generation && c.list->previewSize == size)
            || (c.warming && c.warmingSize == size))
            return;
        c.warming = true;
        c.warmingSize = size;
        g = c.generation;
    }
    // Copied on the calling thread, so replacing the gate later does not affect a build already
    // queued.
    const std::function<void()> gate = themeswitch::poolBuildGate();
    QThreadPool::globalInstance()->start([size, g, gate] {
        if (gate)
            gate();
        std::shared_ptr<const themeswitch::ThemeList> list = themeswitch::buildThemeList(size);
        Cache& cc = cache();
        QMutexLocker lock(&cc.mutex);
        // A drop has already cleared the warming flag, and a newer warm-up may have set it again
        // since, so a stale build leaves the flag alone.
        if (cc.generation != g)
            return;
        // A warm-up for another size may have taken over the flag meanwhile; its mark must stay
        // until that build ends.
        if (cc.warmingSize == size)
            cc.warming = false;
        cc.list = std::move(list);
        cc.listGeneration = g;
    });
}

void dropThemeListPreviews()
{
    Cache& c = cache();
    QMutexLocker lock(&c.mutex);
    // Makes builds in progress stale as well as the stored list. Holders of the old list keep it
    // alive through their shared pointer.
    ++c.generation;
    c.list.reset();
    c.warming = false;
}

namespace themeswitch {

ThemeChip::ThemeChip(QWidget* parent)
    : QAbstractButton(parent)
{
    hover.owner = this;
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedHeight(40);
    setToolTip(ts("Change the theme"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAttribute(Qt::WA_Hover);
}

QSize ThemeChip::sizeHint() const
{
    return { 180, 40 };
}

bool ThemeChip::labelShown() const
{
    const QFontMetricsF name(pixelUiFont(13, 500));
    const QFontMetricsF label(pixelUiFont(11, 400));
    // The same measures as in paintEvent, so change both together. At a width of 180 the swatch
    // and its gap take 41.5, which leaves 138.5 for the name, the word and 18 of spacing.
    const double swatchRight = 10.5 + 22;
    return name.horizontalAdvance(theme::currentThemeName()) + 8 + label.horizontalAdvance(ts("Theme")) + 10
        <= width() - (swatchRight + 9);
}

void ThemeChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An open popover holds the chip at full highlight, whatever the hover animation does.
    const double t = open ? 1.0 : hover.progress;
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = mixColors(role(PaletteRole::workspaceBg), role(PaletteRole::hoverBg), 0.7 * t);
    // Lets the wallpaper show through, with the alpha rising from 150 to 190 as the highlight
    // grows.
    if (overWallpaper)
        fill.setAlpha(int(150 + 40 * t));
    p.setPen(QPen(mixColors(role(PaletteRole::accentDim), role(PaletteRole::accent), t), 1.0));
    p.setBrush(fill);
    p.drawRoundedRect(box, 6, 6);

    const QRectF swatch(10.5, (height() - 16) / 2.0, 22, 16);
    QColor edge = role(PaletteRole::textBright);
    edge.setAlpha(40);
    p.setPen(QPen(edge, 1.0));
    p.setBrush(role(PaletteRole::panelBg));
    p.drawRoundedRect(swatch, 3, 3);
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::accent));
    p.drawRoundedRect(QRectF(swatch.left() + 3, swatch.bottom() - 6, swatch.width() - 6, 3), 1, 1);

    const QFont nameFont = pixelUiFont(13, 500);
    const QFont labelFont = pixelUiFont(11, 400);
    const bool withLabel = labelShown();
    double nameRight = width() - 10;
    if (withLabel) {
        p.setFont(labelFont);
        p.setPen(role(PaletteRole::textMuted));
        const QRectF labelBox(0, 0, width() - 10, height());
        p.drawText(labelBox, Qt::AlignRight | Qt::AlignVCenter, ts("Theme"));
        // The name ends 8 before the word, and a longer name is elided to fit.
        nameRight = width() - 10 - QFontMetricsF(labelFont).horizontalAdvance(ts("Theme")) - 8;
    }
    p.setFont(nameFont);
    p.setPen(mixColors(role(PaletteRole::textStandard), role(PaletteRole::textBright), t));
    const double nameLeft = swatch.right() + 9;
    const QRectF nameBox(nameLeft, 0, std::max(0.0, nameRight - nameLeft), height());
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(nameFont).elidedText(theme::currentThemeName(), Qt::ElideRight, nameBox.width()));
    if (hasFocus()) {
        QColor focus = role(PaletteRole::accent);
        focus.setAlpha(150);
        p.setPen(QPen(focus, 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), 4, 4);
    }
}

void ThemeChip::enterEvent(QEnterEvent*)
{
    startpage::animate(hover, true);
}

void ThemeChip::leaveEvent(QEvent*)
{
    startpage::animate(hover, false);
}

// ---------------------------------------------------------------- popover

namespace {
constexpr int kColumns = 3;
constexpr int kMargin = 14;
constexpr int kTileW = 116;
// The picture takes the upper 58 of a tile and the name goes below it.
constexpr int kTileH = 84;
constexpr int kGap = 10;
constexpr int kStoreRow = 26;
} // namespace

Popover::Popover(QWidget* parent, extstore::Store* s)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
    , store(s)
{
    // Closing deletes the popover, so it must be created with new and not be used after it has
    // closed.
    setAttribute(Qt::WA_DeleteOnClose);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::StrongFocus);
    reload();
}

Popover::~Popover()
{
    // Called from the destructor, so the owner hears of every way the popover can go, including
    // deletion by its parent.
    if (closed)
        closed();
}

QRect Popover::tileRect(int index) const
{
    // Tiles fill row by row: index 4 is column 1 of row 1, at x = 14 + 126 = 140 and y = 40 + 94 =
    // 134.
    return QRect(kMargin + (index % kColumns) * (kTileW + kGap), 40 + (index / kColumns) * (kTileH + kGap), kTileW,
                 kTileH);
}

QRect Popover::storeRowRect(int index) const
{
    const int themes = list ? int(list->themes.size()) : 0;
    // Rounds up to whole rows: 7 themes make 3, so the store rows start at 40 + 3 * 94 + 30 = 352.
    const int rows = (themes + kColumns - 1) / kColumns;
    const int top = 40 + rows * (kTileH + kGap) + 30;
    return QRect(kMargin, top + index * kStoreRow, width() - 2 * kMargin, kStoreRow - 2);
}

// Fetches the store themes and sizes the window for both lists, so the theme list must be set
// before this runs. The sums have to agree with tileRect and storeRowRect: 7 themes and 2 store
// rows give 396 by 438.
void Popover::relayout()
{
    storeThemes = storeThemesHook() ? storeThemesHook()(store) : QList<std::pair<int, QString>>();
    const int themes = list ? int(list->themes.size()) : 0;
    const int rows = std::max(1, (themes + kColumns - 1) / kColumns);
    const int w = 2 * kMargin + kColumns * kTileW + (kColumns - 1) * kGap;
    const int h = 40 + rows * (kTileH + kGap) + 30 + int(storeThemes.size()) * kStoreRow + 34;
    setFixedSize(w, h);
}

void Popover::reload()
{
    const QSize before = size();
    list = cachedThemeList(devicePixelRatioF());
    relayout();
    // Keeps the bottom edge in place when the height changes: growing by 94 moves the window up by
    // 94.
    if (isVisible() && size() != before)
        move(x(), y() + before.height() - height());
    update();
}

void Popover::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(role(PaletteRole::border), 1.0));
    p.setBrush(role(PaletteRole::panelBg));
    p.drawRoundedRect(r, 10, 10);
    p.setFont(pixelUiFont(13, 500));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(kMargin, 8, width() - 2 * kMargin, 24), Qt::AlignLeft | Qt::AlignVCenter, ts("Themes"));
    // Read at each paint, so the selection frame follows a theme change as soon as the popover is
    // repainted.
    const QString current = theme::currentThemeName();
    const int themes = list ? int(list->themes.size()) : 0;
    for (int i = 0; i < themes; ++i) {
        const welcomecard::ThemeEntry& t = list->themes[i];
        const QRect tile = tileRect(i);
        const QRect picture(tile.left(), tile.top(), tile.width(), 58);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(picture), 6, 6);
        p.save();
        p.setClipPath(clip);
        const QImage& preview = list->previews.value(i);
        // Without a preview the tile shows a tiny mock window in the theme's own colours, and a
        // colour the theme lacks is taken from the current palette.
        if (!preview.isNull()) {
            p.drawImage(QRectF(picture), preview);
        } else {
            p.fillRect(picture, t.palette[PaletteRole::workspaceBg].isValid() ? t.palette[PaletteRole::workspaceBg]
                                                                              : role(PaletteRole::workspaceBg));
            p.fillRect(QRect(picture.left(), picture.top(), picture.width(), 12),
                       t.palette[PaletteRole::panelBg].isValid() ? t.palette[PaletteRole::panelBg] : role(PaletteRole::panelBg));
            p.fillRect(QRect(picture.left() + 10, picture.top() + 24, 40, 8),
                       t.palette[PaletteRole::accent].isValid() ? t.palette[PaletteRole::accent] : role(PaletteRole::accent));
        }
        // Ends the rounded clip before the frame is drawn, or the clip would cut into the 2-wide
        // frame of the selected tile.
        p.restore();
        const bool selected = t.name.compare(current, Qt::CaseInsensitive) == 0;
        p.setPen(QPen(role(selected ? PaletteRole::accent : PaletteRole::border), selected ? 2.0 : 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(picture).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setFont(pixelUiFont(11, 400));
        p.setPen(role(selected ? PaletteRole::textBright : PaletteRole::textSecondary));
        p.drawText(QRect(tile.left(), picture.bottom() + 4, tile.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(t.name, Qt::ElideRight, tile.width()));
    }
    // The heading is placed from the first store row's position, which is defined even when there
    // are no store themes.
    const QRect first = storeRowRect(0);
    p.setFont(pixelUiFont(12, 500));
    p.setPen(role(PaletteRole::textStandard));
    p.drawText(QRect(kMargin, first.top() - 26, width() - 2 * kMargin, 22), Qt::AlignLeft | Qt::AlignVCenter,
               ts("From the Store"));
    p.setFont(pixelUiFont(12, 400));
    for (int i = 0; i < storeThemes.size(); ++i) {
        const QRect row = storeRowRect(i);
        p.setPen(role(PaletteRole::textSecondary));
        p.drawText(row.adjusted(4, 0, -60, 0), Qt::AlignLeft | Qt::AlignVCenter, storeThemes[i].second);
        p.setPen(role(PaletteRole::accent));
        p.drawText(row.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter, ts("Get"));
    }
    // While busyId is set, the progress replaces the status text; progress is a fraction, so 0.5
    // reads as 50%.
    QString foot = statusText;
    if (!busyId.isEmpty())
        foot = ts("Getting it... %1%").arg(int(progress * 100));
    p.setFont(pixelUiFont(11, 400));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRect(kMargin, height() - 30, width() - 2 * kMargin, 24), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(foot, Qt::ElideRight, width() - 2 * kMargin));
}

// Hit tests use the same rectangles as the painting, so what is drawn and what reacts stay in
// step.
void Popover::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int themes = list ? int(list->themes.size()) : 0;
    for (int i = 0; i < themes; ++i)
        if (tileRect(i).contains(pos)) {
            // A true result means the pick took effect, and the repaint moves the selection frame;
            // the popover stays open.
            if (pickInstalled && pickInstalled(list->themes[i].packageId))
                update();
            return;
        }
    for (int i = 0; i < storeThemes.size(); ++i)
        if (storeRowRect(i).contains(pos)) {
            // The whole row reacts, not just the word at its right end.
            if (pickStore)
                pickStore(storeThemes[i].first);
            return;
        }
}

void Popover::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace themeswitch
