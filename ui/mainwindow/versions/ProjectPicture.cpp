/*
 * Writes a PNG of the stretch of the timeline that clips cover most densely. The clip rectangles
 * are collected from the view, a frame of the picture's shape is searched over them, and the scene
 * is rendered through that frame. One enlargement factor drives both the pixel size and a final
 * growth of the frame, so the two must change together. No state is kept between calls.
 */
#include "ui/mainwindow/versions/ProjectPicture.h"

#include "ui/startscreen/ProjectPictures.h"
#include "ui/theme/ThemePalette.h"
#include "ui/timeline/ClipItem.h"
#include "ui/timeline/TimelineView.h"

#include <QDir>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kCardWidth = 372.0;
constexpr double kCardHeight = 209.0;
// The coverage grid and the number of frame positions tried in each direction: at most 49 x 97 =
// 4753 frames are scored.
constexpr int kColumns = 512;
constexpr int kRows = 128;
constexpr int kTops = 49;
constexpr int kLefts = 97;

} // namespace

QPolygonF fitQuadToRect(const QPolygonF& outline, double width, double height, double factor)
{
    // Returning four points even on failure lets callers take a bounding box without a check; its
    // zero width then makes pictureEnlargement fall back to 1.
    const QPolygonF fitted = fitQuadToCover(outline, width, height, factor);
    return fitted.isEmpty() ? QPolygonF(4) : fitted;
}

double pictureEnlargement()
{
    const QPolygonF outline = tiltedCardOutline(kCardHeight / kCardWidth);
    const QRectF box = outline.boundingRect();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (outline.size() != 4 || !(box.width() > 0) || !(box.height() > 0))
        return 1.0;
    const QRectF covering = fitQuadToRect(outline, kCardWidth, kCardHeight, 1.01).boundingRect();
    if (!(covering.width() > 0))
        return 1.0;
    // The scale at which the whole outline just fits its place. Dividing the covering scale by it
    // gives the enlargement: 383 against 348 is about 1.10.
    const double fit = std::min(kCardWidth / box.width(), kCardHeight / box.height());
    const double r = (covering.width() / box.width()) / fit;
    return std::clamp(r, 1.0, 1.15);
}

QSize pictureSize()
{
    const double c = pictureEnlargement();
    // With c = 1.1 this is 814 x 460.
    return { int(std::lround(740.0 * c)), int(std::lround(418.0 * c)) };
}

QRectF pictureWindow(const QList<QRectF>& clips, const QRectF& bounds, double aspect, double minHeight)
{
    if (bounds.isEmpty() || !(aspect > 0))
        return {};
    QRectF u;
    for (const QRectF& r : clips)
        u = u.united(r);
    // Without clips the frame is searched over the whole bounds instead.
    if (u.isEmpty())
        u = bounds;
    // Aims to show all clips, limited to ten times minHeight. Clips spanning 3000 x 400 with
    // aspect 2 and minHeight 60 ask for 1500, are held to 600 and give a frame 1200 wide.
    const double h = std::max(std::min(std::max(u.width() / aspect, u.height()), 10.0 * minHeight), minHeight);
    const double w = aspect * h;
    const double cw = u.width() / kColumns;
    const double ch = u.height() / kRows;
    if (!(cw > 0) || !(ch > 0))
        return {};

    // Each cell sums the clip area lying in it, so overlapping clips count more than once.
    std::vector<double> grid(size_t(kColumns) * kRows, 0.0);
    for (const QRectF& clip : clips) {
        const QRectF r = clip.intersected(u);
        if (r.isEmpty())
            continue;
        // The clamp is needed at the far edges: a clip ending exactly at the right of u computes
        // column 512, one past the last.
        const int c0 = std::clamp(int((r.left() - u.left()) / cw), 0, kColumns - 1);
        const int c1 = std::clamp(int((r.right() - u.left()) / cw), 0, kColumns - 1);
        const int r0 = std::clamp(int((r.top() - u.top()) / ch), 0, kRows - 1);
        const int r1 = std::clamp(int((r.bottom() - u.top()) / ch), 0, kRows - 1);
        for (int row = r0; row <= r1; ++row) {
            const double top = u.top() + row * ch;
            const double dy = std::min(r.bottom(), top + ch) - std::max(r.top(), top);
            if (dy <= 0)
                continue;
            for (int col = c0; col <= c1; ++col) {
                const double left = u.left() + col * cw;
                const double dx = std::min(r.right(), left + cw) - std::max(r.left(), left);
                if (dx > 0)
                    grid[size_t(row) * kColumns + size_t(col)] += dx * dy;
            }
        }
    }
    // Summed areas: table[r][c] holds the cells above r and left of c.
    constexpr size_t stride = kColumns + 1;
    // The additional row and column of zeros spare block() special cases at the top and left
    // edges.
    std::vector<double> table(stride * (kRows + 1), 0.0);
    for (int row = 0; row < kRows; ++row) {
        double line = 0;
        for (int col = 0; col < kColumns; ++col) {
            line += grid[size_t(row) * kColumns + size_t(col)];
            table[size_t(row + 1) * stride + size_t(col + 1)] = table[size_t(row) * stride + size_t(col + 1)] + line;
        }
    }
    // Sum over an inclusive range of cells from four lookups, so scoring a frame costs the same
    // whatever its size.
    auto block = [&](int c0, int c1, int r0, int r1) {
        return table[size_t(r1 + 1) * stride + size_t(c1 + 1)] - table[size_t(r0) * stride + size_t(c1 + 1)]
            - table[size_t(r1 + 1) * stride + size_t(c0)] + table[size_t(r0) * stride + size_t(c0)];
    };
    // A centred frame can reach beyond u, hence the clamp to the outer cells.
    auto column = [&](double x) { return std::clamp(int(std::floor((x - u.left()) / cw)), 0, kColumns - 1); };
    auto row = [&](double y) { return std::clamp(int(std::floor((y - u.top()) / ch)), 0, kRows - 1); };

    const bool tall = u.height() > h;
    const bool wide = u.width() > w;
    // Where the frame already spans u in one direction, a single centred position is enough.
    const int tops = tall ? kTops : 1;
    const int lefts = wide ? kLefts : 1;
    QRectF best;
    double bestScore = 0;
    for (int i = 0; i < tops; ++i) {
        // Dividing by one less than the count puts the first and last frame flush with the edges:
        // 400 units of play give steps of about 8.3.
        const double top = tall ? u.top() + (u.height() - h) * i / (kTops - 1) : u.center().y() - h / 2.0;
        for (int j = 0; j < lefts; ++j) {
            const double left = wide ? u.left() + (u.width() - w) * j / (kLefts - 1) : u.center().x() - w / 2.0;
            double score = block(column(left), column(left + w), row(top), row(top + h));
            // A tiny cost per unit to the right lets the leftmost of equally covered frames win.
            if (wide)
                score -= 0.000001 * (left - u.left());
            // The first frame is taken whatever its score, so a result exists even where nothing
            // is covered.
            if (best.isNull() || score > bestScore) {
                best = QRectF(left, top, w, h);
                bestScore = score;
            }
        }
    }
    return best;
}

bool writeScenePicture(QGraphicsScene* scene, const QList<QRectF>& clips, double rowHeight, const QString& target)
{
    if (!scene || target.isEmpty())
        return false;
    const QRectF bounds = scene->itemsBoundingRect();
    if (bounds.isEmpty() || !(bounds.width() > 0) || !(bounds.height() > 0))
        return false;
    const double c = pictureEnlargement();
    const QSize size = pictureSize();
    QList<QRectF> rects;
    // The frame is made at least as tall as a track row and the tallest clip.
    double tallest = rowHeight;
    for (const QRectF& r : clips) {
        if (r.isEmpty())
            continue;
        rects << r;
        tallest = std::max(tallest, r.height());
    }
    QRectF window = pictureWindow(rects, bounds, double(size.width()) / size.height(), tallest);
    if (window.isEmpty())
        return false;
    // Growing frame and pixels by the same factor keeps the clips at their scale and adds only
    // surroundings.
    if (c > 1.0) {
        const QPointF centre = window.center();
        window.setSize(window.size() * c);
        window.moveCenter(centre);
    }
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(currentPalette()[PaletteRole::trackLane]);
    {
        // The inner block ends the painter before the image is saved.
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        scene->render(&p, QRectF(QPointF(0, 0), QSizeF(size)), window, Qt::IgnoreAspectRatio);
    }
    return picture.save(target, "PNG");
}

bool writeProjectPicture(TimelineView* view, const QString& projectPath)
{
    if (!view || !view->scene())
        return false;
    const QString target = projectThumbPath(projectPath);
    // The folder has to exist first, since saving an image does not create it.
    if (target.isEmpty() || !QDir().mkpath(projectThumbsFolder()))
        return false;
    QList<QRectF> clips;
    for (const ClipItem* item : view->clipItems()) {
        if (item)
            clips << item->sceneBoundingRect();
    }
    return writeScenePicture(view->scene(), clips, timeline::trackRowHeight(), target);
}
