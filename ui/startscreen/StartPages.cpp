#include "ui/startscreen/StartPages.h"

#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace {

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

QString ts(const char* text, int n = -1)
{
    return QCoreApplication::translate("StartScreen", text, nullptr, n);
}

constexpr int kHeroHeight = 96;
constexpr int kRowHeight = 44;
constexpr int kGap = 8;

void paintPageFrame(QWidget* page, const QString& title, const QString& note, const QString& box, bool lit)
{
    QPainter p(page);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(scaledUiFont(21, 300));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRect(0, 8, page->width(), 34), Qt::AlignLeft | Qt::AlignVCenter, title);
    p.setFont(makeUiFont(12, 400, false));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRect(0, 46, page->width(), 20), Qt::AlignLeft | Qt::AlignVCenter, note);
    const QRectF drop(0.5, 84.5, page->width() - 1.0, std::min(180, page->height() - 90) - 1.0);
    QColor edge = role(lit ? PaletteRole::accent : PaletteRole::border);
    p.setPen(QPen(edge, lit ? 2.0 : 1.0, Qt::DashLine));
    QColor fill = role(PaletteRole::accent);
    fill.setAlpha(lit ? 30 : 8);
    p.setBrush(fill);
    p.drawRoundedRect(drop, 10, 10);
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(drop, Qt::AlignCenter, box);
}

} // namespace

namespace recentshelf {

Shelf::Shelf(QWidget* parent)
    : QWidget(parent)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Shelf::setItems(const QList<Item>& items)
{
    m_items = items;
    updateGeometry();
    update();
    announceHero();
}

QList<Item> Shelf::shown() const
{
    if (m_filter.isEmpty())
        return m_items;
    QList<Item> out;
    for (const Item& item : m_items)
        if (item.name.contains(m_filter, Qt::CaseInsensitive) || item.path.contains(m_filter, Qt::CaseInsensitive))
            out.append(item);
    return out;
}

void Shelf::setFilter(const QString& filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    updateGeometry();
    update();
    announceHero();
}

QString Shelf::heroPath() const
{
    const QList<Item> items = shown();
    return items.isEmpty() ? QString() : items.first().path;
}

void Shelf::announceHero()
{
    const QString hero = heroPath();
    if (hero == m_lastHero)
        return;
    m_lastHero = hero;
    if (onHeroChanged)
        onHeroChanged(hero);
}

QSize Shelf::sizeHint() const
{
    const int n = static_cast<int>(shown().size());
    const int h = n == 0 ? 0 : kHeroHeight + (n - 1) * (kRowHeight + kGap) + kGap;
    return { 400, h };
}

int Shelf::rowAt(const QPoint& pos) const
{
    const int n = static_cast<int>(shown().size());
    if (n == 0 || pos.y() < 0)
        return -1;
    if (pos.y() < kHeroHeight)
        return 0;
    const int row = 1 + (pos.y() - kHeroHeight - kGap) / (kRowHeight + kGap);
    return row < n ? row : -1;
}

void Shelf::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QList<Item> items = shown();
    int y = 0;
    for (int i = 0; i < items.size(); ++i) {
        const Item& item = items[i];
        const int h = i == 0 ? kHeroHeight : kRowHeight;
        const QRectF box(0.5, y + 0.5, width() - 1.0, h - 1.0);
        p.setPen(QPen(role(PaletteRole::border), 1.0));
        p.setBrush(role(i == 0 ? PaletteRole::surfaceRaised : PaletteRole::panelBg));
        p.drawRoundedRect(box, 8, 8);
        p.setFont(makeUiFont(i == 0 ? 17 : 13, 500, false));
        p.setPen(role(item.exists ? PaletteRole::textStandard : PaletteRole::textMuted));
        const int textTop = y + (i == 0 ? 18 : 6);
        p.drawText(QRect(16, textTop, width() - 200, 24), Qt::AlignLeft | Qt::AlignVCenter, item.name);
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRect(16, textTop + (i == 0 ? 30 : 18), width() - 200, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(item.path, Qt::ElideMiddle, width() - 200));
        p.drawText(QRect(width() - 180, y, 164, h), Qt::AlignRight | Qt::AlignVCenter,
                   uikit::relativeTimeText(item.opened));
        y += h + kGap;
    }
}

void Shelf::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position().toPoint());
    const QList<Item> items = shown();
    if (event->button() == Qt::LeftButton && row >= 0 && onOpen)
        onOpen(items[row].path);
    QWidget::mouseReleaseEvent(event);
}

void Shelf::contextMenuEvent(QContextMenuEvent* event)
{
    const int row = rowAt(event->pos());
    const QList<Item> items = shown();
    if (row >= 0 && onContextMenu)
        onContextMenu(items[row].path, event->globalPos());
}

} // namespace recentshelf

namespace extpage {

Page::Page(QWidget* parent)
    : QWidget(parent)
{
}

void Page::installDropped(const QString& path)
{
    droppedPackage = path;
    update();
}

void Page::setHighlighted(bool on)
{
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    update();
}

void Page::paintEvent(QPaintEvent*)
{
    const QString box = droppedPackage.isEmpty()
        ? ts("Drop an extension package (.mvpkg) here to install it.")
        : ts("%1 waits to be installed.").arg(QFileInfo(droppedPackage).fileName());
    paintPageFrame(this, ts("Extensions"), ts("Themes, layouts, panels and tools for Morvellan."), box,
                   m_highlighted);
}

} // namespace extpage

namespace libpage {

Page::Page(QWidget* parent)
    : QWidget(parent)
{
}

void Page::addPaths(const QStringList& paths)
{
    addedPaths += paths;
    update();
}

void Page::setHighlighted(bool on)
{
    if (on == m_highlighted)
        return;
    m_highlighted = on;
    update();
}

void Page::paintEvent(QPaintEvent*)
{
    const QString box = addedPaths.isEmpty() ? ts("Drop sample folders or .zip packs here to add them.")
                                             : ts("%n item(s) wait to be added.", static_cast<int>(addedPaths.size()));
    paintPageFrame(this, ts("Library"), ts("Your sound packs and samples."), box, m_highlighted);
}

} // namespace libpage

namespace themeswitch {

ThemeChip::ThemeChip(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
}

QSize ThemeChip::sizeHint() const
{
    return { 180, 36 };
}

void ThemeChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(role(underMouse() ? PaletteRole::accentDim : PaletteRole::border), 1.0));
    p.setBrush(role(PaletteRole::panelBgAlt));
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const PaletteRole swatches[] = { PaletteRole::workspaceBg, PaletteRole::accent, PaletteRole::textBright };
    double x = box.left() + 10;
    for (PaletteRole r : swatches) {
        p.setPen(QPen(role(PaletteRole::border), 1.0));
        p.setBrush(role(r));
        p.drawEllipse(QPointF(x + 6, box.center().y()), 6, 6);
        x += 10;
    }
    p.setFont(makeUiFont(12, 500, false));
    p.setPen(role(PaletteRole::textSecondary));
    const QRectF text(x + 12, box.top(), box.right() - x - 22, box.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(theme::currentThemeName(), Qt::ElideRight, static_cast<int>(text.width())));
}

} // namespace themeswitch
