// The Library page's grid of packs, its buttons and its link and share entries.
#include "ui/startscreen/StartPages.h"

#include "ui/startscreen/PackShareDialogs.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/KitUtilities.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace libpage {

namespace {

using startscreen::role;
using startscreen::ts;

} // namespace

// The height of the grid depends on its width, because fewer columns mean more rows. The size
// policy has to say so, or the scroll area would not ask heightForWidth() and could not scroll to
// the lower rows.
CoverGrid::CoverGrid(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// A column needs at least 138 px of tile plus an 18 px gap; the added 18 makes up for the last
// column having no gap after it. A width of 800 gives 818 / 156 = 5 columns. The clamp keeps 2
// columns in a very narrow grid and stops at 8 in a wide one.
int CoverGrid::columnsFor(int width) const
{
    return std::clamp((width + 18) / 156, 2, 8);
}

// Shares out what the gaps leave: at 800 px with 5 columns, (800 - 90 + 18) / 5 = 145. The floor
// of 60 wins in very narrow grids, where the tiles then reach past the right edge.
int CoverGrid::tileWidthFor(int width) const
{
    const int k = columnsFor(width);
    return std::max(60, (width - 18 * k + 18) / k);
}

// Painting, hit testing and heightForWidth() rely on the same numbers, so change them together. At
// width 800 a tile is 145 wide with a cover of 133, so index 7 sits in column 2 of row 1 at x 326,
// y 196 and is 173 high. The 40 px under the cover hold the title and the status line.
QRect CoverGrid::tileRectFor(int index, int width) const
{
    const int k = columnsFor(width);
    const int t = tileWidthFor(width);
    const int p = static_cast<int>(0.92 * t);
    return QRect((index % k) * (t + 18), (60 + p) * (index / k) + 3, t, 40 + p);
}

QRect CoverGrid::tileRect(int index) const
{
    return tileRectFor(index, width());
}

// Rounds the row count up: 7 items in 5 columns make 2 rows, and 2 * 193 - 14 = 372 px. That ends
// 3 px below the last tile, matching the 3 px above the first row.
int CoverGrid::heightForWidth(int width) const
{
    const int n = static_cast<int>(items.size());
    if (n == 0)
        return 0;
    const int k = columnsFor(width);
    const int p = static_cast<int>(0.92 * tileWidthFor(width));
    const int rows = (n + k - 1) / k;
    return rows * (60 + p) - 14;
}

void CoverGrid::setItems(const QList<Item>& list)
{
    items = list;
    // A new item count can change the number of rows, so the layout must ask for the height again;
    // a repaint alone would keep the old one.
    updateGeometry();
    update();
}

// Uses the rectangles at the current width, so a point in a gap between tiles gives -1.
int CoverGrid::indexAt(const QPoint& pos) const
{
    for (int i = 0; i < items.size(); ++i)
        if (tileRect(i).contains(pos))
            return i;
    return -1;
}

void CoverGrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int i = indexAt(event->position().toPoint());
    if (i >= 0 && i < items.size() && onActivated)
        onActivated(i);
}

void CoverGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < items.size(); ++i) {
        const QRect r = tileRect(i);
        // The half pixel inset centres the 1 px border on whole pixels, which keeps it sharp under
        // antialiasing.
        const QRectF cover(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.width() * 0.92 - 1);
        // A cover drawn from the name: a tinted square with the pack's initial.
        const QColor tint = QColor::fromHsv(static_cast<int>(qHash(items[i].name) % 360), 110, 150);
        QPainterPath path;
        path.addRoundedRect(cover, 8, 8);
        p.fillPath(path, mixColors(role(PaletteRole::surfaceRaised), tint, 0.45));
        p.setPen(QPen(role(PaletteRole::border), 1.0));
        p.drawPath(path);
        p.setFont(makeUiFont(static_cast<int>(cover.height() * 0.36), 300, false));
        p.setPen(role(PaletteRole::textBright));
        p.drawText(cover, Qt::AlignCenter, items[i].name.left(1).toUpper());
        // The full track is painted first and the done part over it. With a 145 px tile the track
        // is 124 px long, so a progress of 0.25 fills 31 px.
        if (items[i].progress < 1.0) {
            const QRectF bar(cover.left() + 10, cover.bottom() - 14, (cover.width() - 20) * items[i].progress, 4);
            p.fillRect(QRectF(cover.left() + 10, cover.bottom() - 14, cover.width() - 20, 4), role(PaletteRole::border));
            p.fillRect(bar, role(PaletteRole::accent));
        }
        p.setFont(makeUiFont(13, 500, false));
        p.setPen(role(PaletteRole::textStandard));
        const QRect title(r.left(), static_cast<int>(cover.bottom()) + 8, r.width(), 18);
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(items[i].name, Qt::ElideRight, title.width()));
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        // Progress is tested first, so a pack still being added is not looked up among the shared
        // ones.
        const QString line = items[i].progress < 1.0 ? ts("Adding...")
            : libshare::findSharedPack(items[i].folder) ? ts("Shared by link")
                                                        : QString();
        p.drawText(QRect(r.left(), title.bottom() + 2, r.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, line);
    }
}

void Page::buildLayout()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 84 + 64 + 14, 0, 0);
    layout->setSpacing(12);
    auto* row = new QHBoxLayout;
    linkButton = new QPushButton(ts("Add from a Link..."), this);
    shareButton = new QPushButton(ts("Share a Pack..."), this);
    for (QPushButton* b : {linkButton, shareButton})
        b->setCursor(Qt::PointingHandCursor);
    row->addWidget(linkButton);
    row->addWidget(shareButton);
    row->addStretch(1);
    layout->addLayout(row);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Made without a parent because setWidget() hands it to the scroll area, which then owns it.
    grid = new CoverGrid;
    scroll->setWidget(grid);
    layout->addWidget(scroll, 1);
    // The grid keeps its own copy of the items, so the index is checked against the page's list
    // before it is used there.
    grid->onActivated = [this](int i) {
        if (i >= 0 && i < items.size())
            shell::revealInExplorer(items[i].folder);
    };
    connect(linkButton, &QPushButton::clicked, this, [this] { addFromLink(this, QString(), false, nullptr); });
    connect(shareButton, &QPushButton::clicked, this, [this] { sharePack(); });
}

void Page::addFromLink(Page* page, const QString& text, bool fromOutside, QWidget* parent)
{
    libshare::AddFromLinkDialog dialog(parent ? parent : page, text, fromOutside);
    // exec() runs an event loop in which the page may be destroyed. If it is gone when the
    // download completes, nobody can take the pack, and the whole folder holding the file is
    // deleted.
    QPointer<Page> guarded(page);
    dialog.completion = [guarded](const QString& path) {
        if (guarded)
            guarded->addDownloadedPack(path);
        else
            QDir(QFileInfo(path).absolutePath()).removeRecursively();
    };
    dialog.exec();
}

void Page::sharePack()
{
    QList<libshare::PackRef> packs;
    // Packs whose folder is no longer on disk are left out of the choice.
    for (const Item& item : std::as_const(items))
        if (QFileInfo(item.folder).isDir())
            packs.append({item.name, item.folder});
    libshare::PickPackDialog pick(packs, this);
    if (pick.exec() != QDialog::Accepted)
        return;
    openShare(this, pick.chosen.name, pick.chosen.folder);
}

void Page::openShare(Page* page, const QString& name, const QString& folder)
{
    libshare::ShareDialog dialog({name, folder}, page);
    QPointer<Page> guarded(page);
    dialog.onChanged = [guarded] {
        if (guarded)
            guarded->refresh();
    };
    dialog.exec();
}

} // namespace libpage
