/*
 * Supplies the pictures of a library view: file icons, thumbnails of the art inside audio files,
 * and painted placeholders for packs without a cover. Thumbnails pass through two caches, decoded
 * images filled in the background and pixmaps built from them. A placeholder is computed entirely
 * from its name, kind and colours: the name seeds a generator whose numbers are used up in a fixed
 * order, so the same input gives the same picture. Adding, removing or reordering a draw therefore
 * changes existing covers.
 */
#include "ui/browser/library/Covers.h"

#include "model/CoverArt.h"
#include "ui/browser/library/FactCache.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/theme/Icons.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"

#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace {

// Renders the glyph at three pixel ratios so that the icon stays sharp on scaled screens. The ink
// colour is read at the time of the call and is fixed in the pixmaps.
QIcon lineIcon(const QString& glyph)
{
    QIcon icon;
    const QColor ink = currentPalette()[PaletteRole::iconInk];
    for (double ratio : { 1.0, 1.5, 2.0 }) {
        const QPixmap picture = renderTintedIcon(glyph, 16, ink, ratio);
        if (!picture.isNull())
            icon.addPixmap(picture);
    }
    return icon;
}

BackgroundFactCache<QImage>& coverPictureCache()
{
    static BackgroundFactCache<QImage> cache(600);
    return cache;
}

QHash<QString, QPixmap>& thumbCache()
{
    static QHash<QString, QPixmap> cache;
    return cache;
}

/** The seeded generator of a placeholder cover. */
struct CoverRandom
{
    explicit CoverRandom(const QString& name)
    {
        quint32 hash = 0x811C9DC5u;
        for (const QChar c : name) {
            hash ^= c.unicode();
            hash *= 0x01000193u;
        }
        // A xorshift generator stuck at zero yields only zeros, so a zero hash is replaced by 1.
        x = hash == 0 ? 1u : hash;
    }
    double next()
    {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The low 24 bits divided by 2^24 give a value from 0 up to but not including 1; 0x800000
        // gives 0.5. The painters rely on 1 not being reached when they turn a draw into an index.
        return double(x & 0xFFFFFFu) / double(1u << 24);
    }
    // The generator's whole state, which must stay non-zero.
    quint32 x;
};

QColor withAlpha(QColor c, int alpha)
{
    c.setAlpha(alpha);
    return c;
}

// Draws a 4 by 4 grid with a few lit cells. Covers narrower than 1.4 times their height get it
// centred; wider ones get a larger grid near the right edge.
void pads(QPainter& p, const QRectF& r, const QColor& a, double o, CoverRandom& rnd)
{
    const double s = std::min(r.width(), r.height());
    const double g = r.width() < 1.4 * r.height() ? 0.66 * s : 0.78 * s;
    const double x0 = r.width() < 1.4 * r.height() ? r.left() + (r.width() - g) / 2 : r.right() - g - 0.11 * r.height();
    const double y0 = r.top() + (r.height() - g) / 2;
    const double gap = 0.06 * g;
    // Four cells and three gaps fill the grid exactly: for a side of 100 the gap is 6, the cell
    // 20.5 and the pitch 26.5, and 3 * 26.5 + 20.5 is 100.
    const double pad = (g - 3 * gap) / 4;
    const double pitch = pad + gap;
    bool lit[16] = {};
    // Gives 3 to 6 lit cells; with o at 0.5 it is 5.
    const int litCount = 3 + int(4 * o);
    // Only a cell not lit before counts, so a repeated draw costs another number but the total is
    // still met.
    for (int chosen = 0; chosen < litCount;) {
        const int i = std::min(15, int(16 * rnd.next()));
        if (!lit[i]) {
            lit[i] = true;
            ++chosen;
        }
    }
    // Mixes 38% of the colour with 62% white, which keeps each channel within 0 to 1.
    const QColor bright = QColor::fromRgbF(float(a.redF() * 0.38 + 0.62), float(a.greenF() * 0.38 + 0.62),
                                           float(a.blueF() * 0.38 + 0.62));
    for (int i = 0; i < 16; ++i) {
        const QRectF cell(x0 + (i % 4) * pitch, y0 + (i / 4) * pitch, pad, pad);
        if (lit[i]) {
            p.setPen(Qt::NoPen);
            // The larger translucent halo goes down first so that the solid cell covers its
            // centre.
            p.setBrush(withAlpha(bright, 70));
            const double grow = 0.16 * pad;
            p.drawRoundedRect(cell.adjusted(-grow, -grow, grow, grow), 0.34 * pad, 0.34 * pad);
            p.setBrush(bright);
            p.drawRoundedRect(cell, 0.2 * pad, 0.2 * pad);
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 30), 1));
            p.setBrush(QColor(0, 0, 0, 85));
            p.drawRoundedRect(cell, 0.2 * pad, 0.2 * pad);
        }
    }
}

void noteBars(QPainter& p, const QRectF& r, const QColor& a, const QColor& l, double o, CoverRandom& rnd)
{
    const double s = std::min(r.width(), r.height());
    // Nine rows share 80% of the height; the ten lines drawn below are their borders.
    const double q = 0.8 * r.height() / 9;
    p.setPen(Qt::NoPen);
    const double thick = std::max(s / 160, 0.6);
    for (int i = 0; i < 10; ++i)
        p.fillRect(QRectF(r.left(), r.top() + 0.1 * r.height() + i * q, r.width(), thick), QColor(255, 255, 255, 14));
    int v = 3 + int(3 * o);
    const QColor other = withAlpha(a.lighter(140), 170);
    for (double x = r.left() + 0.06 * r.width(); x < r.right() - 0.04 * r.width();) {
        // All four numbers are drawn on each pass, whether needed or not, and in this order, so
        // the sequence stays in step.
        const double da = rnd.next(), db = rnd.next(), dc = rnd.next(), dd = rnd.next();
        const double nw = r.width() * (0.12 * da + 0.05);
        // About a third of the notes become stacks of three, each two rows above the last: from
        // row 5 they lie on rows 5, 3 and 1. The clamp keeps low row numbers inside the grid.
        const int stack = db < 0.35 ? 3 : 1;
        for (int k = 0; k < stack; ++k) {
            const int row = std::clamp(v - 2 * k, 0, 8);
            p.setBrush(k == 0 ? withAlpha(l, 235) : other);
            p.drawRoundedRect(QRectF(x, r.top() + 0.1 * r.height() + row * q + 0.12 * q, nw, 0.76 * q), 0.25 * q,
                              0.25 * q);
        }
        // The step is at least 6% of the width, which guarantees that the loop ends.
        x += nw + r.width() * (0.03 * dc + 0.01);
        // Moves by -2 to +2 rows and stays within rows 2 to 8.
        v = std::clamp(v + int(5 * dd) - 2, 2, 8);
    }
}

void keyboard(QPainter& p, const QRectF& r, const QColor& l, double o, CoverRandom& rnd)
{
    const double w = rnd.next();
    // Seven white keys at least, otherwise as many as fit: a 200 by 100 cover has a key unit of 13
    // and so 15 keys.
    const int k = std::max(7, int(r.width() / std::max(0.13 * r.height(), 6.0)));
    const double key = r.width() / k;
    const int c1 = int(o * k);
    // Lies 2 to 4 keys after the first lit key, wrapping round at the end. With seven keys or more
    // the two cannot coincide.
    const int c2 = (c1 + int(3 * w) + 2) % k;
    const double top = r.bottom() - 0.46 * r.height();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < k; ++i) {
        p.setBrush(i == c1 || i == c2 ? l : QColor(255, 255, 255, 210));
        p.drawRect(QRectF(r.left() + i * key + 0.5, top, key - 1, 0.46 * r.height()));
    }
    // Tells which white keys have a black key on their right border, repeating every seven keys as
    // on a piano.
    static const int pattern[7] = { 1, 1, 0, 1, 1, 1, 0 };
    p.setBrush(QColor(16, 18, 22));
    // Stops one short of the last white key, whose right border is the edge of the cover. Black
    // keys are drawn after the white ones because they overlap them.
    for (int j = 0; j <= k - 2; ++j)
        if (pattern[j % 7])
            p.drawRect(QRectF(r.left() + (j + 1) * key - 0.3 * key, top, 0.6 * key, 0.6 * 0.46 * r.height()));
}

// Draws at least 16 upright bars whose heights follow two sine waves plus a small random change
// per bar.
void waveBars(QPainter& p, const QRectF& r, const QColor& l, double o, CoverRandom& rnd)
{
    const double s = std::min(r.width(), r.height());
    const double w = rnd.next();
    const int n = std::max(16, int(r.width() / std::max(s / 26, 2.5)));
    const double bw = r.width() / n;
    const double phase = 6.28 * rnd.next();
    const double q = 1.7 * phase;
    const double f1 = 3 * o + 1.5, f2 = 9 * w + 6;
    const double middle = r.center().y() + 0.06 * r.height();
    p.setPen(Qt::NoPen);
    for (int i = 0; i < n; ++i) {
        const double t = double(i) / n;
        const double sa = std::sin(t * f2 * 6.283 + q);
        const double sb = std::sin(t * f1 * 6.283 + phase);
        // One number is drawn for each bar, so the bar count, and with it the cover's size,
        // decides how far the sequence runs.
        const double dr = rnd.next();
        const double level =
            std::clamp(((0.5 * sb + 0.5) * 0.75 * (0.45 * std::fabs(sa) + 0.55) + 0.25) * (0.3 * dr + 0.85), 0.08, 1.0);
        // At full level a bar reaches 30% of the height to either side of the middle line, so it
        // stays inside the cover.
        const double half = 0.3 * r.height() * level;
        // Opacity rises from 110 at the left towards 240 at the right.
        p.setBrush(withAlpha(l, 110 + int(130 * t)));
        p.drawRoundedRect(QRectF(r.left() + i * bw + 0.18 * bw, middle - half, 0.64 * bw, 2 * half), 0.3 * bw, 0.3 * bw);
    }
}

} // namespace

MorvellanFileIconProvider::MorvellanFileIconProvider()
    : m_folder(themedIcon(QStringLiteral("folder-icon-in-browser.svg")))
{
    setOptions(QFileIconProvider::DontUseCustomDirectoryIcons);
    if (theme::lookTestHolds(u"icons.set=line")) {
        m_lineIcons = true;
        m_folder = lineIcon(QStringLiteral("ui.folder"));
        m_drive = lineIcon(QStringLiteral("ui.drive"));
        m_sample = lineIcon(QStringLiteral("ui.sample"));
        m_file = lineIcon(QStringLiteral("ui.file"));
    }
}

QIcon MorvellanFileIconProvider::icon(const QFileInfo& info) const
{
    if (m_lineIcons) {
        // A root is a directory too, so it has to be tested before isDir.
        if (info.isRoot())
            return m_drive;
        if (info.isDir())
            return m_folder;
        static const QStringList sounds { "wav", "mp3", "flac", "ogg", "aif", "aiff", "m4a" };
        return sounds.contains(info.suffix().toLower()) ? m_sample : m_file;
    }
    if (info.isDir())
        return m_folder;
    const QString suffix = info.suffix().toLower();
    // Without a suffix there is no cache key, so the base provider is asked each time.
    if (suffix.isEmpty())
        return QFileIconProvider::icon(info);
    auto it = m_bySuffix.constFind(suffix);
    if (it != m_bySuffix.constEnd())
        return *it;
    const QIcon found = QFileIconProvider::icon(info);
    // The first file's icon then serves all files with that suffix, which saves a provider lookup
    // per file.
    m_bySuffix.insert(suffix, found);
    return found;
}

QIcon MorvellanFileIconProvider::icon(IconType type) const
{
    if (type == QFileIconProvider::Folder)
        return m_folder;
    if (m_lineIcons)
        return type == QFileIconProvider::Drive ? m_drive : m_file;
    return QFileIconProvider::icon(type);
}

namespace audiocoverart {

// Judges by the name alone without opening the file, so thumbAsync can turn other types away
// before any load is started.
bool canHaveCoverArt(const QString& path)
{
    for (const char* suffix : { ".mp3", ".flac", ".m4a", ".mp4", ".aac" })
        if (path.endsWith(QLatin1String(suffix), Qt::CaseInsensitive))
            return true;
    return false;
}

// Fills the square and crops the overhang evenly: a 300x200 picture for n = 100 is scaled to
// 150x100 and cut from x = 25.
QImage squareCover(const QImage& picture, int n)
{
    if (picture.isNull() || n < 1)
        return {};
    const QImage filled = picture.scaled(n, n, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return filled.copy((filled.width() - n) / 2, (filled.height() - n) / 2, n, n);
}

QPixmap thumbAsync(const QString& path, int logicalSize, double ratio, QWidget* requester)
{
    if (!canHaveCoverArt(path))
        return {};
    // Device pixels, rounded down but at least 1; a logical 22 at ratio 1.5 gives 33.
    const int n = std::max(1, int(logicalSize * ratio));
    const QString key = path + QLatin1Char('|') + QString::number(n);
    if (auto it = thumbCache().constFind(key); it != thumbCache().constEnd())
        return *it;
    const std::optional<QImage> answer =
        coverPictureCache().get(key, requester, [path, n] { return squareCover(audioFileCoverImage(path), n); });
    // No answer yet is different from a null image: it is not cached, so a later paint asks again.
    if (!answer)
        return {};
    QPixmap picture;
    // A null image means that no cover was found. The null pixmap is stored as well, so the file
    // is not asked about again while the entry lasts.
    if (!answer->isNull()) {
        picture = QPixmap::fromImage(*answer);
        picture.setDevicePixelRatio(ratio);
    }
    if (thumbCache().size() >= 600)
        thumbCache().clear();
    thumbCache().insert(key, picture);
    return picture;
}

} // namespace audiocoverart

// Searches the lower-cased name and tags for parts of words, and the first group that matches
// wins: "Drum Chords" is 1 although "chord" belongs to 2, and "Piano Chords" is 2. With no match
// the result is 4.
int packKind(const QString& name, const QStringList& tags)
{
    const QString text = (QStringList { name } + tags).join(QLatin1Char(' ')).toLower();
    auto any = [&text](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (text.contains(QLatin1String(w)))
                return true;
        return false;
    };
    if (any({ "drum", "kit", "808", "909", "707", "linn", "perc", "beat", "break", "snare", "kick", "hat", "clap",
              "one shot", "one-shot", "sp-1200", "mpc" }))
        return 1;
    if (any({ "chord", "midi", "riff", "progression", "melod", "pattern", "arp" }))
        return 2;
    if (any({ "key", "piano", "rhodes", "organ", "synth", "instrument", "string", "pad " }))
        return 3;
    return 4;
}

void paintPlaceholderCover(QPainter& painter, const QRectF& rect, const QString& name, int kind, QColor a, QColor b)
{
    // One invalid colour is enough for both to be replaced by the pair derived from the name.
    if (!a.isValid() || !b.isValid())
        soundpacks::nameColors(name, a, b);
    // Kind 0 means undecided; only the name is available here, so tags play no part in the choice.
    if (kind == 0)
        kind = packKind(name);
    CoverRandom rnd(name);
    // This first number is drawn before any motif is chosen and shapes each of them; the motif
    // carries on with the same generator.
    const double o = rnd.next();

    // Saves the caller's pen, brush, clip and render hints, which are all changed below; restore
    // must be reached on each path.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipRect(rect);
    painter.fillRect(rect, b.darker(150));
    QRadialGradient glow(QPointF(rect.left() + 0.22 * rect.width(), rect.top() + 0.05 * rect.height()),
                         0.95 * rect.width());
    glow.setColorAt(0, withAlpha(a, 200));
    glow.setColorAt(0.45, withAlpha(a, 70));
    glow.setColorAt(1, QColor(0, 0, 0, 0));
    painter.fillRect(rect, glow);
    QLinearGradient shade(rect.topLeft(), rect.bottomLeft());
    // The shade stays clear down to 55% of the height and then darkens to the bottom edge. It is
    // painted before the motif, so it does not dim it.
    shade.setColorAt(0.55, QColor(0, 0, 0, 0));
    shade.setColorAt(1, QColor(0, 0, 0, 90));
    painter.fillRect(rect, shade);
    const QColor l = a.lighter(175);
    painter.setPen(Qt::NoPen);
    switch (kind) {
    case 1:
        pads(painter, rect, a, o, rnd);
        break;
    case 2:
        noteBars(painter, rect, a, l, o, rnd);
        break;
    case 3:
        keyboard(painter, rect, l, o, rnd);
        break;
    // Takes kind 4 and any value outside 1 to 3.
    default:
        waveBars(painter, rect, l, o, rnd);
        break;
    }
    painter.restore();
}
