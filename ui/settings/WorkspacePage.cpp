/*
 * Puts window layouts into words and pictures and builds the settings page where one is chosen. A
 * layout state is compared with a default one to get a short list of changes, which becomes a
 * card's tooltip, while the card paints a cached miniature of the same state. A click or key on a
 * card runs its activate callback; the grid marks that card and passes the layout to the page,
 * which records the choice and emits signals for others to carry it out. Loading a file or
 * resetting clears both the mark and the recorded choice.
 */
#include "ui/settings/WorkspacePage.h"

#include "app/core/SettingsStore.h"
#include "ui/browser/BuiltInLayouts.h"
#include "ui/settings/SettingsDialog.h"
#include "ui/settings/SettingsKit.h"
#include "ui/settings/SettingsPrompts.h"
#include "ui/settings/ThemeFiles.h"
#include "ui/theme/LayoutPictures.h"
#include "ui/theme/PackageActions.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace LayoutIO {

QStringList defaultPaneOrder()
{
    return {QStringLiteral("assets"), QStringLiteral("trackHeaders"), QStringLiteral("timeline"), QStringLiteral("browser")};
}

namespace {
// A state without an order of its own is read as having the default one, so the functions below
// can look panes up by name in either case.
QStringList orderOf(const State& s)
{
    return s.mainSplitterOrder.isEmpty() ? defaultPaneOrder() : s.mainSplitterOrder;
}
} // namespace

// Sizes and order run in parallel: sizes[i] belongs to the pane named at order[i]. A browser
// flagged visible still counts as hidden when it is missing from the order, has no size entry or
// has size 0.
bool browserShown(const State& s)
{
    const int i = int(orderOf(s).indexOf(QStringLiteral("browser")));
    return s.browserVisible && i >= 0 && i < s.mainSplitterSizes.size() && s.mainSplitterSizes[i] > 0;
}

// A pane missing from the order has index -1, so the answer means something only when both panes
// are in it. describeChanges asks browserShown first, which makes sure of the browser.
bool browserOnLeft(const State& s)
{
    const QStringList order = orderOf(s);
    return order.indexOf(QStringLiteral("browser")) < order.indexOf(QStringLiteral("timeline"));
}

// The browser's share of all sizes of 1 or more. With the default order and sizes 200, 100, 600
// and 300 it is 300 / 1200 = 0.25. A missing browser, or no positive size at all, gives 0 and
// avoids a division by zero.
double browserWidthFraction(const State& s)
{
    const int i = int(orderOf(s).indexOf(QStringLiteral("browser")));
    if (i < 0 || i >= s.mainSplitterSizes.size())
        return 0.0;
    double sum = 0;
    for (int v : s.mainSplitterSizes)
        if (v >= 1)
            sum += v;
    if (sum <= 0)
        return 0.0;
    const int v = s.mainSplitterSizes[i];
    return (v >= 1 ? v : 0) / sum;
}

} // namespace LayoutIO

namespace LayoutPicker {

// Returns pairs of panel and change, with the default-constructed state as the yardstick. The
// browser gets one entry at most, and a change of side hides a change of width. Wider means over
// 12 percent more than the default share: against 0.20 a share of 0.23 counts and 0.22 doesn't.
// summaryText compares these exact words, so both must be edited together.
QList<QPair<QString, QString>> describeChanges(const LayoutIO::State& s)
{
    const LayoutIO::State d;
    QList<QPair<QString, QString>> out;
    const QString browser = QStringLiteral("browser");
    if (LayoutIO::browserShown(s)) {
        if (LayoutIO::browserShown(d) && LayoutIO::browserOnLeft(s) != LayoutIO::browserOnLeft(d))
            out.append({browser, LayoutIO::browserOnLeft(s) ? QStringLiteral("moved left") : QStringLiteral("moved right")});
        else if (LayoutIO::browserWidthFraction(s) > 1.12 * LayoutIO::browserWidthFraction(d))
            out.append({browser, QStringLiteral("wider")});
    } else if (LayoutIO::browserShown(d)) {
        out.append({browser, QStringLiteral("gone")});
    }
    if (s.pianoRollDockOpen && !d.pianoRollDockOpen)
        out.append({QStringLiteral("piano roll"), QStringLiteral("open")});
    // A floating step sequencer isn't part of the window's arrangement, so it goes unmentioned.
    if (s.stepSequencerOpen && !s.stepSequencerFloating && !d.stepSequencerOpen)
        out.append({QStringLiteral("step sequencer"), QStringLiteral("open")});
    if (s.mixerOpen && !d.mixerOpen)
        out.append({QStringLiteral("mixer"),
                    s.mixerPlacement == QLatin1String("fullscreen") ? QStringLiteral("full screen") : QStringLiteral("open")});
    return out;
}

// Joins the changes into one line, such as "Browser on the left · Mixer open". A state that yields
// no changes is described as the program's own arrangement.
QString summaryText(const LayoutIO::State& state)
{
    static const QHash<QString, QString> names {{QStringLiteral("browser"), QStringLiteral("Browser")},
                                                {QStringLiteral("piano roll"), QStringLiteral("Piano roll")},
                                                {QStringLiteral("step sequencer"), QStringLiteral("Step sequencer")},
                                                {QStringLiteral("mixer"), QStringLiteral("Mixer")}};
    QStringList parts;
    for (const auto& [panel, word] : describeChanges(state)) {
        if (panel == QLatin1String("browser") && word == QLatin1String("gone"))
            parts << QStringLiteral("No browser");
        else if (panel == QLatin1String("browser") && word.startsWith(QLatin1String("moved ")))
            parts << QStringLiteral("Browser on the ") + word.mid(6);
        else
            parts << names.value(panel) + QLatin1Char(' ') + word;
    }
    return parts.isEmpty() ? QStringLiteral("Morvellan's own arrangement") : parts.join(QStringLiteral(" \u00b7 "));
}

// Folds a handful of theme colours and the track colours into one number that tells a card whether
// its miniature is out of date. Multiplying before each XOR makes the order count, so two swapped
// colours normally give another key. Overflow just wraps, as the type is unsigned. A role that
// isn't listed here doesn't affect the key.
quint64 paletteKey()
{
    const ThemePalette& p = currentPalette();
    quint64 key = p[PaletteRole::workspaceBg].rgba();
    for (PaletteRole r : {PaletteRole::accent, PaletteRole::panelBg, PaletteRole::trackLane, PaletteRole::titleBarBg,
                          PaletteRole::textStandard})
        key = quint64(p[r].rgba()) ^ (key * 1315423911ull);
    for (const QColor& c : p.trackColors)
        key = quint64(c.rgba()) ^ (key * 131ull);
    return key;
}

LayoutCard::LayoutCard(const LayoutIO::NamedLayout& named, int i, QWidget* parent)
    : QWidget(parent)
    , layout(named)
    , index(i)
{
}

LayoutCard::~LayoutCard() = default;

// The miniature is half as high as it is wide, and 52 is added for the top margin and the two text
// lines. A width of 220 gives (220 - 16) / 2 + 52 = 154. At 40 or less the result stays at 92,
// that is 40 + 52, to match the smallest miniature paintEvent draws.
int LayoutCard::heightForWidth(int w) const
{
    const int m = (w - 16) / 2;
    return m <= 40 ? 92 : m + 52;
}

QSize LayoutCard::sizeHint() const
{
    return {220, heightForWidth(220)};
}

QSize LayoutCard::minimumSizeHint() const
{
    return {140, heightForWidth(140)};
}

// Acts on release and only inside the card, so a press can be called off by sliding away. The
// callback is tested first because calling an empty std::function throws.
void LayoutCard::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && activate)
        activate();
}

void LayoutCard::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (activate) {
            activate();
            return;
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (moveFocus) {
            const int key = event->key();
            // Up and Down step by 3 because the grid has three columns; a change of the column
            // count has to be made here too.
            moveFocus(key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : key == Qt::Key_Up ? -3 : 3);
            return;
        }
        break;
    default:
        break;
    }
    // Keys not used here go to the base class, which ignores them, so they travel on to the parent
    // widget; Escape can still reach the dialog.
    QWidget::keyPressEvent(event);
}

void LayoutCard::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
}

void LayoutCard::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void LayoutCard::enterEvent(QEnterEvent* event)
{
    hovered = true;
    update();
    QWidget::enterEvent(event);
}

void LayoutCard::leaveEvent(QEvent* event)
{
    hovered = false;
    update();
    QWidget::leaveEvent(event);
}

// Dropping the miniature makes the next paint rebuild it, even where the new palette or style
// leaves paletteKey unchanged.
void LayoutCard::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        m_cache = QPixmap();
    QWidget::changeEvent(event);
}

void LayoutCard::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF f = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Hover and keyboard focus look alike. A selected card doesn't take the lit ground, as its
    // accent tint and frame already set it apart.
    const bool lit = (hovered || hasFocus()) && !selected;
    QColor ground;
    if (lit) {
        ground = pal[PaletteRole::hoverBg];
    } else {
        const QColor a = pal[PaletteRole::panelBg];
        const QColor b = pal[PaletteRole::workspaceBg];
        // Mixes the ground 35 percent of the way from the panel colour to the workspace colour.
        ground = QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * 0.35f, a.greenF() + (b.greenF() - a.greenF()) * 0.35f,
                                  a.blueF() + (b.blueF() - a.blueF()) * 0.35f, 1.0f);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ground);
    p.drawRoundedRect(f, 8, 8);
    if (selected) {
        QColor a = pal[PaletteRole::accent];
        a.setAlpha(28);
        p.setBrush(a);
        p.drawRoundedRect(f, 8, 8);
    }
    p.setBrush(Qt::NoBrush);
    if (selected) {
        p.setPen(QPen(pal[PaletteRole::accent], 1.5));
        p.drawRoundedRect(f.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    } else {
        p.setPen(QPen(hovered || hasFocus() ? pal[PaletteRole::border] : pal[PaletteRole::borderSubtle], 1));
        p.drawRoundedRect(f, 8, 8);
    }
    // The same measures as in heightForWidth, including the least height of 40. A card 220 wide
    // has a miniature of 204 by 102.
    const QRect area(8, 8, width() - 16, std::max((width() - 16) / 2, 40));
    const double dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(area.width() * dpr)), int(std::ceil(area.height() * dpr)));
    const quint64 key = paletteKey();
    // The miniature is redrawn only when its size in device pixels or the colour key differs, so
    // hover and focus repaints just copy it. QPixmap::size() counts device pixels, which is why it
    // can be compared with pixels directly.
    if (m_cache.isNull() || m_cache.size() != pixels || m_cacheKey != key) {
        m_cache = QPixmap(pixels);
        // The ratio must be set before the painter opens on the pixmap; the painter then works in
        // logical units, which is what box is measured in.
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter mp(&m_cache);
        mp.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, area.width(), area.height());
        paintLayoutPicture(mp, box, layoutPictureGeometry(layout.state, box), std::max(area.height() / 195.0, 0.2), 5);
        m_cacheKey = key;
    }
    p.drawPixmap(area.topLeft(), m_cache);
    p.setPen(QPen(pal[PaletteRole::borderSubtle], 1));
    p.drawRoundedRect(QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    if (selected) {
        // QRect::right() is one less than the true edge, hence the + 1. The badge's centre lies 13
        // from the top and right edges and its radius is 9, which leaves a gap of 4.
        const QPointF c(area.right() + 1 - 13, area.top() + 13);
        p.setPen(Qt::NoPen);
        p.setBrush(pal[PaletteRole::accent]);
        p.drawEllipse(c, 9, 9);
        QPen tick(pal[PaletteRole::textOnAccent], 1.9, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF pts[] = {c + QPointF(-3.6, 0.2), c + QPointF(-1.1, 2.9), c + QPointF(3.8, -2.9)};
        p.drawPolyline(pts, 3);
    }
    QFont nameFont = font();
    nameFont.setWeight(QFont::Medium);
    const QFontMetrics nm(nameFont);
    const int areaBottom = area.y() + area.height();
    p.setFont(nameFont);
    p.setPen(selected ? pal[PaletteRole::textBright] : pal[PaletteRole::textStandard]);
    p.drawText(QRect(9, areaBottom + 7, width() - 18, nm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               nm.elidedText(layout.name, Qt::ElideRight, width() - 18));
    QFont small = font();
    // pixelSize() is -1 for a font set in points, so the reduction is made in whichever unit the
    // font uses. 13 pixels become 12 and 10 points become 9.25, with floors of 9 and 7.
    if (small.pixelSize() > 0)
        small.setPixelSize(std::max(small.pixelSize() - 1, 9));
    else
        small.setPointSizeF(std::max(small.pointSizeF() - 0.75, 7.0));
    const QFontMetrics sm(small);
    p.setFont(small);
    p.setPen(pal[PaletteRole::textMuted]);
    p.drawText(QRect(9, areaBottom + 7 + nm.height() + 1, width() - 18, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               sm.elidedText(layout.description, Qt::ElideRight, width() - 18));
}

LayoutCardGrid::LayoutCardGrid(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("Row"));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(10);
    const QList<LayoutIO::NamedLayout>& layouts = builtInLayoutPresets();
    for (int i = 0; i < layouts.size(); ++i) {
        auto* card = new LayoutCard(layouts[i], i, this);
        card->setObjectName(QStringLiteral("Row"));
        card->setCursor(Qt::PointingHandCursor);
        card->setAttribute(Qt::WA_Hover);
        card->setFocusPolicy(Qt::StrongFocus);
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        card->setSizePolicy(policy);
        card->setToolTip(summaryText(layouts[i].state));
        // The card is marked before the choice is reported, so a handler that reads selectedName
        // finds the new name. Capturing the card is sound because it is a child of the grid that
        // owns this callback's target.
        card->activate = [this, card] {
            setCurrent(card->layout.name);
            if (onChosen)
                onChosen(card->layout);
        };
        // Moves along the flat list, so Right on the last card of a row goes to the first of the
        // next. A target outside the list leaves the focus alone: with 7 cards, Down from index 5
        // would be 8 and does nothing. The list is read at the key press, when it is complete.
        card->moveFocus = [this, i](int d) {
            const int target = i + d;
            if (target >= 0 && target < cards.size())
                cards[target]->setFocus(Qt::TabFocusReason);
        };
        grid->addWidget(card, i / 3, i % 3);
        cards.append(card);
    }
    for (int c = 0; c < 3; ++c)
        grid->setColumnStretch(c, 1);
    // Made without a parent because it is meant to sit outside the grid; whoever puts it in a
    // layout gives it one.
    matchConventionsCheck = new QCheckBox(
        QCoreApplication::translate("LayoutPicker", "Also match this DAW's editing conventions (tools, snap, right-click)"));
    matchConventionsCheck->setChecked(true);
    matchConventionsCheck->setCursor(Qt::PointingHandCursor);
    matchConventionsCheck->hide();
}

// Deletes the check box only if it never got a parent. Once it has one, that parent deletes it,
// and doing so here as well would free it twice.
LayoutCardGrid::~LayoutCardGrid()
{
    if (matchConventionsCheck && !matchConventionsCheck->parent())
        delete matchConventionsCheck;
}

// Marks the card by name and repaints only the cards whose state changes. An empty or unknown name
// leaves no card marked. onChosen isn't called, so the page can use this to show a stored choice
// without applying it again.
void LayoutCardGrid::setCurrent(const QString& name)
{
    selectedName = name;
    for (LayoutCard* card : cards) {
        const bool on = !name.isEmpty() && name == card->layout.name;
        if (on != card->selected) {
            card->selected = on;
            card->update();
        }
    }
}

} // namespace LayoutPicker

namespace {

bool storedRightClickDeletes()
{
    return app::openSettings()->value(QStringLiteral("conventions/rightClickDeletes"), false).toBool();
}

} // namespace

QWidget* SettingsDialog::buildWorkspacePage()
{
    auto* page = new QWidget;
    QVBoxLayout* layout =
        makePageHeader(page, tr("Workspace"), tr("How the main window is arranged and how editing behaves."));
    rightClickCheck = makeCheck(tr("Right-click deletes a clip (instead of opening its menu)"), storedRightClickDeletes());
    connect(rightClickCheck, &QCheckBox::toggled, this, [this](bool on) {
        // A box that merely follows the stored value has nothing to write, so the signal goes out
        // only for a real change.
        if (storedRightClickDeletes() == on)
            return;
        app::openSettings()->setValue(QStringLiteral("conventions/rightClickDeletes"), on);
        emit conventionsChanged();
    });
    layoutGrid = new LayoutPicker::LayoutCardGrid;
    layoutGrid->setCurrent(app::openSettings()->value(QStringLiteral("layout/builtIn")).toString());
    layoutGrid->onChosen = [this](const LayoutIO::NamedLayout& chosen) {
        // A built-in layout and a layout id exclude each other as the active choice, so setting
        // one clears the other.
        packageactions::setActiveBuiltInLayout(chosen.name);
        packageactions::setActiveLayoutId(QString());
        emit layoutBuiltInRequested(chosen.name);
        if (layoutGrid->matchConventionsCheck->isChecked()) {
            emit conventionsBuiltInRequested(chosen.name);
            // The box is read again after the signal, so it shows what a directly connected
            // handler has stored by then. Blocking its signals keeps this update from passing as a
            // change made by the user.
            const QSignalBlocker quiet(rightClickCheck);
            rightClickCheck->setChecked(storedRightClickDeletes());
        }
    };
    auto* exportButton = new QPushButton(tr("Export..."));
    auto* loadButton = new QPushButton(tr("Load..."));
    auto* resetButton = new QPushButton(tr("Reset"));
    exportButton->setToolTip(tr("Save the current arrangement as a layout file: panel sizes, which drawers are open and "
                                "which page is showing."));
    loadButton->setToolTip(tr("Use a layout file. Packages can ship layouts too."));
    resetButton->setToolTip(tr("Back to Morvellan's own arrangement."));
    for (QPushButton* b : {exportButton, loadButton, resetButton}) {
        b->setObjectName(QStringLiteral("Link"));
        b->setCursor(Qt::PointingHandCursor);
    }
    connect(exportButton, &QPushButton::clicked, this, [this] {
        const QString path = settingsprompts::current().saveFile(this, tr("Export Layout"),
                                                                 themesFolder() + QStringLiteral("/layout.json"),
                                                                 tr("Morvellan Layout (*.json)"));
        // An empty path means that the dialog was cancelled.
        if (!path.isEmpty())
            emit layoutExportRequested(path);
    });
    connect(loadButton, &QPushButton::clicked, this, [this] {
        const QString path = settingsprompts::current().openFile(this, tr("Load Layout"), themesFolder(),
                                                                 tr("Morvellan Layout (*.json);;All Files (*)"));
        if (path.isEmpty())
            return;
        // Reached only once a file was picked, so cancelling keeps the present choice. The
        // arrangement then comes from a file, so neither an id nor a built-in name may stay
        // recorded and no card may stay marked.
        packageactions::setActiveLayoutId(QString());
        packageactions::setActiveBuiltInLayout(QString());
        layoutGrid->setCurrent(QString());
        emit layoutApplyRequested(path);
    });
    connect(resetButton, &QPushButton::clicked, this, [this] {
        packageactions::setActiveLayoutId(QString());
        packageactions::setActiveBuiltInLayout(QString());
        layoutGrid->setCurrent(QString());
        emit layoutResetRequested();
    });
    auto* title = new QHBoxLayout;
    title->setContentsMargins(0, 2, 0, 0);
    title->setSpacing(10);
    auto* titleLabel = new QLabel(tr("Layout"));
    titleLabel->setObjectName(QStringLiteral("SectionTitle"));
    auto* titleHint = new QLabel(tr("Coming from another DAW? Start from its arrangement."));
    titleHint->setObjectName(QStringLiteral("Hint"));
    title->addWidget(titleLabel);
    title->addWidget(titleHint);
    title->addStretch(1);
    layout->addLayout(title);
    // Added ahead of the row with the check box: a QObject deletes its children in the order they
    // were added, so the grid's destructor still finds the check box alive when it asks for its
    // parent.
    layout->addWidget(layoutGrid);
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(4);
    buttons->addWidget(layoutGrid->matchConventionsCheck);
    layoutGrid->matchConventionsCheck->show();
    buttons->addStretch(1);
    buttons->addWidget(exportButton);
    buttons->addWidget(loadButton);
    buttons->addWidget(resetButton);
    layout->addLayout(buttons);
    layout->addWidget(makeHint(tr("Colors, icons and fonts stay Morvellan's own. Product names only describe the "
                                  "arrangement; they imply no affiliation.")));
    QVBoxLayout* editing = makeColumn(10);
    editing->setContentsMargins(0, 0, 0, 0);
    editing->addWidget(rightClickCheck);
    editing->addWidget(makeHint(tr("The right-drag erase sweep works either way.")));
    layout->addWidget(makeGroup(tr("Editing"), editing));
    // The stretch takes up the spare height, so the sections stay together at the top.
    layout->addStretch(1);
    return page;
}
