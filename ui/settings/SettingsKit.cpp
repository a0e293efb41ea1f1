/*
 * Supplies building blocks for settings pages: a wrapping row layout, a check box with wrapped
 * text, a scroll area, and functions that make headings, groups, forms, hints and tags with shared
 * measures. The layout and the check box work out their height from a given width, and the scroll
 * area asks its content for that height. makePageHeader returns the column to which a page's
 * groups can be added; makeFormLayout and addFormRow build the forms inside them. Form labels of
 * 160 pixels and a gap of 16 give the indent of 176 that lines up other rows with the fields.
 */
#include "ui/settings/SettingsKit.h"

#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QComboBox>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace ui {

FlowRow::FlowRow(int horizontalGap, int verticalGap)
    : m_hGap(horizontalGap)
    , m_vGap(verticalGap)
{
    setContentsMargins(0, 0, 0, 0);
}

FlowRow::~FlowRow()
{
    // The layout owns its items, so they are deleted here; takeAt returns null once the list is
    // empty, which ends the loop. Deleting a widget's item leaves the widget itself alone.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void FlowRow::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* FlowRow::itemAt(int index) const
{
    // Qt walks a layout by raising the index until it gets null, so an index out of range is a
    // normal call.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowRow::takeAt(int index)
{
    if (index < 0 || index >= m_items.size())
        return nullptr;
    // Taking an item from the leading group shrinks that group, so the split stays between the
    // same neighbours. With leadingCount 2, taking item 0 leaves 1. The caller owns the item
    // returned.
    if (index < leadingCount)
        --leadingCount;
    return m_items.takeAt(index);
}

// A dry run of the same code that places the items, so the height reported and the height used
// follow the same rules.
int FlowRow::heightForWidth(int width) const { return doLayout(QRect(0, 0, width, 0), false); }

// The size of everything on one line: widths of 100, 80 and 60 with a gap of 10 ask for 260. Empty
// items, such as those of hidden widgets, take neither width nor gap.
QSize FlowRow::sizeHint() const
{
    int width = 0, height = 0, shown = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty())
            continue;
        const QSize hint = item->sizeHint();
        width += hint.width() + (shown++ ? m_hGap : 0);
        height = std::max(height, hint.height());
    }
    return {width, height};
}

// As lines can wrap, the row may shrink to its widest single item.
QSize FlowRow::minimumSize() const
{
    QSize size;
    for (QLayoutItem* item : m_items)
        if (!item->isEmpty())
            size = size.expandedTo(item->sizeHint());
    return size;
}

void FlowRow::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    doLayout(rect, true);
}

// Places the items if apply is set and returns the height used either way. If all fit on one line,
// items before index leadingCount pack to the left and the others to the right, with the spare
// width between them. Otherwise lines are filled from the left. The list shown holds indices into
// m_items in rising order, so they can be compared with leadingCount.
int FlowRow::doLayout(const QRect& rect, bool apply) const
{
    QList<int> shown;
    int total = 0, rowHeight = 0;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items[i]->isEmpty())
            continue;
        const QSize hint = m_items[i]->sizeHint();
        total += hint.width() + (shown.isEmpty() ? 0 : m_hGap);
        rowHeight = std::max(rowHeight, hint.height());
        shown.append(i);
    }

    if (rect.width() < total) {
        int x = rect.x(), y = rect.y(), lineHeight = 0;
        for (int i : shown) {
            const QSize hint = m_items[i]->sizeHint();
            // QRect::right() is the last pixel inside, hence the + 1. In a row 200 wide with a gap
            // of 10, items of 100 and 80 end at 190 and stay together; a third of 60 would start
            // at 200 and goes to the next line. The lineHeight test keeps an item wider than the
            // row from leaving an empty line above it.
            const bool overflow = x + hint.width() > rect.right() + 1 && lineHeight > 0;
            // The first trailing item begins a new line even where it would fit, unless it is at
            // the start of one already.
            const bool trailingStart = i == leadingCount && x > rect.x();
            if (overflow || trailingStart) {
                x = rect.x();
                y += lineHeight + m_vGap;
                lineHeight = 0;
            }
            if (apply)
                m_items[i]->setGeometry(QRect(QPoint(x, y), hint));
            lineHeight = std::max(lineHeight, hint.height());
            x += hint.width() + m_hGap;
        }
        // Measured from the top of rect, so the result does not depend on where the row lies.
        return y + lineHeight - rect.y();
    }

    if (!apply)
        return rowHeight;
    int x = rect.x();
    for (int i : shown) {
        if (i >= leadingCount)
            break;
        const int w = m_items[i]->sizeHint().width();
        m_items[i]->setGeometry(QRect(x, rect.y(), w, rowHeight));
        x += w + m_hGap;
    }
    int right = rect.right() + 1;
    // Runs backwards from the right edge so that the items keep their order. With the edge at 300,
    // a gap of 10 and trailing widths of 80 and 60, the last goes to 240 and the one before it to
    // 150.
    for (int k = int(shown.size()) - 1; k >= 0 && shown[k] >= leadingCount; --k) {
        const int w = m_items[shown[k]]->sizeHint().width();
        m_items[shown[k]]->setGeometry(QRect(right - w, rect.y(), w, rowHeight));
        right -= w + m_hGap;
    }
    return rowHeight;
}

// The base class gets no text, since it would draw it on one line; the text is kept in m_text and
// painted here. Assistive tools therefore need the accessible name, and layouts ask for
// heightForWidth only because the size policy says so.
WrapCheckBox::WrapCheckBox(const QString& text, QWidget* parent)
    : QCheckBox(parent)
    , m_text(text)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
}

int WrapCheckBox::textIndent() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    // The first pixel of the text. An indicator ending at pixel 15 with a spacing of 6 gives 22; a
    // style with a smaller spacing still gets 4.
    return indicator.right() + std::max(style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this), 4) + 1;
}

int WrapCheckBox::firstLineHeight() const
{
    QStyleOptionButton option;
    initStyleOption(&option);
    const QRect indicator = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
    return std::max(fontMetrics().height(), indicator.height()) + 4;
}

int WrapCheckBox::heightForWidth(int width) const
{
    // At least 40 pixels are assumed for the text, so a very narrow or zero width cannot give an
    // absurd height. The tall rectangle below leaves the height free while the width forces the
    // wrapping.
    const int textWidth = std::max(width - textIndent(), 40);
    const QRect bounds = fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap | Qt::AlignLeft, m_text);
    return std::max(firstLineHeight(), bounds.height() + 2);
}

QSize WrapCheckBox::sizeHint() const
{
    // Text up to 560 pixels wide asks for a single line; a longer one asks for 560 and the height
    // its wrapped lines need there.
    const int width = textIndent() + std::min(fontMetrics().horizontalAdvance(m_text) + 2, 560);
    return {width, heightForWidth(width)};
}

QSize WrapCheckBox::minimumSizeHint() const
{
    return {textIndent() + std::min(fontMetrics().horizontalAdvance(m_text) + 2, 120), firstLineHeight()};
}

// The whole widget toggles, wrapped lines included. The default test asks the style for the area,
// and the style does not know the text painted here.
bool WrapCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

void WrapCheckBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QStyleOptionButton option;
    initStyleOption(&option);
    option.text.clear();
    const int lineHeight = firstLineHeight();
    // The style gets only the first line's rectangle. Given the full height, it would centre the
    // indicator against all the lines.
    option.rect = QRect(0, 0, width(), lineHeight);
    painter.drawControl(QStyle::CE_CheckBox, option);
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    const int top = (lineHeight - fontMetrics().height()) / 2;
    const int indent = textIndent();
    // Wraps with the same flags and indent as heightForWidth; if the two differ, the last line can
    // be cut off.
    painter.drawText(QRect(indent, top, width() - indent, height() - top), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop,
                     m_text);
}

HfwScrollArea::HfwScrollArea(QWidget* parent)
    : QScrollArea(parent)
{
}

void HfwScrollArea::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    adjustHeight();
}

// The viewport also changes width when a scroll bar comes or goes while the area keeps its size,
// so its own resize is handled as well.
bool HfwScrollArea::viewportEvent(QEvent* event)
{
    const bool result = QScrollArea::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        adjustHeight();
    return result;
}

// Gives the content the minimum height it needs at the viewport's width, so that it scrolls
// instead of being squeezed. Content that is not set, or has no height for width, is left alone.
void HfwScrollArea::adjustHeight()
{
    QWidget* content = widget();
    if (!content || m_adjusting || !content->hasHeightForWidth())
        return;
    // A new minimum height can bring up a scroll bar, which resizes the viewport and calls back in
    // here; the flag stops that recursion.
    m_adjusting = true;
    const int height = content->heightForWidth(viewport()->width());
    if (height > 0 && height != content->minimumHeight())
        content->setMinimumHeight(height);
    m_adjusting = false;
}

} // namespace ui

namespace {

// Keeps a small label beside a group box's title. It is a child of the box, as the label is, so
// both go when the box goes.
class GroupTagPlacer : public QObject
{
public:
    GroupTagPlacer(QGroupBox* box, QLabel* tag)
        : QObject(box)
        , m_box(box)
        , m_tag(tag)
    {
    }

    void place()
    {
        QStyleOptionGroupBox option;
        option.initFrom(m_box);
        option.text = m_box->title();
        option.textAlignment = m_box->alignment();
        option.lineWidth = 1;
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        // Only the style knows where the title ends, so the box's option is rebuilt and the style
        // asked. The tag then sits 8 pixels past the title, centred on its height, which is why
        // its size is settled first.
        const QRect label = m_box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, m_box);
        m_tag->adjustSize();
        const QPoint at(label.right() + 8, label.center().y() - m_tag->height() / 2 + 1);
        if (m_tag->pos() != at)
            m_tag->move(at);
        m_tag->raise();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_box) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::Polish:
            case QEvent::FontChange:
            case QEvent::StyleChange:
                place();
                break;
            default:
                break;
            }
        }
        // The events are only watched; returning true would keep them from the box.
        return false;
    }

private:
    QGroupBox* m_box;
    QLabel* m_tag;
};

} // namespace

// Installs the layout on page, which must not have one yet, and returns it for the rest of the
// content. An empty hint adds no label and so no gap.
QVBoxLayout* makePageHeader(QWidget* page, const QString& title, const QString& hint)
{
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(30, 24, 30, 24);
    layout->setSpacing(14);
    auto* heading = new QLabel(title, page);
    heading->setObjectName(QStringLiteral("PageTitle"));
    heading->setFont(makeUiFont(0, 300, true));
    layout->addWidget(heading);
    if (!hint.isEmpty()) {
        auto* note = new QLabel(hint, page);
        note->setObjectName(QStringLiteral("PageHint"));
        note->setWordWrap(true);
        layout->addWidget(note);
    }
    layout->addSpacing(4);
    return layout;
}

// The box takes over the layout, which must not belong to another widget.
QGroupBox* makeGroup(const QString& title, QLayout* layout)
{
    auto* box = new QGroupBox(displayGroupTitle(title));
    layout->setContentsMargins(0, 0, 0, 0);
    box->setLayout(layout);
    return box;
}

QLabel* makeHint(const QString& text)
{
    auto* label = new QLabel(text);
    label->setObjectName(QStringLiteral("Hint"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return label;
}

QLabel* makeStatusLabel(const QString& text)
{
    QLabel* label = makeHint(text);
    // Replaces the name given by makeHint, so style rules for "Hint" no longer match this label.
    label->setObjectName(QStringLiteral("Status"));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QFormLayout* makeFormLayout()
{
    auto* form = new QFormLayout;
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(12);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->setFormAlignment(Qt::AlignLeft | Qt::AlignTop);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    return form;
}

void addFormRow(QFormLayout* form, const QString& label, QWidget* field)
{
    auto* text = new QLabel(label);
    text->setMinimumWidth(160);
    if (auto* combo = qobject_cast<QComboBox*>(field))
        combo->setMinimumWidth(std::max(combo->minimumWidth(), 260));
    form->addRow(text, field);
}

ui::WrapCheckBox* makeCheck(const QString& text, bool checked)
{
    auto* box = new ui::WrapCheckBox(text);
    // Set before the caller can connect to the box, so the starting state triggers no handler.
    box->setChecked(checked);
    box->setCursor(Qt::PointingHandCursor);
    return box;
}

QVBoxLayout* makeColumn(int spacing)
{
    auto* column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

QWidget* makeDisclosureRow(const QString& text, QLabel* details)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("Row"));
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* toggle = new QToolButton(row);
    toggle->setText(text);
    toggle->setCheckable(true);
    toggle->setAutoRaise(true);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setCursor(Qt::PointingHandCursor);
    applyThemeTemplate(toggle, QStringLiteral("QToolButton { color: ${textSecondary}; background: transparent; border: none; "
                                              "padding: 2px 0px; text-align: left; }QToolButton:hover { color: ${textBright}; }"));
    details->setWordWrap(true);
    // An explicit hide lasts when the row is shown; only the toggle reveals the details.
    details->hide();
    // With details as the context object the connection ends when that label is deleted, so the
    // lambda cannot reach a dead one.
    QObject::connect(toggle, &QToolButton::toggled, details, [toggle, details](bool on) {
        details->setVisible(on);
        toggle->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
    });
    column->addWidget(toggle, 0, Qt::AlignLeft);
    column->addWidget(details);
    return row;
}

QHBoxLayout* makeIndentedRow(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(26, 0, 0, 0);
    row->addWidget(widget);
    return row;
}

QHBoxLayout* makeFieldAlignedRow(QWidget* widget)
{
    auto* row = new QHBoxLayout;
    // The label minimum of 160 in addFormRow plus the spacing of 16 in makeFormLayout. Change the
    // three together, along with the same margin in makeFormWithHints.
    row->setContentsMargins(176, 0, 0, 0);
    row->setSpacing(0);
    row->addWidget(widget);
    return row;
}

QVBoxLayout* makeFormWithHints(QFormLayout* form, const QList<QWidget*>& hints)
{
    QVBoxLayout* column = makeColumn(10);
    column->addLayout(form);
    for (QWidget* hint : hints) {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(176, 0, 0, 0);
        row->addWidget(hint);
        column->addLayout(row);
    }
    return column;
}

QLabel* addGroupTag(QGroupBox* box, const QString& text)
{
    auto* tag = new QLabel(text, box);
    tag->setObjectName(QStringLiteral("GroupTag"));
    // Clicks pass through to the group box below.
    tag->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyThemeTemplate(tag, QStringLiteral("QLabel#GroupTag { color: ${warning}; background: transparent; border: 1px solid "
                                           "${warning}; border-radius: 3px; padding: 0px 5px; font-size: 10px; font-weight: 600; }"));
    auto* placer = new GroupTagPlacer(box, tag);
    box->installEventFilter(placer);
    // The filter acts only on later events, so the first position is set by hand.
    placer->place();
    return tag;
}

// Turns a title in capitals into sentence case and leaves one with any lower-case letter as it is.
// "AUDIO DEVICE" becomes "Audio device", and "MIDI INPUT" becomes "MIDI input", because kept words
// are skipped before the first-letter step. A kept word must match exactly: "(CPU)" would become
// "(cpu)".
QString displayGroupTitle(const QString& title)
{
    if (title.isEmpty() || title != title.toUpper())
        return title;
    static const QStringList kept = {QStringLiteral("CPU"),  QStringLiteral("MIDI"), QStringLiteral("VST3"),
                                     QStringLiteral("VST2"), QStringLiteral("CLAP"), QStringLiteral("AU"),
                                     QStringLiteral("ASIO"), QStringLiteral("PDC"),  QStringLiteral("UI")};
    QStringList words = title.split(QLatin1Char(' '));
    for (int i = 0; i < words.size(); ++i) {
        if (kept.contains(words[i]))
            continue;
        words[i] = words[i].toLower();
        // A title that starts with a space has an empty first word, which has no letter to raise.
        if (i == 0 && !words[i].isEmpty())
            words[i][0] = words[i][0].toUpper();
    }
    return words.join(QLatin1Char(' '));
}
