/*
 * Shows captured passages as a list and hands the chosen one to a callback that writes it into the
 * open pattern or a new one. While the panel is visible a timer polls for changes; a refresh
 * fetches the rows, matches the list items to them and keeps the selection by row id. The items
 * carry nothing but that id: the delegate paints from the panel's row container, which it reads
 * through a pointer.
 */
#include "ui/mainwindow/transport/CapturePanel.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/control_kit.h"

#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

// The floats come in threes: left, right and vertical place, as fractions of the area; an
// incomplete last group is skipped. In an area 48 high a bar is 2 high, so a vertical place of 1
// starts it at 46 and it still fits inside.
void drawPatternPreview(QPainter& painter, const QRectF& area, const std::vector<float>& bars, const QColor& colour)
{
    if (area.width() <= 0.0 || area.height() <= 0.0)
        return;
    const double barHeight = std::max(1.5, area.height() / 24.0);
    for (std::size_t i = 0; i + 2 < bars.size(); i += 3) {
        const double left = area.left() + bars[i] * area.width();
        const double right = area.left() + bars[i + 1] * area.width();
        const double y = area.top() + bars[i + 2] * (area.height() - barHeight);
        painter.fillRect(QRectF(left, y, std::max(1.0, right - left), barHeight), colour);
    }
}

namespace capturepanel {

namespace {

// Holds the row's id, which outlives a change of position when new passages shift the list.
constexpr int kRowIdRole = Qt::UserRole;

QPushButton* actionButton(const QString& text, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setToolTip(tip);
    b->setFixedHeight(24);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    // Both style sheets below select by this name, so it has to change together with them.
    b->setObjectName(QStringLiteral("CaptureAction"));
    applyThemeTemplate(
        b, controlsKitSwitch(kit::action(QStringLiteral("#CaptureAction"), QStringLiteral("font-size: 12px;"), QString()),
                             QStringLiteral("#CaptureAction { background: ${buttonBg}; color: ${textStandard}; border: "
                                            "1px solid ${buttonBorder}; border-radius: 4px; padding: 0 10px; "
                                            "font-size: 12px; }#CaptureAction:hover { background: ${buttonHover}; }"
                                            "#CaptureAction:disabled { color: ${textMuted}; }")));
    return b;
}

} // namespace

Panel::Panel(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CapturePanel"));
    // Without this attribute a QWidget subclass does not paint the background its style sheet
    // sets.
    setAttribute(Qt::WA_StyledBackground);
    applyThemeTemplate(this, QStringLiteral("#CapturePanel { background: ${panelBg}; }"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* header = new QLabel(QStringLiteral("Captured MIDI"), this);
    header->setObjectName(QStringLiteral("CaptureHeader"));
    header->setFixedHeight(24);
    QFont headerFont;
    headerFont.setFamilies(uiFontFamily());
    headerFont.setPixelSize(12);
    headerFont.setWeight(QFont::Medium);
    header->setFont(headerFont);
    applyThemeTemplate(header, controlsKitSwitch(
                                   QStringLiteral("#CaptureHeader { padding: 0 8px; border-bottom: 1px solid "
                                                  "${borderSubtle}; }"),
                                   QStringLiteral("#CaptureHeader { padding: 0 8px; border-bottom: 1px solid "
                                                  "${accentDim}; }")));
    layout->addWidget(header);

    list = new QListWidget(this);
    list->setFocusPolicy(Qt::NoFocus);
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list->setFrameShape(QFrame::NoFrame);
    list->setMouseTracking(true);
    // The delegate keeps the address of `rows`, so a refresh must assign into that same member.
    list->setItemDelegate(new RowDelegate(&rows, list));
    applyThemeTemplate(list, QStringLiteral("QListWidget { background: transparent; padding: 4px 0; }"));
    layout->addWidget(list, 1);

    emptyLabel = new QLabel(QStringLiteral("Nothing played yet.\nEverything you play on a MIDI keyboard (or the "
                                           "computer keys)\nis kept for 30 minutes, armed or not."),
                            this);
    emptyLabel->setAlignment(Qt::AlignCenter);
    emptyLabel->setWordWrap(true);
    applyThemeTemplate(emptyLabel, QStringLiteral("QLabel { color: ${textMuted}; padding: 18px; }"));
    // Takes the same stretch as the list, since a refresh shows one of the two and hides the
    // other.
    layout->addWidget(emptyLabel, 1);

    auto* line = new QFrame(this);
    line->setFixedHeight(1);
    line->setObjectName(QStringLiteral("CaptureLine"));
    applyThemeTemplate(line, QStringLiteral("#CaptureLine { background: ${borderSubtle}; }"));
    layout->addWidget(line);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(8, 6, 18, 6); // clear of the corner grip
    bar->setSpacing(6);
    writeButton = actionButton(QStringLiteral("Write into Pattern"),
                               QStringLiteral("Add the chosen passage to the pattern open in the piano roll (one undo step)"),
                               this);
    newButton = actionButton(QStringLiteral("New Pattern"),
                             QStringLiteral("Put the chosen passage in a new pattern on a free track"), this);
    countLabel = new QLabel(this);
    applyThemeTemplate(countLabel, QStringLiteral("QLabel { color: ${textMuted}; }"));
    bar->addWidget(writeButton);
    bar->addWidget(newButton);
    bar->addStretch(1);
    bar->addWidget(countLabel);
    layout->addLayout(bar);

    connect(writeButton, &QPushButton::clicked, this, [this] { useChosen(false); });
    connect(newButton, &QPushButton::clicked, this, [this] { useChosen(true); });
    // A double-click writes into the open pattern, or into a new one when none is open or no
    // `patternOpen` callback is set.
    connect(list, &QListWidget::itemDoubleClicked, this, [this] { useChosen(!(patternOpen && patternOpen())); });
    connect(list, &QListWidget::currentRowChanged, this, [this] { updateButtons(); });
    timer.setInterval(1000);
    connect(&timer, &QTimer::timeout, this, [this] { refresh(false); });
    emptyLabel->hide();
    updateButtons();
}

void Panel::refresh(bool force)
{
    if (!rowProvider)
        return;
    const std::uint64_t version = captureVersion ? captureVersion() : 0;
    // The stamp moves on every 30 seconds (59 / 30 = 1, 60 / 30 = 2), so the age texts are renewed
    // even when nothing new was captured.
    const qint64 stamp = QDateTime::currentSecsSinceEpoch() / 30;
    // A passage still being played keeps the refresh going on every tick, because its row can
    // change without a new version or stamp.
    if (!force && version == lastVersion && stamp == lastStamp && !anyPlayingNow)
        return;
    lastVersion = version;
    lastStamp = stamp;
    QListWidgetItem* current = list->currentItem();
    const bool hadCurrent = current != nullptr;
    // The id is copied out now because the item itself may be deleted when the list shrinks below.
    const double currentId = hadCurrent ? current->data(kRowIdRole).toDouble() : 0.0;

    rows = rowProvider();
    anyPlayingNow = std::any_of(rows.begin(), rows.end(), [](const Row& r) { return r.playingNow; });
    {
        // Adding, removing and selecting items would emit `currentRowChanged` midway; the buttons
        // are updated once at the end instead.
        const QSignalBlocker block(list);
        // Items are reused and the list grows or shrinks at its end, as what tells them apart is
        // the id written below.
        while (list->count() > int(rows.size()))
            delete list->takeItem(list->count() - 1);
        while (list->count() < int(rows.size()))
            list->addItem(new QListWidgetItem);
        // The first row is the fallback when nothing was selected or the selected passage is gone;
        // -1 clears the selection of an empty list.
        int chosen = rows.empty() ? -1 : 0;
        for (int i = 0; i < int(rows.size()); ++i) {
            list->item(i)->setData(kRowIdRole, rows[std::size_t(i)].id);
            if (hadCurrent && rows[std::size_t(i)].id == currentId)
                chosen = i;
        }
        list->setCurrentRow(chosen);
    }
    list->setVisible(!rows.empty());
    emptyLabel->setVisible(rows.empty());
    countLabel->setText(rows.size() == 1 ? QStringLiteral("1 passage")
                                         : QStringLiteral("%1 passages").arg(rows.size()));
    // The view cannot notice changes in `rows`, so the repaint has to be asked for.
    list->viewport()->update();
    updateButtons();
}

// Passes the id rather than the row number, so the receiver does not depend on the list's order.
// Without a selection or a callback it does nothing.
void Panel::useChosen(bool newPattern)
{
    QListWidgetItem* item = list->currentItem();
    if (!item || !writeAction)
        return;
    writeAction(item->data(kRowIdRole).toDouble(), newPattern);
}

void Panel::updateButtons()
{
    const bool chosen = list->count() > 0 && list->currentItem();
    newButton->setEnabled(chosen);
    // Writing needs an open pattern as well as a passage; a missing `patternOpen` callback counts
    // as none open.
    writeButton->setEnabled(chosen && patternOpen && patternOpen());
}

void Panel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // No ticks run while the panel is hidden, so the rows may be out of date by any amount and the
    // unchanged check is bypassed.
    refresh(true);
    timer.start();
}

void Panel::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer.stop();
}

void RowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // A refresh replaces the rows before it adjusts the item count, so an index is checked against
    // the rows and not trusted to match.
    if (!m_rows || index.row() < 0 || index.row() >= int(m_rows->size()))
        return;
    const Row& row = (*m_rows)[std::size_t(index.row())];
    const ThemePalette& palette = currentPalette();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(option.rect).adjusted(5, 2, -5, -2);
    const bool selected = option.state & QStyle::State_Selected;
    if (selected || (option.state & QStyle::State_MouseOver)) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette[selected ? PaletteRole::selectionBg : PaletteRole::hoverBg]);
        painter->drawRoundedRect(r, 4, 4);
    }

    const QRectF box(r.left() + 6, r.top() + 5, 96, r.height() - 10);
    painter->setPen(QPen(palette[PaletteRole::borderSubtle], 1));
    painter->setBrush(palette[PaletteRole::workspaceBg].darker(115));
    painter->drawRoundedRect(box, 3, 3);
    drawPatternPreview(*painter, box.adjusted(4, 2, -4, -1), row.preview, palette[PaletteRole::accent]);

    // The row is laid out from both ends: preview at the left, tempo badge at the right, and the
    // text gets what remains. In an item 300 wide the box ends at 107 and the text starts at 117,
    // with 170 to use; a tempo text 40 wide makes a badge of 54 and leaves 108.
    double titleRight = r.right() - 8;
    if (!row.tempoText.isEmpty()) {
        QFont small = option.font;
        small.setPixelSize(11);
        painter->setFont(small);
        const double width = QFontMetricsF(small).horizontalAdvance(row.tempoText) + 14;
        const QRectF badge(r.right() - 8 - width, r.center().y() - 9, width, 18);
        QColor edge(242, 194, 107);
        edge.setAlpha(110);
        painter->setPen(QPen(edge, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(badge, 9, 9);
        painter->setPen(QColor(242, 194, 107));
        painter->drawText(badge, Qt::AlignCenter, row.tempoText);
        titleRight = badge.left() - 8;
    }

    QFont font = option.font;
    font.setPixelSize(12);
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    // The width stops at 0 when a narrow list leaves no room between the preview and the badge.
    const QRectF titleRect(box.right() + 10, r.top(), std::max(0.0, titleRight - box.right() - 10), r.height());
    const QString title = row.playingNow ? QStringLiteral("Playing now") : row.ageText;
    painter->setPen(palette[selected ? PaletteRole::textActive : PaletteRole::textBright]);
    painter->drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
    const double titleWidth = metrics.horizontalAdvance(title);
    // The detail starts where the title ends and is cut with an ellipsis: a title 70 wide in a
    // space of 170 leaves it 100.
    const QRectF detailRect = titleRect.adjusted(titleWidth, 0, 0, 0);
    painter->setPen(palette[PaletteRole::textMuted]);
    painter->drawText(detailRect, Qt::AlignLeft | Qt::AlignVCenter,
                      metrics.elidedText(QStringLiteral(" \u00B7 ") + row.detailText, Qt::ElideRight,
                                         std::max(0.0, detailRect.width())));
    painter->restore();
}

QSize RowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    // A fixed height suits the list's uniform item sizes, and the preview box takes its height
    // from it: 44 less the margins of 4 and 10 gives 30.
    size.setHeight(44);
    return size;
}

} // namespace capturepanel
