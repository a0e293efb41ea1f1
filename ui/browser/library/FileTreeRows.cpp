/*
 * Paints file tree rows with a pin, room for a section head and a grey text at the right. paint
 * and sizeHint both ask sectionTitle, so the height and the shifted content agree; drawSectionBand
 * fills the room they leave. The grey text comes from the background caches with the viewport as
 * requester: it is empty at first, and the repaint after the job brings it in.
 */
#include "ui/browser/library/FileTreeRows.h"

#include "model/media/AudioFiles.h"
#include "ui/browser/RootsProxy.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/theme/Icons.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QPainter>
#include <QTreeView>

namespace filestree {

RowDelegate::RowDelegate(browserroots::RootsProxy* proxy, QFileSystemModel* files, QTreeView* view)
    : QStyledItemDelegate(view)
    , m_proxy(proxy)
    , m_files(files)
    , m_view(view)
{
}

bool RowDelegate::isPinnedRow(const QModelIndex& index) const
{
    // Pins are the first top-level rows of the proxy, as many as it has roots. An index from
    // another model, such as the source model, never counts.
    return index.isValid() && index.model() && m_proxy && index.model() == m_proxy && !index.parent().isValid()
        && index.row() < m_proxy->roots().size();
}

QString RowDelegate::sectionTitle(const QModelIndex& index) const
{
    // Without pins there are no heads at all, so the drives then stand without a title.
    if (!index.isValid() || index.column() != 0 || index.parent().isValid() || !m_proxy || m_proxy->roots().isEmpty())
        return {};
    if (index.row() == 0 && isPinnedRow(index))
        return QStringLiteral("Pinned");
    // The head belongs to the first row after the last pin. With two pins, row 2 is not pinned but
    // row 1 is, so row 2 gets it and row 3 does not.
    if (index.row() > 0 && !isPinnedRow(index) && isPinnedRow(index.sibling(index.row() - 1, 0)))
        return QStringLiteral("Drives");
    return {};
}

QString RowDelegate::metaFor(const QModelIndex& index) const
{
    if (!index.isValid() || index.column() != 0 || !index.parent().isValid() || !m_proxy || !m_files)
        return {};
    // The index belongs to the proxy and must be mapped before the file model can give its path.
    const QString path = m_files->filePath(m_proxy->mapToSource(index));
    if (path.isEmpty())
        return {};
    QWidget* requester = m_view ? m_view->viewport() : nullptr;
    const QFileInfo info(path);
    if (info.isDir()) {
        const std::optional<int> count =
            library::directoryCountCache().get(path, requester, [path] { return library::countEntries(path); });
        return count ? QString::number(*count) : QString();
    }
    if (media::isAudioFile(path)) {
        audiofileinfo::Info facts;
        // A length still being read and a file without valid facts both end in an empty text.
        if (audiofileinfo::peek(path, facts, requester) && facts.valid)
            return durationText(facts.duration);
    }
    return {};
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt(option);
    if (!sectionTitle(index).isEmpty())
        opt.rect.setTop(opt.rect.top() + kSectionBand);
    const ThemePalette& palette = currentPalette();
    bool pinned = false;
    if (isPinnedRow(index)) {
        const double ratio = m_view ? m_view->devicePixelRatioF() : 1.0;
        const QPixmap pin = renderTintedIcon(QStringLiteral("ui.pin"), 16, palette[PaletteRole::iconInk], ratio);
        if (!pin.isNull()) {
            // This fills in the text and state of the row and must come before the icon is set, or
            // it would put the model's icon back.
            initStyleOption(&opt, index);
            opt.icon = QIcon(pin);
            opt.features |= QStyleOptionViewItem::HasDecoration;
            opt.decorationSize = QSize(16, 16);
            pinned = true;
        }
    }
    const QString meta = metaFor(index);
    const QFont font = makeUiFont(11, 400, false);
    int metaWidth = 0;
    if (!meta.isEmpty()) {
        // The text ends 12 pixels before the right edge, which leaves 2 pixels in front of it.
        metaWidth = QFontMetrics(font).horizontalAdvance(meta) + 14;
        // The row is narrowed before it is drawn, so a long name is shortened instead of running
        // under the grey text.
        opt.rect.setRight(opt.rect.right() - metaWidth);
    }
    if (pinned) {
        const QWidget* widget = opt.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        // A pinned row goes straight to the style, because the base class would fill the option
        // again from the model and lose the pin.
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    } else {
        QStyledItemDelegate::paint(painter, opt, index);
    }
    if (meta.isEmpty())
        return;
    const QRect strip(opt.rect.right() + 1, opt.rect.top() + 1, metaWidth, opt.rect.height() - 2);
    // The style's own highlight ends with the narrowed row, so the strip repeats its colour;
    // selected wins over hovered.
    PaletteRole fill = PaletteRole::panelBg;
    if (option.state & QStyle::State_Selected)
        fill = PaletteRole::selectionBg;
    else if (option.state & QStyle::State_MouseOver)
        fill = PaletteRole::hoverBg;
    painter->save();
    painter->fillRect(strip, palette[fill]);
    painter->setFont(font);
    painter->setPen(palette[PaletteRole::textMuted]);
    painter->drawText(strip.adjusted(0, 0, -12, 0), Qt::AlignRight | Qt::AlignVCenter, meta);
    painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // 48 is the plain 26 plus the 22 of kSectionBand, so a change to the band height must be made
    // here too.
    size.setHeight(sectionTitle(index).isEmpty() ? 26 : 48);
    return size;
}

void drawSectionBand(QPainter& painter, const QRect& row, int viewportWidth, const QString& title)
{
    if (title.isEmpty())
        return;
    const ThemePalette& palette = currentPalette();
    // Starts at 0 and not at the row's left edge, so the band also covers the indentation.
    const QRect band(0, row.top(), viewportWidth, kSectionBand);
    painter.save();
    painter.fillRect(band, palette[PaletteRole::panelBg]);
    painter.setFont(makeUiFont(11, 400, false));
    painter.setPen(palette[PaletteRole::textMuted]);
    painter.drawText(band.adjusted(12, 0, -12, -2), Qt::AlignLeft | Qt::AlignBottom, title);
    painter.restore();
}

} // namespace filestree
