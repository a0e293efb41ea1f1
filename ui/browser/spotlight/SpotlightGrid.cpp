// The picture grid: layout of headers and cards, selection and keys, mouse and
// wheel, the per-frame step, and the painting of cards, ghost cards, format
// chips, captions, the selection ring and the scroll bar.
#include "ui/browser/spotlight/SpotlightViews.h"

#include "plugins/scan/PluginPreferences.h"
#include "ui/browser/spotlight/FinderWorkerPool.h"
#include "ui/browser/spotlight/SpotlightEntry.h"
#include "ui/kit/UiMotion.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace spotlight {

namespace {

// Draws groups of entries as rows of picture cards and scrolls, selects and animates them.
// layoutCards turns groups into cards in content coordinates; m_applied, the scroll offset in
// whole pixels, converts between these and the widget. Input handlers set targets such as
// m_target, m_hover and the current entry and wake the pulse, which runs step: it eases the values
// towards them, asks for repaints of what changed and returns whether more frames are needed.
// paintEvent draws from the same state and collects the cards whose pictures are still on their
// way, which step goes on repainting.
QColor role(PaletteRole r)
{
    return currentPalette()[r];
}

bool& fullRepaintFlag()
{
    // The environment is read at the first call only; setFullRepaint can overwrite the flag
    // afterwards. A variable set to nothing counts as set.
    static bool full = qEnvironmentVariableIsSet("MORVELLAN_SPOTLIGHT_FULL_REPAINT");
    return full;
}

bool fullRepaint()
{
    return fullRepaintFlag();
}

bool openFanAtStart()
{
    static const bool open = qEnvironmentVariableIsSet("MORVELLAN_SPOTLIGHT_OPEN_FAN");
    return open;
}

} // namespace

void GridView::setFullRepaint(bool full)
{
    fullRepaintFlag() = full;
}

GridView::GridView(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_pressTimer = new QTimer(this);
    m_pressTimer->setSingleShot(true);
    m_pressTimer->setInterval(450);
    connect(m_pressTimer, &QTimer::timeout, this, [this] {
        // The layout may have changed during the 450 ms hold, so the index is checked again.
        if (m_pressed >= 0 && m_pressed < m_cards.size())
            openFan(m_pressed, 0);
    });
    m_pulse = std::make_unique<Pulse>(this, [this](double dt) { return step(dt); });
}

GridView::~GridView()
{
    // The pulse's callback uses this grid, so it goes while the other members still exist.
    m_pulse.reset();
}

bool GridView::event(QEvent* e)
{
    const bool done = QWidget::event(e);
    // Set again after the base class has run, in case applying the style changed it.
    if (e->type() == QEvent::Polish || e->type() == QEvent::StyleChange)
        setAttribute(Qt::WA_OpaquePaintEvent);
    return done;
}

void GridView::kick()
{
    m_pulse->kick();
}

void GridView::layoutCards()
{
    m_cards.clear();
    m_headers.clear();
    m_captions.clear();
    const int W = width();
    int y = 6;
    // Without room between the margins there are no cards, and cardAt and cardOfEntry then find
    // nothing.
    if (W - 48 > 0) {
        columns = std::max(2, (W - 32) / 216);
        // A width of 1000 gives (1000 - 32) / 216 = 4 columns, cards (968 - 64) / 4 = 226 wide and
        // pictures 140 high.
        const int cw = (W - 32 - 16 * columns) / columns;
        const int ph = int(std::lround(cw * 0.62));
        for (const Group& g : groups) {
            if (g.entries.isEmpty())
                continue;
            m_headers.append({ QRectF(24, y, W - 48, 38), g.title, g.subtitle });
            y += 38;
            for (int i = 0; i < g.entries.size(); ++i) {
                // Moves down before each row but the first. The caption takes 28 of the 36 pixels
                // below the picture, leaving 8 between rows.
                if (i > 0 && i % columns == 0)
                    y += ph + 36;
                Card c;
                c.entry = g.entries[i];
                c.rect = QRectF(24 + (i % columns) * (cw + 16), y, cw, ph + 28);
                c.picture = QRectF(c.rect.left(), c.rect.top(), cw, ph);
                m_cards.append(c);
            }
            y += ph + 42;
        }
    }
    m_contentHeight = y + 10;
    // A wider or taller grid can shorten the scroll range, so position and target are pulled back
    // into it.
    m_maximum = std::max(0, m_contentHeight - height());
    m_scroll = std::clamp(m_scroll, 0.0, m_maximum);
    m_target = std::clamp(m_target, 0.0, m_maximum);
}

void GridView::setGroups(const QList<Group>& g)
{
    // What holds a card index (fan, hover, glow, pending hold) must be reset along with the cards,
    // or it would point at other cards.
    m_fanCard = -1;
    m_fanOpenness = m_fanTarget = 0;
    fanChoice = 0;
    m_pressTimer->stop();
    groups = g;
    m_scroll = m_target = 0;
    m_applied = 0;
    scrollTop = 0;
    // Holds an entry number, not a card index, so it stays valid when a resize lays out the cards
    // again. Cleared without calling calls.selectionChanged.
    currentCard = -1;
    m_hover = m_lastHover = -1;
    m_glow.clear();
    // An invalid ring makes step place it straight on the next selected card, with no glide from
    // the old one.
    m_ring = QRectF();
    m_ringAlpha = 0;
    layoutCards();
    update();
    if (!openFanAtStart())
        return;
    for (int i = 0; i < m_cards.size(); ++i) {
        const Entry* e = calls.entryAt ? calls.entryAt(m_cards[i].entry) : nullptr;
        if (!e || !e->offerFormats)
            continue;
        currentCard = m_cards[i].entry;
        m_scroll = m_target = std::clamp(m_cards[i].rect.top() - 42, 0.0, m_maximum);
        // The grid as context object cancels the timer if it is destroyed first; the index is
        // tested because other groups may have come in meanwhile.
        QTimer::singleShot(900, this, [this, i] {
            if (i < m_cards.size()) {
                openFan(i, 1);
                m_fanOpenness = 1;
                update();
            }
        });
        break;
    }
}

QList<int> GridView::cardOrder() const
{
    // Taken from groups, not m_cards, so the order is complete even when the grid is too narrow
    // for cards.
    QList<int> out;
    for (const Group& g : groups)
        out += g.entries;
    return out;
}

// An entry shown in several groups resolves to its first card.
int GridView::cardOfEntry(int entry) const
{
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].entry == entry)
            return i;
    return -1;
}

int GridView::cardAt(const QPoint& at) const
{
    const QPointF p(at.x(), at.y() + m_applied);
    for (int i = 0; i < m_cards.size(); ++i)
        if (m_cards[i].rect.contains(p))
            return i;
    return -1;
}

void GridView::setCurrent(int card)
{
    if (card < 0 || card >= m_cards.size())
        return;
    currentCard = m_cards[card].entry;
    const QRectF r = m_cards[card].rect;
    // Compared with m_target, not m_scroll, so quick key presses add up during a running scroll.
    // The 42 pixels leave room for a group header: a top of 500 with a target of 480 scrolls to
    // 458. In a view 600 high with a target of 500, a bottom of 1168 scrolls to 580.
    if (m_target > r.top() - 38)
        m_target = std::clamp(r.top() - 42, 0.0, m_maximum);
    else if (r.bottom() > height() + m_target)
        m_target = std::clamp(r.bottom() - height() + 12, 0.0, m_maximum);
    kick();
    update();
    if (calls.selectionChanged)
        calls.selectionChanged();
}

bool GridView::selectEntry(int entry)
{
    const int card = cardOfEntry(entry);
    if (card < 0)
        return false;
    setCurrent(card);
    return true;
}

// Returns true for an arrow key even when the selection cannot move, so a press at the edge counts
// as handled. Left and Right follow the card order across rows and groups.
bool GridView::moveByKey(int key)
{
    if (m_cards.isEmpty())
        return false;
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    const int at = cardOfEntry(currentCard);
    if (at < 0) {
        setCurrent(0);
        return true;
    }
    int next = at;
    if (key == Qt::Key_Left) {
        next = std::max(0, at - 1);
    } else if (key == Qt::Key_Right) {
        next = std::min(int(m_cards.size()) - 1, at + 1);
    } else {
        const double top = m_cards[at].rect.top();
        const bool up = key == Qt::Key_Up;
        // Looks for the nearest row above or below by card tops, since rows of different groups
        // are unevenly spaced and may be short. The 1 pixel of slack keeps the card's own row out.
        double row = up ? -1e9 : 1e9;
        bool found = false;
        for (const Card& c : m_cards) {
            const double t = c.rect.top();
            if (up ? t < top - 1 && t > row : t > top + 1 && t < row) {
                row = t;
                found = true;
            }
        }
        if (!found)
            return true;
        const double cx = m_cards[at].rect.center().x();
        // Picks the card closest in the horizontal: from the fourth column to a row of two cards
        // it goes to the second. On a tie the left one stays.
        double best = 1e9;
        for (int i = 0; i < m_cards.size(); ++i) {
            if (std::abs(m_cards[i].rect.top() - row) > 1)
                continue;
            const double d = std::abs(m_cards[i].rect.center().x() - cx);
            if (d < best) {
                best = d;
                next = i;
            }
        }
    }
    if (next != at)
        setCurrent(next);
    return true;
}

void GridView::restartReveal()
{
    ++reveals;
    m_reveal = 0;
    kick();
    update();
}

void GridView::applyScroll()
{
    const int offset = int(std::lround(m_scroll));
    scrollTop = m_scroll;
    if (offset == m_applied)
        return;
    const int change = offset - m_applied;
    m_applied = offset;
    // Shifting the pixels already drawn works only when nothing but the position changes; during
    // the reveal, opacity and offset change too. A move from 100 to 130 shifts by -30 and Qt
    // repaints the uncovered strip.
    if (!fullRepaint() && m_reveal >= 1 && std::abs(change) < height()) {
        scroll(0, -change);
        // The scroll bar has its own place in the widget, but its pixels were shifted along with
        // the cards.
        update(QRect(width() - 10, 0, 10, height()));
        ++stats.scrollUpdates;
    } else {
        update();
        ++stats.fullUpdates;
    }
}

bool GridView::step(double dt)
{
    // With animation off, a step of 10 seconds finishes the reveal and the fan at once; scrolling
    // keeps the real dt.
    const double d = uiprefs::current().animatePanels ? dt : 10.0;
    const double oldScroll = m_scroll;
    m_scroll = uikit::approach(m_scroll, m_target, dt, 0.06, 0.3);
    const bool wasRevealing = m_reveal < 1;
    m_reveal = std::min(1.0, m_reveal + d / 0.2);
    bool fanMoving = false;
    if (m_fanCard >= 0 && m_fanOpenness != m_fanTarget) {
        // Opens in 0.22 seconds and closes in 0.14; the clamp lands exactly on the target, which
        // the tests for equality rely on.
        m_fanOpenness = m_fanTarget > m_fanOpenness ? std::min(m_fanTarget, m_fanOpenness + d / 0.22)
                                                    : std::max(m_fanTarget, m_fanOpenness - d / 0.14);
        fanMoving = true;
        update();
    }
    if (m_fanCard >= 0 && m_fanOpenness <= 0 && m_fanTarget <= 0) {
        m_fanCard = -1;
        update();
    }
    const QRectF oldRing = m_ring;
    const double oldAlpha = m_ringAlpha;
    const int at = cardOfEntry(currentCard);
    if (at >= 0) {
        const QRectF target = m_cards[at].picture.adjusted(-3.5, -3.5, 3.5, 3.5);
        // A ring not yet visible jumps to its card; a visible one glides there.
        m_ring = !m_ring.isValid() || m_ringAlpha <= 0 ? target : uikit::approachRect(m_ring, target, d, 0.05);
        m_ringAlpha = uikit::approach(m_ringAlpha, 1.0, d, 0.05, 0.01);
    }
    bool glowing = false;
    for (auto it = m_glow.begin(); it != m_glow.end();) {
        const bool hovered = it.key() == m_hover;
        const double before = it.value();
        it.value() = uikit::approach(it.value(), hovered ? 1.0 : 0.0, d, hovered ? 0.04 : 0.09, 0.01);
        glowing = glowing || it.value() != before || (hovered && it.value() < 1);
        // A hovered glow starts at 0 and must survive until it has risen, so only one no longer
        // hovered is removed.
        if (it.value() <= 0 && !hovered)
            it = m_glow.erase(it);
        else
            ++it;
    }
    const bool ringMoved = m_ring != oldRing || m_ringAlpha != oldAlpha;
    const bool busy = clockMs() < busyUntil;
    // During the reveal the cards fade and move together, so the whole grid is repainted;
    // wasRevealing includes the frame that reaches 1.
    if (wasRevealing || m_reveal < 1) {
        m_applied = int(std::lround(m_scroll));
        scrollTop = m_scroll;
        update();
    } else {
        // Must precede the dirty calls, which place rectangles by the m_applied it updates.
        applyScroll();
        const auto dirty = [this](const QRectF& r) {
            update(r.translated(0, -m_applied).toAlignedRect().adjusted(-2, -2, 2, 2));
        };
        for (const QRectF& r : std::as_const(m_placeholders))
            dirty(r);
        for (auto it = m_glow.cbegin(); it != m_glow.cend(); ++it)
            if (it.key() >= 0 && it.key() < m_cards.size())
                dirty(m_cards[it.key()].picture);
        if (m_lastHover >= 0 && m_lastHover < m_cards.size())
            dirty(m_cards[m_lastHover].picture);
        if (ringMoved) {
            dirty(oldRing.adjusted(-2, -2, 2, 2));
            dirty(m_ring.adjusted(-2, -2, 2, 2));
        }
    }
    m_lastHover = m_hover;
    const bool ringSettling = at >= 0 && (m_ringAlpha < 1 || ringMoved);
    // Pictures under way keep the frames coming, so that a later paint notices their arrival.
    return m_scroll != oldScroll || m_scroll != m_target || m_reveal < 1 || ringSettling || glowing || busy
           || fanMoving || (m_fanCard >= 0 && m_fanOpenness != m_fanTarget) || !m_placeholders.isEmpty();
}

void GridView::resizeEvent(QResizeEvent*)
{
    layoutCards();
}

void GridView::mousePressEvent(QMouseEvent* event)
{
    const int card = cardAt(event->position().toPoint());
    // An open fan takes every press; one that is closing has target 0 and lets presses through to
    // the cards.
    if (m_fanCard >= 0 && m_fanTarget > 0) {
        const int choice = fanChoiceAt(event->position());
        if (event->button() == Qt::LeftButton && choice >= 0)
            chooseFanChoice(choice);
        else
            closeFan();
        return;
    }
    if (card < 0)
        return;
    setCurrent(card);
    const Entry* e = calls.entryAt ? calls.entryAt(m_cards[card].entry) : nullptr;
    if (event->button() == Qt::RightButton) {
        if (calls.contextMenu)
            calls.contextMenu(m_cards[card].entry, event->globalPosition().toPoint());
        return;
    }
    if (event->button() != Qt::LeftButton || !e || !e->offerFormats)
        return;
    const QPointF content(event->position().x(), event->position().y() + m_applied);
    // Filled by the last paint in content coordinates; chip i stands for fan choice i.
    const QList<QRectF>& chips = m_cards[card].chips;
    for (int i = 0; i < chips.size(); ++i)
        if (chips[i].contains(content)) {
            openFan(card, i);
            return;
        }
    m_pressed = card;
    m_pressAt = event->position().toPoint();
    m_pressTimer->start();
}

void GridView::mouseReleaseEvent(QMouseEvent*)
{
    // A fan the hold has already opened stays open.
    m_pressTimer->stop();
}

void GridView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    if (m_fanCard >= 0 && m_fanTarget > 0) {
        const int choice = fanChoiceAt(event->position());
        if (choice >= 0 && choice != fanChoice) {
            fanChoice = choice;
            update();
        }
        return;
    }
    if (m_pressTimer->isActive()) {
        const QPoint d = at - m_pressAt;
        // Counted as dx plus dy: 3 across and 4 down make 7 and end the hold.
        if (std::abs(d.x()) + std::abs(d.y()) > 6)
            m_pressTimer->stop();
    }
    const int card = cardAt(at);
    if (card == m_hover)
        return;
    m_hover = card;
    // step animates only cards present in m_glow; a card still fading keeps its value and
    // brightens from there.
    if (card >= 0 && !m_glow.contains(card))
        m_glow.insert(card, 0.0);
    kick();
}

void GridView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_fanCard >= 0 && m_fanTarget > 0)
        return;
    const int card = cardAt(event->position().toPoint());
    if (card >= 0 && event->button() == Qt::LeftButton && calls.activate)
        calls.activate(m_cards[card].entry);
}

void GridView::leaveEvent(QEvent*)
{
    m_hover = -1;
    kick();
}

void GridView::wheelEvent(QWheelEvent* event)
{
    wheelScroll(m_scroll, m_target, m_maximum, event, 120);
    kick();
    applyScroll();
    event->accept();
}

void GridView::paintGhostCards(QPainter& p, const Card& card, const Entry& entry)
{
    const int n = std::min(int(entry.otherFormats.size()), 2);
    static const double dx[] = { 6, -5 };
    static const double dy[] = { -6, -10 };
    static const double angle[] = { 2.2, -1.6 };
    // From back to front, so the nearer ghost covers the further one; the picture is painted over
    // both afterwards.
    for (int k = n - 1; k >= 0; --k) {
        p.save();
        p.translate(card.picture.center() + QPointF(dx[k], dy[k]));
        p.rotate(angle[k]);
        p.setPen(QPen(spotlight::mixColors(role(PaletteRole::panelBg), role(PaletteRole::textMuted), 0.3 - 0.08 * k), 1));
        p.setBrush(spotlight::mixColors(role(PaletteRole::panelBg), QColor(0, 0, 0), 0.35 + 0.15 * k));
        const QSizeF s = card.picture.size();
        p.drawRoundedRect(QRectF(-s.width() / 2, -s.height() / 2, s.width(), s.height()), 7, 7);
        p.restore();
    }
}

void GridView::paintFormatChips(QPainter& p, Card& card, const Entry& entry)
{
    const QFont font = makeUiFont(9, 600, true);
    const QFontMetricsF fm(font);
    p.setFont(font);
    card.chips.clear();
    double x = card.picture.left() + 8;
    QList<const Entry*> choices{ &entry };
    for (const Entry& other : entry.otherFormats)
        choices.append(&other);
    for (int i = 0; i < choices.size(); ++i) {
        QString text = plugins::formatLabel(choices[i]->format, *choices[i]);
        text.replace(QStringLiteral("VST2, 32-bit"), QStringLiteral("32-bit"));
        const QRectF chip(x, card.picture.bottom() - 24, fm.horizontalAdvance(text) + 12, 16);
        // Stops instead of skipping, so chip numbers stay equal to choice numbers; the formats
        // left out can still be chosen in the fan.
        if (chip.right() > card.picture.right() - 6)
            break;
        if (i == 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(role(PaletteRole::accent));
            p.drawRoundedRect(chip, 5, 5);
            p.setPen(QColor(6, 19, 27));
        } else {
            p.setPen(QPen(QColor(255, 255, 255, 40), 1));
            p.setBrush(QColor(12, 16, 20, 215));
            p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
            p.setPen(QColor(205, 214, 221));
        }
        p.drawText(chip, Qt::AlignCenter, text);
        card.chips.append(chip);
        x = chip.right() + 4;
    }
}

QImage GridView::captionImage(const Entry& e, int index, int width, bool current)
{
    const bool favourite = !e.key.isEmpty() && plugins::favorites().keys.contains(e.key);
    // Entry number in the upper 32 bits, width from bit 2, then selected and favourite. Entry 3,
    // 226 wide and selected, has a lower half of 904 + 2 = 906. Name, theme and pixel ratio are
    // not in the key, so the cache must be cleared when they change.
    const quint64 key = (quint64(quint32(index)) << 32) | (quint64(width & 0x7fff) << 2) | (current ? 2u : 0u)
                        | (favourite ? 1u : 0u);
    const auto found = m_captions.constFind(key);
    if (found != m_captions.constEnd())
        return *found;
    const double dpr = devicePixelRatioF();
    QImage img(QSize(int(std::ceil(std::max(1, width) * dpr)), int(std::ceil(18 * dpr))),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont font = makeUiFont(12, 400, true);
    const QFontMetricsF fm(font);
    p.setFont(font);
    const QString suffix = e.nameShared ? e.format : QString();
    const double suffixWidth = suffix.isEmpty() ? 0 : fm.horizontalAdvance(suffix) + 10;
    // Star and format come first and the name gets the rest: 226 - 18 - 40 leaves 168.
    const double nameWidth = std::max(0.0, width - (favourite ? 18 : 0) - suffixWidth);
    const QString name = fm.elidedText(e.name, Qt::ElideRight, nameWidth);
    p.setPen(role(!e.unavailableReason.isEmpty() ? PaletteRole::textMuted
                  : current                      ? PaletteRole::textActive
                                                 : PaletteRole::textSecondary));
    p.drawText(QRectF(0, 0, nameWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, name);
    double x = fm.horizontalAdvance(name) + 6;
    if (!suffix.isEmpty()) {
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(QRectF(x, 0, suffixWidth, 18), Qt::AlignLeft | Qt::AlignVCenter, suffix);
        x += suffixWidth;
    }
    if (favourite)
        paintStar(p, QRectF(x, 3, 12, 12), QColor(232, 195, 90));
    p.end();
    if (m_captions.size() >= 600)
        m_captions.clear();
    m_captions.insert(key, img);
    return img;
}

void GridView::paintCardPicture(QPainter& p, Card& c, const Entry& e, double L)
{
    const double dpr = devicePixelRatioF();
    const bool unavailable = !e.unavailableReason.isEmpty();
    const auto draw = [&](const QImage& picture, double opacity) {
        p.setOpacity(opacity);
        // Greyed while drawing, so c.image keeps its colours for the fan.
        p.drawImage(c.picture, unavailable ? greyImage(picture) : picture);
    };
    if (c.cached && c.imageRatio == dpr) {
        draw(c.image, L);
        return;
    }
    const auto keep = [&](const QImage& picture) {
        c.image = picture;
        c.imageRatio = dpr;
        c.cached = true;
    };
    FinderWorkerPool& pool = finderWorkerPool();
    qint64 arrived = 0;
    const QImage picture = pool.requestPicture(e.picturePath, c.picture.size(), dpr, 7, &arrived);
    if (picture.isNull()) {
        // An absent or failed picture is final and gets kept art; one still loading is not kept,
        // so the next paint asks again.
        if (e.picturePath.isEmpty() || pool.hasFailed(e.picturePath)) {
            keep(placeholderArt(e.name, c.picture.size(), dpr, 7));
            draw(c.image, L);
        } else {
            p.setOpacity(L);
            paintShimmer(p, c.picture, 7);
            m_shimmerSeen = true;
            m_placeholders.append(c.picture);
        }
        return;
    }
    // Fades in over 180 ms after arrival: 90 ms gives r = 0.5 and 0.875 of full opacity. It is
    // kept only afterwards, since a kept picture is drawn without the fade.
    const double r = std::clamp(double(clockMs() - arrived) / 180.0, 0.0, 1.0);
    if (r < 1) {
        p.setOpacity(L);
        paintShimmer(p, c.picture, 7);
        draw(picture, (1 - std::pow(1 - r, 3)) * L);
        m_placeholders.append(c.picture);
        return;
    }
    keep(picture);
    draw(picture, L);
}

void GridView::paintEvent(QPaintEvent* event)
{
    QElapsedTimer clock;
    clock.start();
    for (const QRect& r : event->region())
        stats.area += qint64(r.width()) * r.height();
    QPainter p(this);
    const QRect exposed = event->rect();
    p.fillRect(exposed, role(PaletteRole::workspaceBg));
    p.setRenderHint(QPainter::Antialiasing);
    const QString theme = themeKey();
    const double dpr = devicePixelRatioF();
    if (theme != m_captionTheme || dpr != m_captionRatio) {
        m_captions.clear();
        m_captionTheme = theme;
        m_captionRatio = dpr;
    }
    m_placeholders.clear();
    m_shimmerSeen = false;
    const int u = int(std::lround(m_scroll));
    m_applied = u;
    const double reveal = std::clamp(m_reveal, 0.0, 1.0);
    const double F = 1 - std::pow(1 - reveal, 3);
    // The grid starts 12 pixels low and rises: at a reveal of 0.5, F is 0.875 and s is 1.5.
    const double s = 12 * std::pow(1 - reveal, 3);
    p.save();
    p.translate(0, std::lround(s) - u);
    const QRectF culled = QRectF(exposed).translated(0, u - s);
    p.setOpacity(F);
    for (const Header& h : std::as_const(m_headers)) {
        if (!h.rect.intersects(culled))
            continue;
        const QFont titleFont = makeUiFont(13, 400, true);
        p.setFont(titleFont);
        p.setPen(role(PaletteRole::textStandard));
        p.drawText(h.rect, Qt::AlignLeft | Qt::AlignVCenter, h.title);
        const double advance = QFontMetricsF(titleFont).horizontalAdvance(h.title);
        p.setFont(makeUiFont(11, 400, true));
        p.setPen(role(PaletteRole::textMuted));
        p.drawText(h.rect.adjusted(advance + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, h.subtitle);
    }
    for (int i = 0; i < m_cards.size(); ++i) {
        Card& c = m_cards[i];
        if (!c.rect.adjusted(-12, -12, 12, 12).intersects(culled))
            continue;
        const Entry* e = calls.entryAt ? calls.entryAt(c.entry) : nullptr;
        if (!e)
            continue;
        // Fades the fanned card as its fan opens; at 0.5 it is down to 0.125 while the fan's own
        // easing is at 0.875.
        const double g = i == m_fanCard ? std::pow(1 - m_fanOpenness, 3) : 1.0;
        const bool unavailable = !e->unavailableReason.isEmpty();
        const double L = g * F * (unavailable ? 0.45 : 1.0);
        p.setOpacity(L);
        if (e->offerFormats)
            paintGhostCards(p, c, *e);
        paintCardPicture(p, c, *e, L);
        p.setOpacity(L);
        const double glow = m_glow.value(i, 0.0);
        if (glow > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, int(glow * 20)));
            p.drawRoundedRect(c.picture, 7, 7);
        }
        if (e->offerFormats)
            paintFormatChips(p, c, *e);
        // Captions of unavailable entries are muted by colour, not by the 0.45.
        p.setOpacity(g * F);
        p.drawImage(QPointF(c.picture.left(), c.picture.bottom() + 6),
                    captionImage(*e, c.entry, int(c.picture.width()), c.entry == currentCard));
    }
    if (m_ringAlpha > 0 && m_ring.isValid()) {
        QColor ring = role(PaletteRole::accent);
        ring.setAlphaF(std::clamp(m_ringAlpha, 0.0, 1.0));
        const double e = m_fanCard >= 0 ? std::pow(1 - m_fanOpenness, 3) : 1.0;
        ring.setAlphaF(std::clamp(m_ringAlpha * e, 0.0, 1.0));
        p.setOpacity(1);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(m_ring, 9, 9);
    }
    // Last in content coordinates, so it covers cards and ring.
    if (m_fanCard >= 0 && m_fanOpenness > 0) {
        p.setOpacity(F);
        paintFan(p, culled);
    }
    p.restore();
    if (m_contentHeight > height() && height() > 0) {
        // The thumb's share of the height equals the visible share of the content, at least 30
        // pixels: 600 of 2400 gives 150, and half way down its top is at 225 + 2.
        const double t = std::max(30.0, double(height()) / m_contentHeight * height());
        p.setPen(Qt::NoPen);
        p.setBrush(spotlight::mixColors(role(PaletteRole::workspaceBg), role(PaletteRole::textMuted), 0.35));
        const double top = m_scroll / std::max(1, m_contentHeight - height()) * (height() - t) + 2;
        p.drawRoundedRect(QRectF(width() - 6, top, 3, t - 4), 1.5, 1.5);
    }
    // Wakes the pulse, whose step then finds m_placeholders filled and keeps going.
    if (m_shimmerSeen)
        kick();
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    ++stats.paints;
    stats.totalMs += ms;
    stats.longestMs = std::max(stats.longestMs, ms);
}

} // namespace spotlight
