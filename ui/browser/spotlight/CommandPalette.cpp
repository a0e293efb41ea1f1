/*
 * Shows a modal, frameless dialog in which the user filters the registered actions by typing and
 * picks one. Each change of the search text makes rebuild() refill the list from the action
 * registry, best matches first, with the action's id stored in column 0 of its row. Keyboard focus
 * stays in the search field, so an event filter there turns the arrow, page and Enter keys into
 * list moves and a choice. The choice is only recorded in m_chosen before the dialog accepts; the
 * action is not run here.
 */
#include "ui/browser/spotlight/CommandPalette.h"

#include "app/core/ActionRegistry.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Theme template, not a finished style sheet: the constructor expands the ${...} parts before
// applying it. The # selectors match the object names set there, so renaming one means changing
// both.
const char* const kStyle =
    "QDialog { background: transparent; }"
    "#PaletteFrame { background: ${panelBg}; border: 1px solid ${if controls.style=kit}${popupEdge}${else}${accent}${end}; "
    "border-radius: ${radius.panel|8px}; }"
    "QLineEdit#PaletteSearch { background: ${surfaceRaised}; border: 1px solid ${border};  border-radius: "
    "${radius.field|6px}; padding: 8px 10px; color: ${textStandard}; font-size: 14px; }"
    "QLineEdit#PaletteSearch:focus { border: 1px solid ${if controls.style=kit}${borderActive}${else}${accent}${end}; }"
    "QTreeWidget { background: ${panelBg}; border: none; color: ${textStandard};  outline: none; }"
    "QTreeWidget::item { padding: 5px 4px; border: none; }"
    "QTreeWidget::item:selected { background: ${selectionBg}; color: ${textActive}; }"
    "QLabel#PaletteHint { color: ${textMuted}; font-size: 11px; background: transparent; }"
    "QScrollBar:vertical { background: ${scrollTrough}; width: 10px; margin: 0; }"
    "QScrollBar::handle:vertical { background: ${scrollHandle}; border-radius: 5px;  min-height: 24px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }";

// An unknown id gives an empty text. A fixed shortcut skips the settings, so a stored value under
// its key has no effect; a rebindable one shows the stored value, or the default when none is
// stored.
QString bindingText(const QString& id)
{
    const Shortcuts::ActionDefinition* def = Shortcuts::findDefinition(id);
    if (!def)
        return QString();
    if (!def->rebindable)
        return def->defaultKey;
    const QSettings settings(QStringLiteral("Morvellan"), QStringLiteral("Morvellan"));
    return settings.value(Shortcuts::settingsKey(id), def->defaultKey).toString();
}

} // namespace

QString CommandPalette::sectionOf(int scope)
{
    return Actions::scopeName(scope);
}

CommandPalette::CommandPalette(QWidget* parent, ScopeTest scopeTest) : QDialog(parent), m_scopeTest(std::move(scopeTest))
{
    setWindowTitle(QStringLiteral("Command Palette"));
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    resize(640, 440);
    setStyleSheet(expandThemeTemplate(QString::fromLatin1(kStyle)));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("PaletteFrame"));
    outer->addWidget(frame);
    auto* inner = new QVBoxLayout(frame);
    inner->setContentsMargins(12, 12, 12, 10);
    inner->setSpacing(8);

    m_search = new QLineEdit(frame);
    m_search->setObjectName(QStringLiteral("PaletteSearch"));
    m_search->setPlaceholderText(QStringLiteral("Type a command..."));
    m_search->installEventFilter(this);
    inner->addWidget(m_search);

    m_list = new QTreeWidget(frame);
    m_list->setColumnCount(3);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Clicking a row must not take focus from the search field, or typing would stop filtering.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->header()->setStretchLastSection(false);
    // The label column takes the width left by the other two, which rebuild() fits to their
    // contents.
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    inner->addWidget(m_list, 1);

    m_hint = new QLabel(QStringLiteral("Enter to run    Up / Down to choose    Esc to close"), frame);
    m_hint->setObjectName(QStringLiteral("PaletteHint"));
    inner->addWidget(m_hint);

    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] { runCurrent(); });
    // No textChanged has fired yet, so the first full list is filled by hand.
    rebuild();
    m_search->setFocus();
}

// Every typed word must occur somewhere in the label, section or id, in any order and case. An
// empty search has no words and so keeps every action that is not hidden and passes the scope
// test; without a scope test all scopes pass.
void CommandPalette::rebuild()
{
    m_list->clear();
    const QString text = m_search->text().trimmed();
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    struct Kept {
        int rank;
        int position;
        const Actions::Action* action;
    };
    QList<Kept> kept;
    for (const Actions::Action& a : Actions::registry()) {
        if ((m_scopeTest && !m_scopeTest(Shortcuts::Scope(a.scope))) || a.hidden)
            continue;
        const QString section = sectionOf(a.scope);
        const QString haystack = a.label + QLatin1Char(' ') + section + QLatin1Char(' ') + a.id;
        if (!std::all_of(words.begin(), words.end(),
                         [&haystack](const QString& w) { return haystack.contains(w, Qt::CaseInsensitive); }))
            continue;
        int rank = 1;
        // Ranks the whole typed text against the label: 0 at its start, 1 inside it, 2 when only
        // the separate words matched. For "save p", "Save Project" gets 0, "Quick Save Project" 1
        // and "Project Save" 2. With no text all share rank 1 and keep registry order.
        if (!text.isEmpty())
            rank = a.label.startsWith(text, Qt::CaseInsensitive) ? 0 : a.label.contains(text, Qt::CaseInsensitive) ? 1 : 2;
        kept.append({ rank, int(kept.size()), &a });
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Kept& x, const Kept& y) {
        return x.rank != y.rank ? x.rank < y.rank : x.position < y.position;
    });
    const QColor muted = currentPalette()[PaletteRole::textMuted];
    for (const Kept& k : std::as_const(kept)) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, k.action->label);
        item->setText(1, sectionOf(k.action->scope));
        item->setText(2, bindingText(k.action->id));
        item->setTextAlignment(2, Qt::AlignRight | Qt::AlignVCenter);
        item->setForeground(1, muted);
        item->setForeground(2, muted);
        item->setData(0, Qt::UserRole, k.action->id);
    }
    if (kept.isEmpty()) {
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(0, QStringLiteral("No matching commands"));
        item->setForeground(0, muted);
        // Without flags the row can't be selected, and it carries no id, so Enter does nothing on
        // it.
        item->setFlags(Qt::NoItemFlags);
    } else {
        // Makes the best match current, so Enter works straight after typing.
        m_list->setCurrentItem(m_list->topLevelItem(0));
    }
    m_list->resizeColumnToContents(1);
    m_list->resizeColumnToContents(2);
}

void CommandPalette::runCurrent()
{
    QTreeWidgetItem* item = m_list->currentItem();
    const QString id = item ? item->data(0, Qt::UserRole).toString() : QString();
    if (id.isEmpty())
        return;
    m_chosen = id;
    accept();
}

// Stops at the ends instead of wrapping: with 25 rows, Page Down from index 20 asks for 30 and
// lands on 24.
void CommandPalette::moveSelection(int delta)
{
    const int count = m_list->topLevelItemCount();
    if (count == 0)
        return;
    QTreeWidgetItem* current = m_list->currentItem();
    const int index = current ? m_list->indexOfTopLevelItem(current) : 0;
    const int target = std::min(std::max(index + delta, 0), count - 1);
    QTreeWidgetItem* item = m_list->topLevelItem(target);
    if (item && (item->flags() & Qt::ItemIsSelectable)) {
        m_list->setCurrentItem(item);
        m_list->scrollToItem(item);
    }
}

// Returning true keeps these keys from the line edit; all others reach it as normal typing.
bool CommandPalette::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Enter:
        case Qt::Key_Return: runCurrent(); return true;
        case Qt::Key_Up: moveSelection(-1); return true;
        case Qt::Key_Down: moveSelection(1); return true;
        case Qt::Key_PageUp: moveSelection(-10); return true;
        case Qt::Key_PageDown: moveSelection(10); return true;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Catches Enter when it reaches the dialog itself; other keys, such as Esc to close, keep
// QDialog's handling.
void CommandPalette::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return) {
        runCurrent();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Moves after the base handler, which may position the dialog itself. The top edge sits an eighth
// of the parent window's height down, but at least 60 pixels: 100 for a height of 800, 60 for 400.
void CommandPalette::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (QWidget* p = parentWidget()) {
        const QRect g = p->window()->geometry();
        move(g.center().x() - width() / 2, g.top() + std::max(g.height() / 8, 60));
    }
}
