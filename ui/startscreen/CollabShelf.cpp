// The collaboration shelf of the Recent page, the avatar painter and the
// notice card shown when a version arrived while the program was closed.
#include "ui/startscreen/StartPages.h"

#include "ui/startscreen/ProjectVersions.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/KitUtilities.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace collabui {

namespace {

using startscreen::role;
using startscreen::ts;

// Scales the picture to cover `r` and cuts what overflows, centred sideways but anchored at the
// top. A picture of 800x600 in a 268x150 box gives scale max(0.335, 0.25) = 0.335, so the source
// part is 800 wide and about 448 high, and the lowest 152 rows are lost. A null image leaves just
// the lane colour and the border.
void drawPicture(QPainter& p, const QRectF& r, const QImage& image)
{
    QPainterPath clip;
    clip.addRoundedRect(r, 6, 6);
    p.save();
    p.setClipPath(clip);
    p.fillRect(r, role(PaletteRole::trackLane));
    if (!image.isNull()) {
        const double scale = std::max(r.width() / image.width(), r.height() / image.height());
        const QSizeF size(r.width() / scale, r.height() / scale);
        p.drawImage(r, image, QRectF(QPointF((image.width() - size.width()) / 2, 0), size));
    }
    // Drops the clip before the border is stroked, otherwise the rounded clip would cut into the
    // line. The border's pen and the empty brush stay set on the painter, so callers choose their
    // own before drawing on.
    p.restore();
    p.setPen(QPen(role(PaletteRole::border), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
}

} // namespace

// Joins a local share record with the inbox entry of the same id. Without such an entry the tile
// keeps its default notice and is not new.
Tile buildTile(const collab::ShareRecord& record, const QList<collab::Share>& inbox)
{
    Tile t;
    t.shareId = record.id;
    t.localProject = record.path;
    t.role = record.role;
    t.name = record.name.isEmpty() ? QFileInfo(record.path).completeBaseName() : record.name;
    t.url = record.url;
    for (const collab::Share& s : inbox)
        if (s.id == record.id) {
            t.notice = s;
            // A version counts as new when someone else made it, it is unseen, it lies above the
            // last one taken and no notice was given for it. With lastTaken 3 and unseen foreign
            // versions 3, 4 and 5, of which 4 was noticed, just 5 qualifies and becomes
            // newestVersion.
            for (const collab::Version& v : s.versions)
                if (!v.mine && !v.seen && v.v > record.lastTaken && !record.noticed.contains(v.v)) {
                    t.isNew = true;
                    t.newestVersion = std::max(t.newestVersion, v.v);
                }
        }
    return t;
}

// Draws a coloured disc with the first letter of the name. A blank name draws nothing, so callers
// that want a disc regardless must pass a substitute such as "?". The painter's state is saved and
// restored, so the caller's font and pen survive.
void paintAvatar(QPainter& p, const QRectF& r, const QString& rawName)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return;
    static const QColor colours[6] = {QColor(0xE0, 0x7A, 0xB8), QColor(0x7C, 0xCB, 0x8C), QColor(0xF0, 0xA8, 0x5A),
                                      QColor(0xA5, 0x8B, 0xF0), QColor(0x5C, 0xC8, 0xE0), QColor(0xE0, 0xC2, 0x5C)};
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    // Hashing the lower-case name with a fixed seed gives "Anna" and "anna" the same colour,
    // untouched by the random seed that QHash uses per process.
    p.setBrush(colours[qHash(name.toLower(), 0) % 6]);
    p.drawEllipse(r);
    QFont f = p.font();
    // The letter takes about half the disc: a height of 34 gives 17 pixels and 24 gives 12.
    // Anything that comes out below 8 is set to 7, which also keeps the size above zero as
    // setPixelSize requires.
    const int px = static_cast<int>(r.height() * 0.52);
    f.setPixelSize(px < 8 ? 7 : px);
    f.setWeight(QFont::Bold);
    p.setFont(f);
    p.setPen(QColor(17, 22, 26));
    p.drawText(r, Qt::AlignCenter, name.left(1).toUpper());
    p.restore();
}

// The buttons are created once and stay hidden until setTiles() finds a tile for the large card.
// The height-for-width flag is what makes a layout ask heightForWidth(), as the number of pixels a
// row needs depends on the width.
Shelf::Shelf(QWidget* parent)
    : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    heroOpen = new QPushButton(ts("Open and compare"), this);
    heroLater = new QPushButton(ts("Later"), this);
    heroOpen->hide();
    heroLater->hide();
    connect(heroOpen, &QPushButton::clicked, this, [this] {
        if (hero >= 0 && hero < tiles.size() && onActivated)
            onActivated(tiles[hero]);
    });
    // Remembers this share and version as put off. The card itself does not change here: `hero` is
    // chosen again when setTiles() runs, so the onChanged handler has to lead there for the card
    // to go away.
    connect(heroLater, &QPushButton::clicked, this, [this] {
        if (hero < 0)
            return;
        QSettings settings;
        QStringList later = settings.value(QStringLiteral("collab/heroLater")).toStringList();
        later.append(heroKey());
        settings.setValue(QStringLiteral("collab/heroLater"), later);
        if (onChanged)
            onChanged();
    });
}

// The key joins share id and version, for example "abc:5", so putting off version 5 does not
// silence version 6. setTiles() builds the same text by hand when it searches the stored list, so
// both formats must change together.
QString Shelf::heroKey() const
{
    if (hero < 0 || hero >= tiles.size())
        return {};
    return QStringLiteral("%1:%2").arg(tiles[hero].shareId).arg(tiles[hero].newestVersion);
}

// Replaces the tiles and picks the first new one that was not put off as the large card; `hero` is
// its index in `tiles`, or -1. Labels, button visibility, height and button places all follow from
// that choice, so they are refreshed after it.
void Shelf::setTiles(const QList<Tile>& list)
{
    tiles = list;
    hero = -1;
    const QStringList later = QSettings().value(QStringLiteral("collab/heroLater")).toStringList();
    for (int i = 0; i < tiles.size(); ++i)
        if (tiles[i].isNew && tiles[i].newestVersion > 0
            && !later.contains(QStringLiteral("%1:%2").arg(tiles[i].shareId).arg(tiles[i].newestVersion))) {
            hero = i;
            break;
        }
    ownLabel = ts("Yours");
    if (hero >= 0) {
        // The label gets the time of the first entry in the project's version list; with no kept
        // versions it stays at the plain "Yours".
        const auto kept = versions::list(tiles[hero].localProject);
        if (!kept.isEmpty())
            ownLabel = ts("Yours, %1").arg(uikit::relativeTimeText(kept.first().time).toLower());
        if (heroKey() != shownHeroKey)
            shownHeroKey = heroKey();
    }
    heroOpen->setVisible(hero >= 0);
    heroLater->setVisible(hero >= 0);
    updateGeometry();
    // The height depends on the tile count and on the card, so it is set anew for the present
    // width. Before a first layout the width may be zero and there is nothing to compute.
    if (width() > 0)
        resize(width(), heightForWidth(width()));
    // Needed even after the resize above, because an unchanged size brings no resize event and the
    // buttons would stay where the former card had them.
    placeHeroButtons();
    update();
}

// Height of the large card plus the space below it: 56 when other tiles follow, 26 when it stands
// alone. At width 1200, d is 264 and the card max(248, 116 + 158) = 274, so with more tiles the
// result is 330. placeHeroButtons() and paintEvent() subtract the same 56 or 26 to get back to the
// card, so the numbers must stay equal in all three.
int Shelf::heroBlock(int w) const
{
    if (hero < 0)
        return 0;
    const int rest = static_cast<int>(tiles.size()) - 1;
    const int d = std::clamp(static_cast<int>(0.22 * w), 168, 320);
    const int heroHeight = std::max(248, 116 + static_cast<int>(0.6 * d));
    return heroHeight + (rest > 0 ? 56 : 26);
}

// Four columns with three gaps of 18 take the 54 off the width. At 1200 a tile is 286 wide and a
// row 64 + 151 = 215 high; five tiles without a card round up to two rows, giving 450. The minimum
// of 120 leaves room for the text of an empty shelf.
int Shelf::heightForWidth(int w) const
{
    const int rest = static_cast<int>(tiles.size()) - (hero >= 0 ? 1 : 0);
    const int t = (w - 54) / 4;
    const int tileHeight = 64 + static_cast<int>(0.53 * t);
    return std::max(120, tileHeight * ((rest + 3) / 4) + 20 + heroBlock(w));
}

// `index` is the position among the tiles drawn in the grid, with the large card left out, not the
// index in `tiles`. At width 1200, index 5 lands in column 1 of row 1: x 304, one row height of
// 215 below the card block. The 14 is the gap between rows; width and row height must match
// heightForWidth().
QRect Shelf::tileRect(int index) const
{
    const int t = (width() - 54) / 4;
    const int tileHeight = 64 + static_cast<int>(0.53 * t);
    return QRect((index % 4) * (t + 18), heroBlock(width()) + (index / 4) * tileHeight, t, tileHeight - 14);
}

// Returns an index into `tiles`, or -1 between tiles. `shown` counts grid places while `i` counts
// tiles, and the two drift apart after the hero, exactly as in paintEvent(). The whole strip above
// the grid counts as the hero, including the space beneath its card.
int Shelf::tileAt(const QPoint& pos) const
{
    int shown = 0;
    for (int i = 0; i < tiles.size(); ++i) {
        if (i == hero)
            continue;
        if (tileRect(shown).contains(pos))
            return i;
        ++shown;
    }
    if (hero >= 0 && pos.y() < heroBlock(width()))
        return hero;
    return -1;
}

void Shelf::mouseDoubleClickEvent(QMouseEvent* e)
{
    const int i = tileAt(e->position().toPoint());
    if (i >= 0 && onActivated)
        onActivated(tiles[i]);
}

void Shelf::contextMenuEvent(QContextMenuEvent* e)
{
    const int i = tileAt(e->pos());
    if (i >= 0 && onTileMenu)
        onTileMenu(tiles[i], e->globalPos());
}

void Shelf::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    placeHeroButtons();
}

void Shelf::placeHeroButtons()
{
    if (hero < 0)
        return;
    // Bottom edge of the card without the space under it. The buttons are sized first, since their
    // places are worked out from their heights and the width of the left one.
    const int block = heroBlock(width()) - (tiles.size() > 1 ? 56 : 26);
    heroOpen->adjustSize();
    heroLater->adjustSize();
    heroOpen->move(24, block - heroOpen->height() - 20);
    heroLater->move(heroOpen->geometry().right() + 10, block - heroLater->height() - 20);
}

// Paints from the state that setTiles() left and changes none of it. An empty shelf shows just the
// text; otherwise the large card comes first and the grid skips that tile.
void Shelf::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (tiles.isEmpty()) {
        p.setFont(makeUiFont(13, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(rect().adjusted(0, 10, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, emptyText);
        return;
    }
    if (hero >= 0) {
        const Tile& h = tiles[hero];
        const QRectF block(0.5, 0.5, width() - 1.0, heroBlock(width()) - (tiles.size() > 1 ? 56 : 26) - 1.0);
        p.setPen(QPen(role(PaletteRole::accentDim), 1.0));
        p.setBrush(role(PaletteRole::surfaceRaised));
        p.drawRoundedRect(block, 10, 10);
        // Same width formula as in heroBlock(), which reserves the height for these pictures. They
        // are laid out from the right edge inwards, and the texts get whatever remains to the left
        // of `mine`.
        const double d = std::clamp(0.22 * width(), 168.0, 320.0);
        const QRectF theirs(block.right() - 24 - d, 20, d, d * 0.56);
        const QRectF mine(theirs.left() - 16 - d, 20, d, d * 0.56);
        drawPicture(p, mine, QImage());
        drawPicture(p, theirs, QImage());
        p.setFont(makeUiFont(11, 400, false));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRectF(mine.left(), mine.bottom() + 6, d, 16), Qt::AlignLeft, ownLabel);
        // Finds the version the card announces. The pointer refers into the tile's own list, which
        // stays untouched while painting; it remains null when no entry carries that number.
        const collab::Version* v = nullptr;
        for (const collab::Version& x : h.notice.versions)
            if (x.v == h.newestVersion)
                v = &x;
        // The name on the version goes before the sender of the share. If both are blank, the
        // avatar shows "?" and the text says "your collaborator".
        const QString who = v && !v->name.trimmed().isEmpty() ? v->name.trimmed() : h.notice.senderName().trimmed();
        p.drawText(QRectF(theirs.left(), theirs.bottom() + 6, d, 16), Qt::AlignLeft,
                   v && !v->name.isEmpty() ? ts("%1's").arg(v->name) : ts("Their copy"));
        paintAvatar(p, QRectF(24, 24, 34, 34), who.isEmpty() ? QStringLiteral("?") : who);
        p.setFont(makeUiFont(17, 600, false));
        p.setPen(role(PaletteRole::textBright));
        const QRectF text(70, 20, mine.left() - 90, 26);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(h.name, Qt::ElideRight, static_cast<int>(text.width())));
        p.setFont(makeUiFont(12, 400, false));
        p.setPen(role(PaletteRole::accent));
        p.drawText(QRectF(70, 48, mine.left() - 90, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   ts("Version %1 from %2").arg(h.newestVersion).arg(who.isEmpty() ? ts("your collaborator") : who));
    }
    int shown = 0;
    for (int i = 0; i < tiles.size(); ++i) {
        if (i == hero)
            continue;
        // The place advances for drawn tiles alone, in step with tileAt(); if the two loops
        // skipped differently, clicks would reach another tile than the one seen.
        const QRect r = tileRect(shown++);
        // Keeps 44 pixels under the picture for the avatar and the name.
        const QRectF pic(r.left() + 0.5, r.top() + 0.5, r.width() - 1, r.height() - 44);
        drawPicture(p, pic, QImage());
        if (tiles[i].isNew) {
            p.setPen(Qt::NoPen);
            p.setBrush(role(PaletteRole::accent));
            p.drawEllipse(QPointF(pic.right() - 10, pic.top() + 10), 4, 4);
        }
        paintAvatar(p, QRectF(r.left(), pic.bottom() + 10, 24, 24),
                    tiles[i].notice.senderName().isEmpty() ? tiles[i].name : tiles[i].notice.senderName());
        p.setFont(makeUiFont(13, 500, false));
        p.setPen(role(PaletteRole::textStandard));
        const QRect title(r.left() + 32, static_cast<int>(pic.bottom()) + 8, r.width() - 32, 28);
        p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(p.font()).elidedText(tiles[i].name, Qt::ElideRight, title.width()));
    }
}

// An overlay that covers its parent and deletes itself when closed. "See all in Sent" exists just
// for a sender, so later code checks that button for null.
NoticeCard::NoticeCard(QWidget* parent, const QString& t, const QString& h, const QString& b, const QImage& m,
                       const QString& ml, const QImage& th, const QString& tl, bool sender)
    : QWidget(parent)
    , title(t)
    , headline(h)
    , body(b)
    , mineLabel(ml)
    , theirsLabel(tl)
    , mine(m)
    , theirs(th)
{
    setAttribute(Qt::WA_DeleteOnClose);
    openButton = new QPushButton(ts("Open and compare"), this);
    laterButton = new QPushButton(ts("Later"), this);
    if (sender)
        seeAllButton = new QPushButton(ts("See all in Sent"), this);
    // Takes the address of the callback member and reads it at the click, so callers can set
    // onOpen, onLater and onSeeAll after construction. The callback runs before close(), while the
    // card still exists, and must not delete the card itself.
    auto wire = [this](QPushButton* button, std::function<void()>* fn) {
        if (!button)
            return;
        connect(button, &QPushButton::clicked, this, [this, fn] {
            if (*fn)
                (*fn)();
            close();
        });
    };
    wire(openButton, &onOpen);
    wire(laterButton, &onLater);
    wire(seeAllButton, &onSeeAll);
    setStyleSheet(expandThemeTemplate(QStringLiteral(
        "QPushButton { background: transparent; color: ${textStandard}; border: 1px solid ${border}; border-radius: 6px; "
        "padding: 7px 16px; font-size: 12px; } QPushButton:hover { color: ${textBright}; border-color: ${borderActive}; }")));
    // This sheet wins over the card's for colours, border and weight, while radius and padding
    // still come from the rule above.
    openButton->setStyleSheet(expandThemeTemplate(QStringLiteral(
        "QPushButton { background: ${accent}; color: ${panelBg}; border: 1px solid ${accent}; font-weight: 600; }")));
    if (parent) {
        setGeometry(parent->rect());
        // The card is in no layout, so it watches the parent's events to keep covering it.
        parent->installEventFilter(this);
    }
    show();
    raise();
    openButton->setFocus();
}

// Lets the picture arrive after the card is already on screen; until then a null image shows as a
// plain lane.
void NoticeCard::setTheirPicture(const QImage& picture)
{
    theirs = picture;
    update();
}

bool NoticeCard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// Lays the buttons from the right edge leftwards, Open outermost, with 8 pixels between them. In a
// window of 1000x700 the card starts at (200, 160) and the first button ends near x 775. The
// card's 600x380 box is computed again in paintEvent(), and both must agree.
void NoticeCard::resizeEvent(QResizeEvent*)
{
    const QRect card(width() / 2 - 300, height() / 2 - 190, 600, 380);
    int x = card.right() - 24;
    for (QPushButton* b : {openButton, laterButton, seeAllButton}) {
        if (!b)
            continue;
        b->adjustSize();
        x -= b->width();
        b->move(x, card.bottom() - 24 - b->height());
        x -= 8;
    }
}

void NoticeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor shade = role(PaletteRole::workspaceBg);
    shade.setAlpha(200);
    // The shade is partly transparent, so the page beneath stays visible but dimmed.
    p.fillRect(rect(), shade);
    const QRectF card(width() / 2 - 300 + 0.5, height() / 2 - 190 + 0.5, 599, 379);
    p.setPen(QPen(role(PaletteRole::border), 1.0));
    p.setBrush(role(PaletteRole::panelBg));
    p.drawRoundedRect(card, 12, 12);
    p.setFont(makeUiFont(11, 600, false));
    p.setPen(role(PaletteRole::accent));
    p.drawText(QRectF(card.left() + 24, card.top() + 20, 552, 16), Qt::AlignLeft, title.toUpper());
    p.setFont(makeUiFont(19, 600, false));
    p.setPen(role(PaletteRole::textBright));
    p.drawText(QRectF(card.left() + 24, card.top() + 40, 552, 28), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(p.font()).elidedText(headline, Qt::ElideRight, 552));
    p.setFont(makeUiFont(12, 400, false));
    p.setPen(role(PaletteRole::textMuted));
    p.drawText(QRectF(card.left() + 24, card.top() + 74, 552, 40), Qt::AlignLeft | Qt::TextWordWrap, body);
    const QRectF a(card.left() + 24, card.top() + 126, 268, 150);
    // The second picture starts at 308 = 24 margin + 268 width + 16 gap, which leaves 24 at the
    // right of the 600 wide card.
    const QRectF b(card.left() + 308, card.top() + 126, 268, 150);
    drawPicture(p, a, mine);
    drawPicture(p, b, theirs);
    p.setPen(role(PaletteRole::textStandard));
    p.drawText(QRectF(a.left(), a.bottom() + 6, a.width(), 18), Qt::AlignLeft, mineLabel);
    p.drawText(QRectF(b.left(), b.bottom() + 6, b.width(), 18), Qt::AlignLeft, theirsLabel);
}

} // namespace collabui
