/*
 * Builds the start screen's extensions page, with installed packages as rows on the left and the
 * store's entries as filterable cards on the right, and hooks the store into the start screen.
 * refreshInstalled and rebuildGrid throw their widgets away and build new ones from a fresh
 * package scan and the store's current entries; between rebuilds only download progress is written
 * into existing rows and cards. Click handlers keep an index into the store's entries, so they ask
 * for the store again and check the index before use. A download reports through downloadProgress
 * and ends in installFinished, which rebuilds both sides. placeInStartScreen has to run before the
 * start screen uses its hooks.
 */
#include "extensions/store/ExtensionsPage.h"

#include "extensions/packages/PackageInstaller.h"
#include "extensions/packages/LicencesDialog.h"
#include "extensions/packages/PackageState.h"
#include "extensions/scripting/SkinScriptHost.h"
#include "ui/about/MorvellanAboutDialog.h"
#include "ui/startscreen/MorvellanDashboard.h"
#include "ui/startscreen/ThemeSwitch.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QNetworkReply>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Looks texts up in the "StartScreen" translation context. showRowMenu compares menu texts
// produced here, so an action and its comparison must use the same source string.
QString ts(const char* text)
{
    return QCoreApplication::translate("StartScreen", text);
}

QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

// The theme removeItem falls back to when the removed package was the active theme.
const QString kDefaultTheme = QStringLiteral("com.morvellan.theme-stealth-dark");

QLabel* mutedLabel(const QString& text, QWidget* parent, int px)
{
    auto* l = new QLabel(text, parent);
    l->setFont(makeUiFont(px, 400, false));
    l->setWordWrap(true);
    applyThemeTemplate(l, QStringLiteral("color: ${textMuted}; background: transparent; border: none;"));
    return l;
}

} // namespace

namespace extpage {

// ---------------------------------------------------------------- row

Row::Row(const Item& i, QWidget* parent)
    : QWidget(parent)
    , item(i)
{
    // The fixed height carries the hit boxes: their vertical offsets are constants that centre in
    // 52 pixels, 12 + 28 + 12 for the menu and 14 + 24 + 14 for the pills. Change them together.
    setFixedHeight(52);
    // Makes Qt repaint the row when the pointer enters or leaves, which keeps the underMouse()
    // colour in paintEvent current.
    setAttribute(Qt::WA_Hover);
}

// The three boxes are worked out from the right edge inwards and serve both painting and clicking,
// so what is drawn and what reacts cannot drift apart. In a row 400 wide the menu box starts at
// 366 and ends 8 pixels before the edge.
QRect Row::menuRect() const
{
    return QRect(width() - 34, 12, 26, 28);
}

QRect Row::updateRect() const
{
    // Without an offered update the result is an invalid rectangle, which paints no pill and
    // contains no point. In a row 400 wide the box starts at 366 - 70 = 296 and leaves a gap of 6
    // before the menu.
    return item.updateOffered ? QRect(menuRect().left() - 70, 14, 64, 24) : QRect();
}

// Only a theme that is not already on gets this box. It sits left of the update pill when there is
// one and moves into its place otherwise: in a row 400 wide it starts at 290 - 70 = 220 with an
// update and at 360 - 70 = 290 without.
QRect Row::turnOnRect() const
{
    if (!item.theme || item.active)
        return {};
    const int right = item.updateOffered ? updateRect().left() - 6 : menuRect().left() - 6;
    return QRect(right - 70, 14, 70, 24);
}

void Row::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset puts the one pixel outline on pixel centres, so it stays sharp under
    // antialiasing and inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(role(PaletteRole::border), 1));
    p.setBrush(underMouse() ? role(PaletteRole::hoverBg) : role(PaletteRole::panelBgAlt));
    p.drawRoundedRect(r, 6, 6);
    QColor a, b;
    soundpacks::placeholderColors(item.name, a, b);
    QLinearGradient g(QPointF(10, 10), QPointF(42, 42));
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(10, 10, 32, 32), 6, 6);
    p.setFont(makeUiFont(13, 500, false));
    p.setPen(role(PaletteRole::textBright));
    // The text ends 8 pixels before the leftmost box shown. Turn On is tested first because it
    // lies left of Update. With both pills in a row 400 wide the text stops at 212, which leaves
    // the name 160 pixels before it is elided.
    const int textRight = (turnOnRect().isValid() ? turnOnRect().left() : updateRect().isValid() ? updateRect().left()
                                                                                                 : menuRect().left()) - 8;
    const QRect nameBox(52, 8, textRight - 52, 20);
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(item.name.isEmpty() ? item.id : item.name, Qt::ElideRight, nameBox.width()));
    p.setFont(makeUiFont(11, 400, false));
    p.setPen(role(item.active ? PaletteRole::accent : PaletteRole::textMuted));
    QString line = item.version.isEmpty() ? item.id : ts("Version %1").arg(item.version);
    if (item.active)
        line = ts("On") + QStringLiteral("  ") + QChar(0x00B7) + QStringLiteral("  ") + line;
    p.drawText(QRect(52, 27, textRight - 52, 16), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(line, Qt::ElideRight, textRight - 52));
    auto pill = [&](const QRect& box, const QString& text, bool filled) {
        if (!box.isValid())
            return;
        p.setPen(filled ? Qt::NoPen : QPen(role(PaletteRole::accentDim), 1));
        p.setBrush(filled ? QBrush(role(PaletteRole::accent)) : QBrush(Qt::NoBrush));
        p.drawRoundedRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        p.setPen(filled ? role(PaletteRole::textOnAccent) : role(PaletteRole::accent));
        p.drawText(box, Qt::AlignCenter, text);
    };
    pill(turnOnRect(), ts("Turn On"), false);
    // A negative progress means no download is running for this row. From 0 up the pill shows the
    // percentage instead of its label, cut down to a whole number, so 0.5 reads 50%.
    pill(updateRect(), progress >= 0 ? QStringLiteral("%1%").arg(int(progress * 100)) : ts("Update"), true);
    p.setPen(Qt::NoPen);
    p.setBrush(role(PaletteRole::textSecondary));
    const QPointF c = QRectF(menuRect()).center();
    for (int i = -1; i <= 1; ++i)
        p.drawEllipse(QPointF(c.x() + 5 * i, c.y()), 1.5, 1.5);
    if (progress >= 0) {
        p.setBrush(role(PaletteRole::accent));
        // The clamp keeps the bar inside its 6 pixel margins when the reported fraction lies
        // outside 0 to 1. At a width of 400 and a fraction of 0.5 it is 194 pixels long.
        p.drawRect(QRectF(6, height() - 3, (width() - 12) * std::clamp(progress, 0.0, 1.0), 2));
    }
}

// The pills are tested before the menu, so the right button opens the menu from any spot outside
// them. A box without a handler falls through to the next test.
void Row::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (turnOnRect().contains(pos) && onTurnOn)
        onTurnOn();
    else if (updateRect().contains(pos) && onUpdate)
        onUpdate();
    else if ((menuRect().contains(pos) || event->button() == Qt::RightButton) && onMenu)
        onMenu(event->globalPosition().toPoint());
}

// ---------------------------------------------------------------- drop box

DropBox::DropBox(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(76);
    setCursor(Qt::PointingHandCursor);
}

void DropBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = role(PaletteRole::accent);
    // The accent colour is only a faint wash, alpha 8 of 255, and rises to 30 while the box is
    // lit.
    fill.setAlpha(lit ? 30 : 8);
    p.setPen(QPen(role(lit ? PaletteRole::accent : PaletteRole::border), lit ? 2.0 : 1.0, Qt::DashLine));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.setFont(makeUiFont(12, 400, false));
    p.setPen(role(PaletteRole::textSecondary));
    p.drawText(rect().adjusted(12, 0, -12, 0), Qt::AlignCenter | Qt::TextWordWrap,
               ts("Drop an extension package (.mvpkg) here, or click to install one from GitHub."));
}

// Acts on release and only while the pointer is still inside, so a press can be called off by
// dragging out of the box.
void DropBox::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick)
        onClick();
}

// ---------------------------------------------------------------- page

StorePage::StorePage(QWidget* parent)
    : Page(parent)
{
    // The rules hang on object names, so a widget created below gets its look only when it is
    // given the matching name. The "problem" rule depends on the property that setNote writes.
    applyThemeTemplate(this, QStringLiteral(
        "QLabel#ExtNote { color: ${textMuted}; background: transparent; border: none; }"
        "QLabel#ExtNote[problem=\"true\"] { color: ${warning}; }"
        "QLineEdit#ExtField { background: ${panelBgAlt}; color: ${textBright}; border: 1px solid ${border}; "
        "border-radius: 6px; padding: 4px 10px; font-size: 12px; }QLineEdit#ExtField:focus { border-color: ${accent}; }"
        "QPushButton#ExtBtn { background: transparent; color: ${accent}; border: 1px solid ${accentDim}; "
        "border-radius: 6px; padding: 4px 12px; font-size: 12px; }QPushButton#ExtBtn:disabled { color: ${textMuted}; "
        "border-color: ${border}; }QPushButton#ExtChip { background: ${panelBgAlt}; color: ${textSecondary}; "
        "border: 1px solid ${border}; border-radius: 11px; padding: 2px 12px; font-size: 11px; }"
        "QPushButton#ExtChip:checked { color: ${textBright}; border-color: ${accent}; }"
        "QScrollArea { background: transparent; border: none; }"));
    auto* body = new QHBoxLayout(this);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(28);

    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->setSpacing(10);
    auto* title = new QLabel(ts("Extensions"), left);
    title->setFont(scaledUiFont(21, 300));
    applyThemeTemplate(title, QStringLiteral("color: ${textBright}; background: transparent;"));
    leftLayout->addWidget(title);
    leftLayout->addWidget(mutedLabel(ts("Themes, layouts, panels and tools for Morvellan."), left, 12));
    auto* installedScroll = new QScrollArea(left);
    installedScroll->setWidgetResizable(true);
    installedScroll->setFrameShape(QFrame::NoFrame);
    auto* installedHost = new QWidget;
    installedHost->setAttribute(Qt::WA_TranslucentBackground);
    installedLayout = new QVBoxLayout(installedHost);
    installedLayout->setContentsMargins(0, 0, 0, 0);
    installedLayout->setSpacing(6);
    installedScroll->setWidget(installedHost);
    installedScroll->viewport()->setAutoFillBackground(false);
    leftLayout->addWidget(installedScroll, 1);
    dropBox = new DropBox(left);
    dropBox->onClick = [this] { toggleGithubRow(); };
    leftLayout->addWidget(dropBox);
    githubRow = new QWidget(left);
    auto* gl = new QHBoxLayout(githubRow);
    gl->setContentsMargins(0, 0, 0, 0);
    gl->setSpacing(6);
    githubField = new QLineEdit(githubRow);
    githubField->setObjectName(QStringLiteral("ExtField"));
    githubField->setPlaceholderText(ts("owner/repo, or a release link"));
    gl->addWidget(githubField, 1);
    githubInstall = new QPushButton(ts("Install"), githubRow);
    githubInstall->setObjectName(QStringLiteral("ExtBtn"));
    githubInstall->setCursor(Qt::PointingHandCursor);
    gl->addWidget(githubInstall);
    // Shared by the button and the Enter key. The store is asked for on each call because there
    // may be none, and a field holding only blanks starts nothing.
    auto install = [this] {
        extstore::Store* s = storeNow();
        if (s && !githubField->text().trimmed().isEmpty())
            extstore::fetchGithubRelease(*s, githubField->text());
    };
    connect(githubInstall, &QPushButton::clicked, this, install);
    connect(githubField, &QLineEdit::returnPressed, this, install);
    githubRow->hide();
    leftLayout->addWidget(githubRow);
    note = new QLabel(left);
    note->setObjectName(QStringLiteral("ExtNote"));
    note->setWordWrap(true);
    note->setFont(makeUiFont(12, 400, false));
    leftLayout->addWidget(note);
    body->addWidget(left, 5);

    auto* right = new QWidget(this);
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* more = new QLabel(ts("Get more"), right);
    more->setFont(scaledUiFont(21, 300));
    applyThemeTemplate(more, QStringLiteral("color: ${textBright}; background: transparent;"));
    head->addWidget(more);
    head->addStretch(1);
    search = new QLineEdit(right);
    search->setObjectName(QStringLiteral("ExtField"));
    search->setPlaceholderText(ts("Search the Store"));
    search->setClearButtonEnabled(true);
    search->setFixedWidth(220);
    connect(search, &QLineEdit::textChanged, this, [this] { rebuildGrid(); });
    head->addWidget(search);
    rightLayout->addLayout(head);
    auto* chipRow = new QHBoxLayout;
    chipRow->setSpacing(6);
    // Each pair is a translated label and an untranslated key. The key is what matchesFilter
    // compares with kindLabel, except "all", which switches that test off.
    const QList<std::pair<QString, QString>> kinds { { ts("All"), QStringLiteral("all") },
                                                     { ts("Themes"), QStringLiteral("themes") },
                                                     { ts("Layouts"), QStringLiteral("layouts") },
                                                     { ts("Pages and panels"), QStringLiteral("panels") },
                                                     { ts("Tools"), QStringLiteral("tools") } };
    for (const auto& [label, key] : kinds) {
        auto* chip = new QPushButton(label, right);
        chip->setObjectName(QStringLiteral("ExtChip"));
        chip->setCheckable(true);
        chip->setChecked(key == kind);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("kind", key);
        connect(chip, &QPushButton::clicked, this, [this, key = key] {
            kind = key;
            // The chips are not in a button group, so this loop does the exclusive choice. It also
            // sets the clicked chip again, because clicking a checked chip would otherwise switch
            // it off and leave none marked.
            for (QPushButton* c : std::as_const(chips))
                c->setChecked(c->property("kind").toString() == kind);
            rebuildGrid();
        });
        chips.append(chip);
        chipRow->addWidget(chip);
    }
    chipRow->addStretch(1);
    rightLayout->addLayout(chipRow);
    auto* gridScroll = new QScrollArea(right);
    gridScroll->setWidgetResizable(true);
    gridScroll->setFrameShape(QFrame::NoFrame);
    gridScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridHost = new QWidget;
    grid = new QGridLayout(gridHost);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    gridScroll->setWidget(gridHost);
    gridScroll->viewport()->setAutoFillBackground(false);
    rightLayout->addWidget(gridScroll, 1);
    body->addWidget(right, 7);
    // Comes last because setNote writes into the label created above.
    setNote(QString(), false);
}

// Deliberately draws nothing: this override keeps Page's own painting from running, and the child
// widgets cover what is seen.
void StorePage::paintEvent(QPaintEvent*)
{
}

void StorePage::resizeEvent(QResizeEvent* event)
{
    Page::resizeEvent(event);
    // Rebuilds only when the number of columns changes, not on every pixel of a drag. The work
    // waits for the event loop so that cards are not replaced in the middle of a resize, and the
    // timer is dropped if the page goes first.
    if (columnCount() != m_lastColumns)
        QTimer::singleShot(0, this, [this] { rebuildGrid(); });
}

void StorePage::setNote(const QString& text, bool problem)
{
    Page::setNote(text, problem);
    // The label takes noteText as it stands after Page::setNote has run, so the base call must
    // stay first.
    note->setText(noteText);
    note->setProperty("problem", problem);
    // Qt does not re-evaluate a property selector when the property changes. Without unpolish and
    // polish the note would keep the colour of its previous state.
    note->style()->unpolish(note);
    note->style()->polish(note);
}

void StorePage::toggleGithubRow()
{
    githubShown = !githubShown;
    githubRow->setVisible(githubShown);
    if (githubShown)
        githubField->setFocus();
}

int StorePage::columnCount() const
{
    // Each column counts 180 pixels plus the 10 of spacing, and the added 10 makes up for the last
    // column having no gap after it. A width of 560 gives 570 / 190 = 3 columns, 559 still gives
    // 2. A resize before the grid exists falls back to the page's own width.
    const int w = gridHost ? gridHost->width() : width();
    return std::clamp((w + 10) / 190, 2, 4);
}

// The chip and the search word must both match. The word is trimmed and looked for without regard
// to case in the name, blurb, author and source owner; an empty word lets everything of the chosen
// kind through.
bool StorePage::matchesFilter(const extcat::Entry& e) const
{
    if (kind != QLatin1String("all") && extstore::kindLabel(e) != kind)
        return false;
    const QString word = search->text().trimmed();
    if (word.isEmpty())
        return true;
    const QString owner = e.owner();
    return e.name.contains(word, Qt::CaseInsensitive) || e.blurb.contains(word, Qt::CaseInsensitive)
        || e.author.contains(word, Qt::CaseInsensitive) || (!owner.isEmpty() && owner.contains(word, Qt::CaseInsensitive));
}

void StorePage::refreshInstalled()
{
    Page::refreshInstalled();
    // The list is emptied before its widgets are cleared away, so that progress arriving later
    // finds only the new rows.
    rows.clear();
    extshelf::clearLayout(installedLayout);
    const Packages::PackageList packages = scanPackages();
    extstore::Store* s = storeNow();
    const QString active = activeThemeId();
    for (const Packages::Package& p : packages) {
        if (!p.valid)
            continue;
        Item item;
        item.id = p.id;
        item.name = p.name.isEmpty() ? p.id : p.name;
        item.version = p.version;
        item.folder = p.folder;
        item.theme = p.providesTheme();
        item.active = item.theme && p.id == active;
        // Only themes that do not come with the program can be shared. Removal is open to any kind
        // of package but excludes both built-in and linked ones, since removing deletes the
        // folder.
        item.shareable = item.theme && !p.builtIn;
        item.removable = !p.builtIn && !p.linked;
        if (s)
            for (int i = 0; i < s->entries.size(); ++i)
                if (s->entries[i].id == p.id) {
                    // The position in the store's list is remembered for the update button. A
                    // package the list does not know keeps the item's default index and offers no
                    // update.
                    item.catalogueIndex = i;
                    item.updateOffered = s->entries[i].installState(packages) == 2;
                }
        auto* row = new Row(item, installedLayout->parentWidget());
        // A rebuild during a download would lose the row's bar, so the running item starts again
        // at 0 and catches up with the next progress report.
        if (s && s->currentId == item.id)
            row->progress = 0.0;
        // The handlers hold the page through a guarded pointer and take their own copy of the
        // item, so they depend neither on the page being alive nor on the loop variable.
        QPointer<StorePage> self(this);
        row->onTurnOn = [self, item] {
            if (!self)
                return;
            // A missing applyTheme is treated like one that returned false: the note turns into a
            // warning. The list is rebuilt either way, so the "On" mark follows the real active
            // theme.
            if (self->applyTheme && self->applyTheme(item.id))
                self->setNote(ts("%1 is on.").arg(item.name), false);
            else
                self->setNote(ts("Its colours did not read."), true);
            self->refreshInstalled();
        };
        row->onUpdate = [self, item] {
            extstore::Store* store = self ? self->storeNow() : nullptr;
            // The list may have been loaded again since the row was built, so the index is checked
            // against its present size.
            if (store && item.catalogueIndex >= 0 && item.catalogueIndex < store->entries.size())
                extstore::downloadEntry(*store, store->entries[item.catalogueIndex]);
        };
        row->onMenu = [self, item](const QPoint& global) {
            if (self)
                self->showRowMenu(item, global);
        };
        rows.append(row);
        installedLayout->addWidget(row);
    }
    if (rows.isEmpty())
        installedLayout->addWidget(mutedLabel(ts("Nothing installed yet."), installedLayout->parentWidget(), 12));
    installedLayout->addStretch(1);
}

// Expects a grid that rebuildGrid has just emptied, with m_lastColumns already set, since the
// message spans that many columns.
void StorePage::showGridMessage(const QString& text, bool retry)
{
    auto* box = new QWidget(gridHost);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 8, 0, 8);
    l->addWidget(mutedLabel(text, box, 13));
    if (retry) {
        auto* again = new QPushButton(ts("Try Again"), box);
        again->setObjectName(QStringLiteral("ExtBtn"));
        again->setCursor(Qt::PointingHandCursor);
        QPointer<StorePage> self(this);
        connect(again, &QPushButton::clicked, this, [self] {
            if (!self)
                return;
            if (extstore::Store* s = self->storeNow())
                s->fetchList(true);
            // The page is tested a second time because fetchList leaves this class and the page
            // may be gone when it returns. The rebuild then replaces the old error with whatever
            // state the store is in now.
            if (self)
                self->rebuildGrid();
        });
        l->addWidget(again, 0, Qt::AlignLeft);
    }
    grid->addWidget(box, 0, 0, 1, std::max(1, m_lastColumns));
    grid->setRowStretch(1, 1);
    // Counts the message row and the stretched row below it, so that the next rebuild resets the
    // stretch of both.
    gridRows = 2;
}

void StorePage::rebuildGrid()
{
    // Cleared before the cards go, so downloadProgress cannot find a card that is waiting for
    // deletion.
    cardTable.clear();
    while (QLayoutItem* item = grid->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // A rebuild can be started by a button inside the grid, such as Try Again, so widgets
            // are deleted later and not under their own signal. Hiding them at once keeps them
            // from showing through the new content until then. The layout item is ours after
            // takeAt and is deleted directly.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // QGridLayout keeps stretch factors after its items are gone. Left alone, a change from 4
    // columns to 2 would leave two empty columns taking up space.
    for (int c = 0; c <= 5; ++c)
        grid->setColumnStretch(c, 0);
    for (int r = 0; r < gridRows; ++r)
        grid->setRowStretch(r, 0);
    gridRows = 0;
    const int columns = columnCount();
    m_lastColumns = columns;
    extstore::Store* s = storeNow();
    if (!s) {
        showGridMessage(ts("The Store is not available here."), false);
        return;
    }
    // Tested before the error, so a retry shows that the store is being asked and not the failure
    // of the previous attempt.
    if (!s->loaded || s->listReply) {
        showGridMessage(ts("Asking the Store..."), false);
        return;
    }
    if (!s->error.isEmpty()) {
        showGridMessage(ts("The Store could not be loaded: %1.").arg(s->error), true);
        return;
    }
    const Packages::PackageList packages = scanPackages();
    // Holds positions in the store's list, not copies. Sorting these leaves the entries in place,
    // and each card can pass its position on to the download.
    QList<int> order;
    for (int i = 0; i < s->entries.size(); ++i)
        if (matchesFilter(s->entries[i]))
            order.append(i);
    // Reviewed entries come before community ones, and within each group those installed and
    // current go last; an available update counts as not current. The stable sort keeps the list's
    // own order among equals. A community entry A, a current reviewed B and a reviewed C with an
    // update end up as C, B, A.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        const extcat::Entry& ea = s->entries[a];
        const extcat::Entry& eb = s->entries[b];
        if (ea.community != eb.community)
            return !ea.community;
        return (ea.installState(packages) == 1 ? 1 : 0) < (eb.installState(packages) == 1 ? 1 : 0);
    });
    if (order.isEmpty()) {
        // Tells a store with no entries apart from a filter that hides them all.
        showGridMessage(s->entries.isEmpty() ? ts("Nothing in the Store yet. What people share will show up here.")
                                             : ts("Nothing matches."),
                        false);
        return;
    }
    for (int c = 0; c < columns; ++c)
        grid->setColumnStretch(c, 1);
    for (int n = 0; n < order.size(); ++n) {
        const int index = order[n];
        const extcat::Entry& e = s->entries[index];
        auto* card = new extshelf::Card(e, gridHost);
        card->setFixedHeight(142);
        card->setMinimumWidth(150);
        card->coverHeight = 78;
        card->scale = 1.0;
        soundpacks::placeholderColors(e.name, card->placeholder1, card->placeholder2);
        if (!e.thumb.isEmpty())
            card->thumbnail = QImage::fromData(e.thumb);
        card->setToolTip(extstore::describeEntry(e));
        extshelf::applyCardState(card, packages);
        if (s->currentId == e.id)
            card->progress = 0.0;
        QPointer<StorePage> self(this);
        card->onClick = [self, index] {
            extstore::Store* store = self ? self->storeNow() : nullptr;
            if (store && index < store->entries.size())
                extstore::downloadEntry(*store, store->entries[index]);
        };
        // Fills row by row: with 3 columns the sixth card, n = 5, lands in row 1, column 2.
        grid->addWidget(card, n / columns, n % columns);
        cardTable.insert(e.id, card);
    }
    // Rounds up to whole rows, so 7 cards in 3 columns give 9 / 3 = 3. The empty row after them
    // takes the spare height and keeps the cards at the top, and gridRows counts it so that its
    // stretch is reset next time.
    const int cardRows = (int(order.size()) + columns - 1) / columns;
    grid->setRowStretch(cardRows, 1);
    gridRows = cardRows + 1;
}

void StorePage::installDropped(const QString& path)
{
    Page::installDropped(path);
    extstore::Store* s = storeNow();
    // A dropped file has no list entry behind it, so the expectations are left at their defaults.
    // Without a store the confirm callback is empty.
    const extstore::Outcome outcome = extstore::installArchive(path, extstore::Expect {}, s ? s->confirm : extstore::Confirm());
    // The outcome goes the same way as that of a download when the store has a listener. Only
    // without one does the page handle it itself, so it is not handled twice here.
    if (s && s->finished)
        s->finished(outcome.id, outcome);
    else
        installFinished(outcome.id, outcome);
}

void StorePage::downloadProgress(const QString& id, double fraction)
{
    // The id "link" belongs to a GitHub install, which has neither card nor row, so its progress
    // goes to the note. The button stays disabled until installFinished.
    if (id == QLatin1String("link")) {
        setNote(ts("Getting it from GitHub... %1%").arg(int(fraction * 100)), false);
        githubInstall->setEnabled(false);
        return;
    }
    if (extshelf::Card* card = cardTable.value(id)) {
        card->progress = fraction;
        card->update();
    }
    // Rows are held through guarded pointers, so one that has been deleted meanwhile reads as null
    // and is skipped.
    for (const QPointer<Row>& row : std::as_const(rows))
        if (row && row->item.id == id) {
            row->progress = fraction;
            row->update();
        }
}

// The button is enabled again after success and failure alike. The GitHub field is emptied and
// hidden only after a successful link install, so a mistyped address stays there to be corrected.
void StorePage::installFinished(const QString& id, const extstore::Outcome& outcome)
{
    githubInstall->setEnabled(true);
    if (id == QLatin1String("link") && outcome.installed) {
        githubField->clear();
        githubShown = false;
        githubRow->hide();
    }
    refreshInstalled();
    rebuildGrid();
}

void StorePage::showRowMenu(const Item& item, const QPoint& global)
{
    QMenu menu(window());
    if (item.shareable)
        menu.addAction(ts("Share..."));
    menu.addAction(ts("Show in Folder"));
    if (item.removable) {
        menu.addSeparator();
        menu.addAction(ts("Remove..."));
    }
    QString choice;
    // When set, menuRunner stands in for the menu's own loop and returns the text of the chosen
    // action. A menu closed without a choice leaves the text empty, which matches no branch below.
    if (menuRunner) {
        choice = menuRunner(menu, global);
    } else if (QAction* a = menu.exec(global)) {
        choice = a->text();
    }
    if (choice == ts("Share...")) {
        // Scans again because the package may have disappeared since the row was built; in that
        // case a warning is shown instead of the share dialog.
        const Packages::PackageList packages = scanPackages();
        if (const Packages::Package* p = Packages::findById(packages, item.id))
            shareThemePackage(window(), *p, QString());
        else
            QMessageBox::warning(window(), ts("Share Theme"), ts("That theme is no longer installed."), QMessageBox::Ok);
    } else if (choice == ts("Show in Folder")) {
        const QUrl url = QUrl::fromLocalFile(item.folder);
        if (MorvellanAboutDialog::urlOpener())
            MorvellanAboutDialog::urlOpener()(url);
        else
            QDesktopServices::openUrl(url);
    } else if (choice == ts("Remove...")) {
        removeItem(item);
    }
}

void StorePage::removeItem(const Item& item)
{
    bool yes = false;
    // When set, removeAsker answers in place of the message box.
    if (removeAsker) {
        yes = removeAsker(window(), item.name);
    } else {
        QMessageBox box(window());
        box.setWindowTitle(ts("Remove Extension"));
        box.setText(ts("Remove %1?").arg(item.name));
        box.setInformativeText(ts("Its folder and everything in it are deleted."));
        QPushButton* remove = box.addButton(ts("Remove"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(ts("Cancel"), QMessageBox::RejectRole);
        // Cancel answers both Enter and Escape, so the deletion needs a deliberate click on
        // Remove.
        box.setDefaultButton(cancel);
        box.setEscapeButton(cancel);
        box.exec();
        yes = box.clickedButton() == remove;
    }
    if (!yes)
        return;
    // Read before the removal, while the active theme's id still refers to this package.
    const bool wasActive = item.id == activeThemeId();
    // The scripts are unloaded before the folder is deleted, so the extension is not left running
    // on files that are gone.
    Scripts::Host::instance().unloadExtension(item.id);
    const PackageInstall::Result result = Packages::removePackage(item.id);
    dropThemeListPreviews();
    if (wasActive && applyTheme)
        applyTheme(kDefaultTheme);
    if (result.ok)
        setNote(ts("%1 is removed.").arg(item.name), false);
    else
        setNote(ts("Not removed: %1").arg(result.message), true);
    refreshInstalled();
    rebuildGrid();
}

} // namespace extpage

namespace extstore {

void placeInStartScreen()
{
    startstore::Hooks& h = startstore::hooks();
    h.makeStore = [](MorvellanDashboard& dashboard) {
        auto store = std::make_shared<Store>(&dashboard);
        // The store is shared and can outlive the dashboard, so its callbacks hold a guarded
        // pointer and do nothing once the dashboard is gone. They do not capture the store itself,
        // which would make it keep itself alive.
        QPointer<MorvellanDashboard> guard(&dashboard);
        store->confirm = [guard](const Packages::Package& package, const QString& note) {
            // A package without scripts is installed without a question. For the others only the
            // button returned by confirmInstall counts as consent; closing the box in any other
            // way refuses.
            if (!PackageInstall::carriesScripts(package))
                return true;
            QMessageBox box(guard ? guard.data() : nullptr);
            QPushButton* yes = PackageInstaller::confirmInstall(box, package, false, note);
            box.exec();
            return box.clickedButton() == yes;
        };
        store->changed = [guard] {
            if (guard)
                guard->onStoreChanged();
        };
        store->progress = [guard](const QString& id, double fraction) {
            if (guard)
                guard->onStoreProgress(id, fraction);
        };
        store->finished = [guard](const QString& id, const Outcome& outcome) {
            if (guard)
                guard->onStoreFinished(id, outcome);
        };
        return store;
    };
    h.fetchList = [](Store* store, bool force) {
        if (store)
            store->fetchList(force);
    };
    h.downloadEntry = [](Store* store, int index) {
        // The index comes from outside and may be older than the current list, so one out of range
        // is ignored, as is a missing store.
        if (store && index >= 0 && index < store->entries.size())
            downloadEntry(*store, store->entries[index]);
    };
    // The page is created without a parent, so whoever calls the hook has to take ownership of it.
    h.makePage = [] { return new extpage::StorePage; };
    themeswitch::storeThemesHook() = [](Store* store) {
        QList<std::pair<int, QString>> out;
        if (!store)
            return out;
        const Packages::PackageList packages = scanPackages();
        // Offers every theme except those installed and current, so themes with an update or not
        // installable in this build are included. The number in each pair is the position in the
        // store's list, the same kind of index the downloadEntry hook takes.
        for (int i = 0; i < store->entries.size(); ++i)
            if (kindLabel(store->entries[i]) == QLatin1String("themes") && store->entries[i].installState(packages) != 1)
                out.append({ i, store->entries[i].name });
        return out;
    };
    MorvellanAboutDialog::licencesHook() = [](QWidget* parent) {
        thirdparty::Dialog dialog(parent, QString());
        dialog.exec();
    };
}

} // namespace extstore
