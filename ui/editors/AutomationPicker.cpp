/*
 * Lets the user pick a parameter to automate, either from a popup of side-by-side cards, one per
 * owner, or from a dialog with one flat list. The popup's constructor builds the cards and filters
 * them once, and popupAt() then sizes, places and shows it. Typing reruns applyFilter(), which
 * hides rows and cards but removes none. Rows carry the index of their choice, so pick() finds the
 * target however the rows were ordered; clicks, Return and choose() all end there. Choices that
 * are already automated stay listed but disabled.
 */
#include "ui/editors/AutomationPicker.h"

#include "ui/shared/AutomationLanes.h"
#include "ui/plugins/PluginParameters.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace AutomationPicker {

namespace {

// Holds the index into m_choices. A row's position in its list is no substitute, because the
// choices are split over cards and the last touched one moves to the top.
constexpr int kChoiceRole = Qt::UserRole;

// Fills the style sheet from the current palette at the moment of the call, so an open popup keeps
// its colors when the palette changes. The first arg() call takes nine values for %1 to %9 in one
// pass, and the second fills the lowest markers left, %10 and %11. A new color must keep the
// numbers and the argument order in step.
QString popupStyleSheet()
{
    const ThemePalette& p = currentPalette();
    auto n = [&p](PaletteRole r) { return p[r].name(); };
    return QStringLiteral(
               "#AutoPicker { background: %1; border: 1px solid %2; border-radius: 8px; }"
               "#AutoPickerSearch { background: %3; color: %4; border: 1px solid %2; border-radius: 5px;  padding: "
               "5px 8px; }"
               "#AutoPickerCount { color: %5; background: transparent; }"
               "#AutoPickerScroll, #AutoPickerStrip { background: transparent; }"
               "#AutoPickerCard { background: %3; border: 1px solid %2; border-radius: 6px; }"
               "#AutoPickerTitle { color: %6; background: transparent; }"
               "#AutoPickerList { background: transparent; color: %4; outline: none; }"
               "#AutoPickerList::item { border-radius: 4px; padding-left: 6px; }"
               "#AutoPickerList::item:hover { background: %7; }"
               "#AutoPickerList::item:selected { background: %8; color: %9; }"
               "#AutoPickerList::item:disabled { color: %5; }"
               "QScrollBar:horizontal { background: %10; height: 10px; margin: 2px 0px; border-radius: 5px; }"
               "QScrollBar::handle:horizontal { background: %11; border-radius: 5px; min-width: 32px; }"
               "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }"
               "QScrollBar:vertical { background: transparent; width: 6px; border-radius: 3px; }"
               "QScrollBar::handle:vertical { background: %11; border-radius: 3px; min-height: 24px; }"
               "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }")
        .arg(n(PaletteRole::panelBg), n(PaletteRole::border), n(PaletteRole::surfaceRaised),
             n(PaletteRole::textStandard), n(PaletteRole::textMuted), n(PaletteRole::textBright),
             n(PaletteRole::hoverBg), n(PaletteRole::accent), n(PaletteRole::textOnAccent))
        .arg(n(PaletteRole::scrollTrough), n(PaletteRole::scrollHandle));
}

} // namespace

// Takes over the choices and callbacks and builds every child widget, but does not show the popup;
// popupAt() does that once the cards exist and can be measured.
Popup::Popup(QList<AutomationChoice> choices, QString title, Chosen chosen, Present present, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), m_choices(std::move(choices)), m_title(std::move(title)),
      m_chosen(std::move(chosen)), m_present(std::move(present))
{
    // Closing the popup also deletes it, so a pointer to it must not be used after close() has
    // returned to the event loop.
    setAttribute(Qt::WA_DeleteOnClose);
    // A plain QWidget subclass paints the style sheet's background and border only with this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("AutoPicker"));
    setStyleSheet(popupStyleSheet());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* searchRow = new QHBoxLayout;
    searchRow->setSpacing(8);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("AutoPickerSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search parameters"));
    m_search->setClearButtonEnabled(true);
    searchRow->addWidget(m_search, 1);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("AutoPickerCount"));
    searchRow->addWidget(m_count);
    layout->addLayout(searchRow);

    m_stripBar = new QScrollBar(Qt::Horizontal, this);
    m_stripBar->setFixedHeight(14);
    QSizePolicy keep = m_stripBar->sizePolicy();
    // The hidden bar keeps its 14 px, so the cards do not jump up and down when filtering makes
    // the strip fit or overflow.
    keep.setRetainSizeWhenHidden(true);
    m_stripBar->setSizePolicy(keep);
    m_stripBar->hide();
    layout->addWidget(m_stripBar);

    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("AutoPickerScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The scroll area's own bars stay out of sight; its horizontal one still does the scrolling,
    // and m_stripBar above the cards mirrors it.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* strip = new QWidget(m_scroll);
    strip->setObjectName(QStringLiteral("AutoPickerStrip"));
    m_strip = new QHBoxLayout(strip);
    m_strip->setContentsMargins(0, 0, 0, 0);
    m_strip->setSpacing(10);
    m_scroll->setWidget(strip);
    layout->addWidget(m_scroll, 1);

    QScrollBar* own = m_scroll->horizontalScrollBar();
    // The range follows the width of the visible cards, so the mirror is updated here on each
    // change and shown only when there is something to scroll.
    connect(own, &QScrollBar::rangeChanged, this, [this, own](int min, int max) {
        m_stripBar->setRange(min, max);
        m_stripBar->setPageStep(own->pageStep());
        m_stripBar->setSingleStep(47);
        m_stripBar->setVisible(min < max);
    });
    // The two bars drive each other. This does not loop, because setValue() emits valueChanged
    // only when the value really changes.
    connect(own, &QScrollBar::valueChanged, m_stripBar, &QScrollBar::setValue);
    connect(m_stripBar, &QScrollBar::valueChanged, own, &QScrollBar::setValue);

    buildCards();
    // Comes after the cards so that the free space gathers on the right and the cards stay packed
    // to the left.
    m_strip->addStretch();
    connect(m_search, &QLineEdit::textChanged, this, [this] { applyFilter(); });
    // Run once by hand because an empty search field emits no textChanged, and the count label
    // would stay blank.
    applyFilter();
    // Return and Down are caught while the search field has the focus, so typing and choosing work
    // without the mouse.
    m_search->installEventFilter(this);
    m_search->setFocus();
}

// Makes one card per owner name, in the order the names first appear, with the choices that have
// no owner in a card before them. Owners B, none, A, B give the cards none, B, A. Choices with the
// same owner name share a card even when they are not neighbors in m_choices.
void Popup::buildCards()
{
    QStringList groups;
    bool ungrouped = false;
    for (const AutomationChoice& c : std::as_const(m_choices)) {
        if (c.ownerName.isEmpty())
            ungrouped = true;
        else if (!groups.contains(c.ownerName))
            groups.append(c.ownerName);
    }
    if (ungrouped)
        groups.prepend(QString());
    for (const QString& group : std::as_const(groups)) {
        Card card;
        // The popup's title names only the card without an owner, with "Controls" as the fallback;
        // the other cards show their owner's name.
        card.title = group.isEmpty() ? (m_title.isEmpty() ? QStringLiteral("Controls") : m_title) : group;
        QList<int> rows;
        for (int i = 0; i < m_choices.size(); ++i)
            if (m_choices[i].ownerName == group)
                rows.append(i);
        bool lastTouched = false;
        // The first row's plugin id stands for the whole group in this lookup, and a group whose
        // first id is not positive is skipped.
        if (!rows.isEmpty() && m_choices[rows.first()].target.pluginId > 0) {
            std::uint32_t parameter = 0;
            if (pluginui::lastTouchedPluginParameter(m_choices[rows.first()].target.pluginId, &parameter)) {
                for (int k = 0; k < rows.size(); ++k) {
                    const Automation::Target& t = m_choices[rows[k]].target;
                    if (t.kind == Automation::PluginParam && t.paramId == parameter) {
                        // Only the order of the indices changes, and the other rows keep theirs:
                        // rows 4, 5, 6 with a match on 6 become 6, 4, 5.
                        rows.move(k, 0);
                        lastTouched = true;
                        break;
                    }
                }
            }
        }

        card.widget = new QWidget;
        card.widget->setObjectName(QStringLiteral("AutoPickerCard"));
        card.widget->setAttribute(Qt::WA_StyledBackground);
        card.widget->setFixedWidth(190);
        auto* v = new QVBoxLayout(card.widget);
        v->setContentsMargins(10, 10, 6, 8);
        v->setSpacing(8);
        card.titleLabel = new QLabel(card.title, card.widget);
        card.titleLabel->setObjectName(QStringLiteral("AutoPickerTitle"));
        card.titleLabel->setWordWrap(true);
        QFont font = makeUiFont(17, 400, true);
        font.setLetterSpacing(QFont::AbsoluteSpacing, -0.34);
        card.titleLabel->setFont(font);
        v->addWidget(card.titleLabel);
        card.list = new QListWidget(card.widget);
        card.list->setObjectName(QStringLiteral("AutoPickerList"));
        card.list->setUniformItemSizes(true);
        card.list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        card.list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        card.list->setMouseTracking(true);
        card.list->setFrameShape(QFrame::NoFrame);
        for (int k = 0; k < rows.size(); ++k) {
            const AutomationChoice& c = m_choices[rows[k]];
            auto* item = new QListWidgetItem(card.list);
            QString text = c.label;
            if (k == 0 && lastTouched)
                text += QStringLiteral("   (last touched)");
            if (isPresent(c.target)) {
                // The text starts again from the label, so "(automated)" replaces a "(last
                // touched)" mark instead of following it. Clearing the enabled flag is what makes
                // pick() and the Return key pass over the row.
                text = c.label + QStringLiteral("   (automated)");
                item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            }
            item->setText(text);
            item->setToolTip(c.label);
            item->setData(kChoiceRole, rows[k]);
            item->setSizeHint(QSize(0, 26));
        }
        connect(card.list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { pick(item); });
        connect(card.list, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { pick(item); });
        v->addWidget(card.list);
        v->addStretch();
        m_strip->addWidget(card.widget, 0, Qt::AlignTop);
        m_cards.append(card);
    }
}

// Shows the rows whose text contains the trimmed query, ignoring case. The test uses the displayed
// text, so typing "automated" also finds the rows with that mark. Disabled rows count as well:
// with 40 rows the label reads "40" for an empty query and "3 of 40" when three match.
void Popup::applyFilter()
{
    const QString query = m_search->text().trimmed();
    int visible = 0, total = 0;
    for (const Card& card : std::as_const(m_cards)) {
        // A match on the card's title keeps all its rows, so typing an owner's name lists
        // everything that owner offers.
        const bool titleMatch = !query.isEmpty() && card.title.contains(query, Qt::CaseInsensitive);
        bool any = false;
        for (int r = 0; r < card.list->count(); ++r) {
            QListWidgetItem* item = card.list->item(r);
            const bool show = query.isEmpty() || titleMatch || item->text().contains(query, Qt::CaseInsensitive);
            if (item->isHidden() == show)
                item->setHidden(!show);
            ++total;
            if (show) {
                ++visible;
                any = true;
            }
        }
        // A card without a visible row disappears whole, and eventFilter() relies on this to skip
        // it.
        card.widget->setVisible(any);
    }
    m_count->setText(query.isEmpty() ? QString::number(total) : QStringLiteral("%1 of %2").arg(visible).arg(total));
}

// Handles Return and Down for the search field and leaves other keys to the field itself. Return
// picks the first row, card by card, that is both unfiltered and enabled.
bool Popup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            for (const Card& card : std::as_const(m_cards)) {
                if (card.widget->isHidden())
                    continue;
                for (int r = 0; r < card.list->count(); ++r) {
                    QListWidgetItem* item = card.list->item(r);
                    if (!item->isHidden() && (item->flags() & Qt::ItemIsEnabled)) {
                        pick(item);
                        return true;
                    }
                }
            }
            // Return is consumed even when no row can be picked, so the popup just stays open.
            return true;
        }
        if (key == Qt::Key_Down) {
            for (const Card& card : std::as_const(m_cards)) {
                if (card.widget->isHidden())
                    continue;
                // Moves the focus to the first card still shown and selects its first unfiltered
                // row, from where the list's own key handling takes over. With no card left, the
                // key goes on to the field.
                card.list->setFocus(Qt::OtherFocusReason);
                for (int r = 0; r < card.list->count(); ++r)
                    if (!card.list->item(r)->isHidden()) {
                        card.list->setCurrentRow(r);
                        break;
                    }
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The single way out with a result. Null rows, disabled rows and indices out of range are ignored
// and leave the popup open.
void Popup::pick(QListWidgetItem* row)
{
    if (!row || !(row->flags() & Qt::ItemIsEnabled))
        return;
    const int i = row->data(kChoiceRole).toInt();
    if (i < 0 || i >= m_choices.size())
        return;
    // The target and the callback are copied before close(), which schedules the popup's deletion.
    // The callback then runs on the copies, with the popup already closed, and may open windows of
    // its own.
    const Automation::Target target = m_choices[i].target;
    const Chosen chosen = m_chosen;
    close();
    if (chosen)
        chosen(target);
}

// Picks by index into m_choices, as a click on that row would. Rows hidden by the filter are found
// too; an unknown index does nothing, and an automated choice is refused by pick().
void Popup::choose(int i)
{
    for (const Card& card : std::as_const(m_cards))
        for (int r = 0; r < card.list->count(); ++r)
            if (card.list->item(r)->data(kChoiceRole).toInt() == i) {
                pick(card.list->item(r));
                return;
            }
}

// Sizes the cards, places the popup near the given point and gives the search field the focus. The
// order matters: the list heights feed the size hints, and these feed the geometry.
void Popup::popupAt(const QPoint& globalPos)
{
    int largest = 0;
    // count() includes filtered rows, so the height comes from the longest full list and not from
    // the current query.
    for (const Card& card : std::as_const(m_cards))
        largest = std::max(largest, card.list->count());
    const int listHeight = automationlanes::pickerListHeight(largest);
    // All lists get the same height, which lines up the cards and leaves longer lists to scroll
    // inside.
    for (const Card& card : std::as_const(m_cards))
        card.list->setFixedHeight(listHeight);
    QScreen* screen = QGuiApplication::screenAt(globalPos);
    // A point outside every screen falls back to the primary screen, and without one to a fixed
    // area.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 900);
    // The new fixed heights reach the size hints only once the layout has been recomputed.
    layout()->activate();
    // The scroll area's own hint does not follow its strip: the popup's hint holds the cards whole.
    const int hint = sizeHint().height() - m_scroll->sizeHint().height() + m_scroll->widget()->sizeHint().height();
    // The hint swaps the scroll area's height for that of its strip: a popup hint of 300 with 80
    // for the scroll area and 250 for the strip gives 470.
    const QRect r = automationlanes::pickerGeometry(globalPos, area, int(m_cards.size()), m_strip->spacing(), hint);
    setGeometry(r);
    show();
    activateWindow();
    m_search->setFocus();
}

} // namespace AutomationPicker

// Shows all choices in one flat list with a filter and returns at once, without waiting for a
// choice. The dialog has no parent and deletes itself on close, so a caller that keeps the
// returned pointer must watch for its destruction.
QWidget* openParameterSearchDialog(const QList<AutomationChoice>& choices, AutomationPicker::Popup::Chosen chosen,
                                   AutomationPicker::Popup::Present present)
{
    auto* dialog = new QDialog;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Add Automation - Search Parameters"));
    dialog->resize(420, 520);
    const ThemePalette& p = currentPalette();
    dialog->setStyleSheet(
        QStringLiteral("QDialog{background:%1;}QLineEdit{background:%2;color:%3;border:1px solid "
                       "%4;border-radius:4px;padding:6px 8px;}QListWidget{background:%2;color:%3;border:1px solid "
                       "%4;border-radius:4px;}QListWidget::item{padding:5px "
                       "6px;}QListWidget::item:selected{background:%5;color:%6;}QLabel{color:%7;}")
            .arg(p[PaletteRole::panelBg].name(), p[PaletteRole::surfaceRaised].name(),
                 p[PaletteRole::textStandard].name(), p[PaletteRole::border].name(), p[PaletteRole::accent].name(),
                 p[PaletteRole::textOnAccent].name(), p[PaletteRole::textMuted].name()));
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    auto* filter = new QLineEdit(dialog);
    filter->setPlaceholderText(QStringLiteral("Filter parameters..."));
    filter->setClearButtonEnabled(true);
    auto* count = new QLabel(dialog);
    auto* list = new QListWidget(dialog);
    list->setUniformItemSizes(true);
    layout->addWidget(filter);
    layout->addWidget(count);
    layout->addWidget(list, 1);
    for (int i = 0; i < choices.size(); ++i) {
        auto* item = new QListWidgetItem(choices[i].label, list);
        item->setData(Qt::UserRole, i);
        // Both callbacks may be empty: without present no row is disabled, and without chosen a
        // choice only closes the dialog.
        if (present && present(choices[i].target)) {
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
            item->setText(choices[i].label + QStringLiteral("   (automated)"));
        }
    }
    // Filtering hides rows and never removes them, so the total can be fixed here.
    const int total = int(choices.size());
    // Captures the widget pointers by value because the filter's connection keeps a copy after
    // this function has returned.
    auto refresh = [list, count, total] {
        int visible = 0;
        for (int r = 0; r < list->count(); ++r)
            visible += list->item(r)->isHidden() ? 0 : 1;
        count->setText(QStringLiteral("%1 of %2 parameters").arg(visible).arg(total));
    };
    refresh();
    QObject::connect(filter, &QLineEdit::textChanged, dialog, [list, refresh](const QString& text) {
        const QString query = text.trimmed();
        for (int r = 0; r < list->count(); ++r) {
            QListWidgetItem* item = list->item(r);
            item->setHidden(!query.isEmpty() && !item->text().contains(query, Qt::CaseInsensitive));
        }
        refresh();
    });
    // The choices and the callback are captured by value, since this runs after the caller's
    // arguments may be gone.
    QObject::connect(list, &QListWidget::itemActivated, dialog, [dialog, choices, chosen](QListWidgetItem* item) {
        if (!(item->flags() & Qt::ItemIsEnabled))
            return;
        const int i = item->data(Qt::UserRole).toInt();
        if (i >= 0 && i < choices.size() && chosen)
            chosen(choices[i].target);
        // Here the callback has run before the dialog closes, the reverse of the order in
        // Popup::pick().
        dialog->close();
    });
    filter->setFocus();
    dialog->open();
    return dialog;
}
