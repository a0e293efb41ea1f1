// The start screen's sections, the sidebar marks and the picks: every route
// ends in selectedPath, pendingVersionPath, pendingCollabShare or the current
// card, and in proceed() or resumeProject().

#include "ui/startscreen/MorvellanDashboard.h"

#include "ui/startscreen/StartControls.h"
#include "ui/startscreen/ProjectCards.h"
#include "ui/startscreen/ProjectFiles.h"
#include "ui/startscreen/RecentShelf.h"
#include "ui/startscreen/StartPages.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>

namespace {

// Tracks what the user has chosen and keeps pages, cards, sidebar and Continue button in step with
// it. A template choice lives in currentCard with selectedPath empty, while a file choice lives in
// selectedPath. showSection() and setCurrentCard() work these out again and then call
// updateActions(), which derives the button and the tempo row from the page and the card.
// newProjectRequest() reads the same state to describe a new project. eventFilter() leads double
// clicks, keys and card buttons into these methods.
QString ts(const char* text, int n = -1)
{
    return QCoreApplication::translate("StartScreen", text, nullptr, n);
}

} // namespace

// Unknown names end at choosePage, and so does "library" when there is no library page.
// showSection() relies on this to decide which sidebar button to mark.
QWidget* MorvellanDashboard::pageForSection(const QString& name) const
{
    if (name == QLatin1String("loading"))
        return loadingPage;
    if (name == QLatin1String("recent"))
        return recentPage;
    if (name == QLatin1String("templates"))
        return templatesPage;
    if (name == QLatin1String("extensions"))
        return extensionsPage;
    if (name == QLatin1String("library") && libraryPage)
        return libraryPage;
    return choosePage;
}

QString MorvellanDashboard::currentSection() const
{
    QWidget* page = pageStack ? pageStack->currentWidget() : nullptr;
    if (page == loadingPage)
        return QStringLiteral("loading");
    if (page == recentPage)
        return QStringLiteral("recent");
    if (page == templatesPage)
        return QStringLiteral("templates");
    // Without the null check, a missing page would equal an extensionsPage that is also null and
    // be reported as that section.
    if (page && page == extensionsPage)
        return QStringLiteral("extensions");
    if (page && page == libraryPage)
        return QStringLiteral("library");
    return QStringLiteral("choose");
}

void MorvellanDashboard::showSection(const QString& name)
{
    QWidget* page = pageForSection(name);
    // Rebuilt before the page comes to the front, so old cards are not shown first.
    if (page == templatesPage)
        rebuildTemplates();
    pageStack->setCurrentWidget(page);
    if (page == extensionsPage) {
        extensionsPage->refreshInstalled();
        // Both the callback and the store it returns may be null; the fetch is then skipped and
        // the grid is still rebuilt.
        extstore::Store* s = extensionsPage->currentStore ? extensionsPage->currentStore() : nullptr;
        if (s && startstore::hooks().fetchList)
            startstore::hooks().fetchList(s, false);
        extensionsPage->rebuildGrid();
    }
    if (page == libraryPage && libraryPage)
        libraryPage->refresh();
    // selectedPath depends on the page: the hero on the recent page unless a filter is active, the
    // current Recent card's file on the others, and left untouched on the loading page.
    if (page == recentPage) {
        selectedPath = recentShelf->filter().isEmpty() ? heroPath : QString();
        refreshCollabTabs(true);
    }
    else if (page != loadingPage)
        selectedPath = currentCard && currentCard->kind() == startpage::StartCard::Recent ? currentCard->projectFile()
                                                                                         : QString();
    updateActions();
    static const QStringList marked = { QStringLiteral("choose"), QStringLiteral("recent"),
                                        QStringLiteral("templates"), QStringLiteral("extensions"),
                                        QStringLiteral("library") };
    // "loading" is not in the list, and "library" without its page resolves to choosePage, so both
    // mark the home button.
    markActiveSection(marked.contains(name) && pageForSection(name) != choosePage ? name : QStringLiteral("choose"));
}

void MorvellanDashboard::markActiveSection(const QString& name)
{
    const std::pair<QPushButton*, const char*> buttons[] = {
        { homeNav, "choose" },       { recentNav, "recent" },         { templatesNav, "templates" },
        { extensionsNav, "extensions" }, { libraryNav, "library" },
    };
    for (const auto& [button, section] : buttons) {
        if (!button)
            continue;
        button->setProperty("active", name == QLatin1String(section));
        // Qt does not re-evaluate style sheet selectors when a property changes, so the button has
        // to be polished again to show its new state.
        button->style()->unpolish(button);
        button->style()->polish(button);
        button->update();
    }
}

// A click selects the card through setCurrentCard(); the event filter adds opening by double click
// or key.
void MorvellanDashboard::registerCard(startpage::StartCard* card)
{
    cards.append(card);
    card->installEventFilter(this);
    connect(card, &QAbstractButton::clicked, this, [this, card] { setCurrentCard(card); });
}

// Only lets go of the cards and does not delete them. Code that is about to delete cards has to
// call this first, since other methods walk through cards and use each pointer.
void MorvellanDashboard::forgetCards(const QList<startpage::StartCard*>& list)
{
    for (startpage::StartCard* card : list) {
        const qsizetype at = cards.lastIndexOf(card);
        if (at >= 0)
            cards.removeAt(at);
        if (card == currentCard)
            currentCard = nullptr;
    }
}

void MorvellanDashboard::setCurrentCard(startpage::StartCard* card)
{
    startpage::StartCard* previous = currentCard;
    // Several cards can stand for the same thing, so all that match are checked, not just the one
    // clicked.
    for (startpage::StartCard* c : std::as_const(cards))
        c->setChecked(card && c->sameThingAs(*card));
    currentCard = card;
    // Leaving a template puts its cards back to their own values. If a built-in offer of 128 was
    // changed to 140, its cards show 128 again once something else is picked.
    if (previous && (!card || !card->sameThingAs(*previous)) && previous->kind() == startpage::StartCard::Template)
        for (startpage::StartCard* c : std::as_const(cards))
            if (c->sameThingAs(*previous))
                refreshTemplateCard(c, false);
    if (!card) {
        selectedPath.clear();
        updateActions();
        return;
    }
    if (card->kind() == startpage::StartCard::Recent) {
        selectedPath = card->projectFile();
    } else {
        selectedPath.clear();
        // Clicking the same template again keeps the tempo and meter the user has set; only a
        // different card loads its own.
        if (!previous || !previous->sameThingAs(*card)) {
            // setValue() can trigger onTempoChanged(), which would write the previous card's meter
            // into the new card, because numerator and denominator are not updated until after it.
            suppressTempoEcho = true;
            tempoBox->setValue(card->entry().tempo);
            // A meter value of 0 or below becomes 1.
            numerator = std::max(1, card->entry().numerator);
            denominator = std::max(1, card->entry().denominator);
            suppressTempoEcho = false;
        }
    }
    {
        // The list loses its selection without signals, so its handler cannot disturb the choice
        // just made.
        const QSignalBlocker block(recentList);
        recentList->clearSelection();
    }
    updateActions();
}

void MorvellanDashboard::updateActions()
{
    QWidget* page = pageStack->currentWidget();
    if (page == loadingPage || page == extensionsPage || (libraryPage && page == libraryPage)) {
        continueButton->hide();
        tempoRow->hide();
        return;
    }
    QString label;
    bool tempoShown = false;
    // The button shows only with a card's action text. On the recent page the label stays empty,
    // which hides the button.
    if (page != recentPage && currentCard) {
        label = currentCard->actionText();
        tempoShown = currentCard->kind() == startpage::StartCard::Template;
    }
    continueButton->setText(label.isEmpty() ? ts("Continue") : label);
    continueButton->setVisible(!label.isEmpty());
    tempoRow->setVisible(tempoShown);
}

TemplateRequest MorvellanDashboard::newProjectRequest() const
{
    TemplateRequest request;
    // A selected file takes precedence over a template, so the caller then gets a default request.
    if (!selectedPath.isEmpty() || !currentCard || currentCard->kind() != startpage::StartCard::Template)
        return request;
    const startpage::StartEntry& entry = currentCard->entry();
    request.id = entry.id;
    request.templatePath = entry.templatePath;
    // Tempo and meter come from the quick controls rather than the card's entry, so the user's
    // changes count. Without a tempo box the tempo is 120.
    request.tempo = tempoBox ? tempoBox->value() : 120.0;
    request.numerator = numerator;
    request.denominator = denominator;
    request.clickOn = entry.clickOn;
    request.name = entry.title;
    return request;
}

// Makes a file the only choice by unchecking the cards. It does not emit proceed(), refresh the
// buttons or touch pendingVersionPath; callers see to those where needed.
void MorvellanDashboard::selectFile(const QString& path)
{
    for (startpage::StartCard* c : std::as_const(cards))
        c->setChecked(false);
    currentCard = nullptr;
    selectedPath = path;
}

// Lets the current event handler return before proceed() is emitted. If the window is destroyed in
// the meantime, the signal is not sent.
void MorvellanDashboard::emitProceedLater()
{
    QTimer::singleShot(0, this, [this] { Q_EMIT proceed(); });
}

// A project that is still open is resumed instead of being loaded again; otherwise the last file
// is opened, and without one nothing happens.
void MorvellanDashboard::resumeOrOpenLast()
{
    if (lastProjectOpen) {
        Q_EMIT resumeProject();
        return;
    }
    if (lastProjectFile.isEmpty())
        return;
    selectFile(lastProjectFile);
    pendingVersionPath.clear();
    Q_EMIT proceed();
}

void MorvellanDashboard::openRecentProject(const QString& path)
{
    if (!QFileInfo(path).exists())
        return;
    selectFile(path);
    pendingVersionPath.clear();
    emitProceedLater();
}

void MorvellanDashboard::openCollabTile(const collabui::Tile& tile)
{
    if (!QFileInfo(tile.localProject).exists())
        return;
    selectFile(tile.localProject);
    pendingVersionPath.clear();
    emitProceedLater();
}

// The hero is remembered on every page but becomes the selection only while the recent page is in
// front. showSection() picks it up when that page opens later.
void MorvellanDashboard::onHeroChanged(const QString& path)
{
    heroPath = path;
    if (pageStack && pageStack->currentWidget() == recentPage) {
        selectedPath = path;
        pendingVersionPath.clear();
        updateActions();
    }
}

void MorvellanDashboard::onRecentListSelection()
{
    if (pageStack->currentWidget() != recentPage)
        return;
    QListWidgetItem* item = recentList->currentItem();
    selectedPath = item ? item->data(Qt::UserRole).toString() : QString();
    // A row with a path replaces a chosen card, so the two cannot both be active. A row without
    // one leaves the cards alone.
    if (!selectedPath.isEmpty()) {
        for (startpage::StartCard* c : std::as_const(cards))
            c->setChecked(false);
        currentCard = nullptr;
    }
    updateActions();
    openFileLink->setEnabled(true);
}

void MorvellanDashboard::applyRecentFilter(const QString& text)
{
    const QString filter = text.trimmed();
    // Spaces at the ends do not count, so "beat " equals "beat". An unchanged filter, as when
    // refreshRecent() applies it again, leaves a running shelf animation alone.
    if (filter != recentShelf->filter()) {
        recentShelf->setFilter(filter);
        recentShelf->stopAnimation();
    }
    if (pageStack->currentWidget() == recentPage) {
        // While a filter is active nothing is selected; clearing it brings the hero back.
        selectedPath = filter.isEmpty() ? heroPath : QString();
        updateActions();
    }
}

void MorvellanDashboard::reloadRecent()
{
    refreshRecent();
    refreshRecentVisibility();
    rebuildJumpBack();
    if (!selectedPath.isEmpty()) {
        bool listed = false;
        for (const QString& f : std::as_const(recentFiles))
            listed = listed || samePath(f, selectedPath);
        // A selection is dropped when its file is gone, or when it has left the list while the
        // recent page is in front. On other pages an existing file stays selected even if it is
        // not listed.
        if (!QFileInfo::exists(selectedPath) || (!listed && pageStack->currentWidget() == recentPage))
            selectedPath.clear();
    }
    updateActions();
}

void MorvellanDashboard::onTempoChanged(double)
{
    if (suppressTempoEcho || !currentCard || currentCard->kind() != startpage::StartCard::Template)
        return;
    // Cards that stand for the same template change together, so they show the same tempo.
    for (startpage::StartCard* c : std::as_const(cards))
        if (c->sameThingAs(*currentCard))
            refreshTemplateCard(c, true);
}

// Works on a copy of the entry and hands it back through setEntry(). With useQuickValues it takes
// the tempo box and the current meter, otherwise the built-in values; an entry whose id is not
// built in then keeps what it has.
void MorvellanDashboard::refreshTemplateCard(startpage::StartCard* card, bool useQuickValues)
{
    if (!card || card->kind() != startpage::StartCard::Template)
        return;
    startpage::StartEntry entry = card->entry();
    if (useQuickValues) {
        if (tempoBox)
            entry.tempo = tempoBox->value();
        entry.numerator = numerator;
        entry.denominator = denominator;
    } else {
        // The card's own offer: the built-in entry of that id.
        for (const startpage::StartEntry& own : startpage::builtInEntries())
            if (own.id == entry.id) {
                entry.tempo = own.tempo;
                entry.numerator = own.numerator;
                entry.denominator = own.denominator;
            }
    }
    // A template with a file and a recorded state passes that state along with the entry;
    // templateStates itself may be null.
    if (!entry.templatePath.isEmpty() && templateStates && templateStates->contains(entry.id))
        card->setEntry(entry, templateStates->value(entry.id));
    else
        card->setEntry(entry);
}

void MorvellanDashboard::refreshOnReturn()
{
    refreshRecent();
    refreshRecentVisibility();
    rebuildJumpBack();
    refreshGreeting();
    {
        const QSignalBlocker block(recentList);
        recentList->clearSelection();
    }
    // Also returns a changed template card to its own tempo and meter, so the screen comes back
    // without a leftover choice.
    setCurrentCard(nullptr);
    selectedPath.clear();
    updateActions();
    // A tab asked for from the main window, used once.
    QSettings settings;
    const QString tab = settings.value(QStringLiteral("collab/openTab")).toString();
    if (!tab.isEmpty()) {
        settings.remove(QStringLiteral("collab/openTab"));
        // The page comes first, then the tab: "received" opens tab 2 and another non-empty value
        // tab 1.
        showSection(QStringLiteral("recent"));
        showCollabTab(tab == QLatin1String("received") ? 2 : 1);
    }
}

bool MorvellanDashboard::eventFilter(QObject* watched, QEvent* event)
{
    // The cast pointer is only compared with the registered cards here, and used as a StartCard
    // once that match is found.
    if (auto* card = qobject_cast<QAbstractButton*>(watched); card && cards.contains(static_cast<startpage::StartCard*>(card))) {
        auto* start = static_cast<startpage::StartCard*>(card);
        bool activate = false;
        if (event->type() == QEvent::MouseButtonDblClick)
            activate = static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            activate = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        }
        if (activate && start->isEnabled()) {
            setCurrentCard(start);
            Q_EMIT proceed();
            // The event ends here, so the card does not also handle the same key or double click
            // as a button.
            return true;
        }
    }
    // Mouse events over the cards arrive at the viewport, not at the list itself, and their
    // positions are in its coordinates.
    if (recentList && watched == recentList->viewport()
        && (event->type() == QEvent::ContextMenu || event->type() == QEvent::MouseButtonPress
            || event->type() == QEvent::MouseButtonDblClick)) {
        const bool menuEvent = event->type() == QEvent::ContextMenu;
        const QPoint at = menuEvent ? static_cast<QContextMenuEvent*>(event)->pos()
                                    : static_cast<QMouseEvent*>(event)->position().toPoint();
        QListWidgetItem* item = recentList->itemAt(at);
        if (item) {
            const QRect card = recentList->visualItemRect(item).adjusted(0, 0, -1, -1);
            const QString path = item->data(projectcard::PathRole).toString();
            const bool versions = item->data(projectcard::VersionsRole).toInt() > 0;
            if (menuEvent) {
                showProjectMenu(path, static_cast<QContextMenuEvent*>(event)->globalPos(), false);
                return true;
            }
            // A project missing from disk gives 0, so its card buttons do not react, while the
            // context menu above still opens.
            const int button = item->data(projectcard::ExistsRole).toBool() ? projectcard::cardButtonAt(card, at, versions) : 0;
            if (button != 0) {
                if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
                    const QRect r = projectcard::cardButtonRect(card, button);
                    // Button 2 opens the menu 6 pixels below its lower edge, so a bottom of 40
                    // puts it at 46; another button opens the versions.
                    if (button == 2)
                        showProjectMenu(path, recentList->viewport()->mapToGlobal(QPoint(r.left(), r.bottom() + 6)), true);
                    else
                        showRecentVersions(path);
                }
                // Swallows right presses and double clicks on a card button as well, so the list
                // does not treat them as a click on the row.
                return true;
            }
        }
    }
    // Enter on the current row opens its project at once, whether the list or its viewport
    // receives the key.
    if ((watched == recentList || (recentList && watched == recentList->viewport())) && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        QListWidgetItem* item = recentList->currentItem();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && item && !item->data(Qt::UserRole).toString().isEmpty()) {
            selectFile(item->data(Qt::UserRole).toString());
            Q_EMIT proceed();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}
