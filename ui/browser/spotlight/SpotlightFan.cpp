// The format fan of the picture grid: its choices, their tilted geometry, hit
// testing, opening and closing, and its painting over a darkened grid.
#include "ui/browser/spotlight/SpotlightViews.h"

#include "ui/browser/spotlight/FinderWorkerPool.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace spotlight {

namespace {

// Spreads the formats of one card's entry as tilted pictures: choice 0 is the entry itself, choice
// k its otherFormats[k - 1]. openFan and closeFan only set the target openness and wake the pulse;
// step moves m_fanOpenness there and lets go of m_fanCard once a closing fan reaches 0.
// fanChoiceRect places a choice in content coordinates for both painting and hit testing, and both
// must turn it about its centre. chooseFanChoice skips the closing animation and reports the pick.
bool isBridged32(const Entry& e)
{
    return e.format == QLatin1String("VST2") && e.name.endsWith(QLatin1String(" (32-bit)"));
}

} // namespace

void GridView::openFan(int card, int choice)
{
    if (card < 0 || card >= m_cards.size())
        return;
    const Entry* e = calls.entryAt ? calls.entryAt(m_cards[card].entry) : nullptr;
    if (!e || !e->offerFormats)
        return;
    // A hold still being timed would otherwise reopen the fan with choice 0.
    m_pressTimer->stop();
    // Must come before the clamp, because fanChoiceCount reads m_fanCard. With two other formats
    // the count is 3, so a choice of 7 becomes 2.
    m_fanCard = card;
    fanChoice = std::clamp(choice, 0, fanChoiceCount() - 1);
    m_fanTarget = 1;
    // Keyed by choice number alone, so pictures of the card fanned before would show up here.
    m_fanPictures.clear();
    kick();
    update();
}

int GridView::fanChoiceCount() const
{
    if (m_fanCard < 0 || m_fanCard >= m_cards.size() || !calls.entryAt)
        return 0;
    const Entry* e = calls.entryAt(m_cards[m_fanCard].entry);
    return e ? 1 + int(e->otherFormats.size()) : 0;
}

const Entry* GridView::fanChoiceEntry(int choice) const
{
    if (m_fanCard < 0 || m_fanCard >= m_cards.size() || !calls.entryAt)
        return nullptr;
    const Entry* e = calls.entryAt(m_cards[m_fanCard].entry);
    if (!e || choice < 0 || choice > e->otherFormats.size())
        return nullptr;
    return choice == 0 ? e : &e->otherFormats[choice - 1];
}

void GridView::closeFan()
{
    if (m_fanCard < 0)
        return;
    // m_fanCard stays set so the shrinking fan can still be painted; a target of 0 already makes
    // fanChoiceAt return -1.
    m_fanTarget = 0;
    kick();
    update();
}

void GridView::chooseFanChoice(int choice)
{
    if (m_fanCard < 0 || m_fanCard >= m_cards.size())
        return;
    // Read before m_fanCard is reset; the callback runs last, when the grid already counts the fan
    // as gone.
    const int entry = m_cards[m_fanCard].entry;
    m_fanOpenness = m_fanTarget = 0;
    m_fanCard = -1;
    update();
    if (formatChosen)
        formatChosen(entry, choice);
}

// Openness x moves a choice from the picture's centre (0) to its place in the fan (1). The result
// is the untilted rectangle, and its size does not depend on x.
QRectF GridView::fanChoiceRect(int a, double x, double* tilt) const
{
    if (m_fanCard < 0 || m_fanCard >= m_cards.size())
        return QRectF();
    const QRectF P = m_cards[m_fanCard].picture;
    const int n = std::max(1, fanChoiceCount());
    const double w = P.width() * 0.86;
    const double h = P.height() * 0.86;
    // Up to three pictures stand 22 pixels apart; from four on each overlaps its neighbour by 18
    // percent.
    const double c = n <= 3 ? w + 22 : w * 0.82;
    // Half the width of the open fan, used to keep it 24 pixels inside the grid. A picture 200
    // wide with three choices gives w = 172, c = 194 and e = 280; in a grid 800 wide, a card
    // centred at 124 gets its fan centred at 304.
    const double e = (n - 1) * c / 2 + w / 2;
    // An empty interval: the lower bound wins.
    const double X = std::max(e + 24, std::min(P.center().x(), width() - 24 - e));
    // Signed steps from the middle: -1, 0, 1 for three choices, -1.5 to 1.5 for four. With each
    // step outwards a picture sits 8 pixels lower and tilts further.
    const double l = a - (n - 1) / 2.0;
    const double cx = P.center().x() + (X - P.center().x()) * x + l * c * x;
    const double top = P.center().y() - h / 2 - 10 * x + std::abs(l) * 8 * x;
    if (tilt)
        *tilt = (n <= 3 ? 2.5 : 4.0) * l * x;
    return QRectF(cx - w / 2, top, w, h);
}

int GridView::fanChoiceAt(const QPointF& at) const
{
    if (m_fanCard < 0 || m_fanTarget <= 0)
        return -1;
    const QPointF content(at.x(), at.y() + m_applied);
    // Later choices are painted over earlier ones, so where they overlap the topmost must be
    // tested first.
    for (int a = fanChoiceCount() - 1; a >= 0; --a) {
        double tilt = 0;
        const QRectF r = fanChoiceRect(a, m_fanOpenness, &tilt);
        QTransform frame;
        frame.translate(r.center().x(), r.center().y());
        frame.rotate(tilt);
        const QPointF local = frame.inverted().map(content);
        if (QRectF(-r.width() / 2, -r.height() / 2, r.width(), r.height()).contains(local))
            return a;
    }
    return -1;
}

QString GridView::fanChoiceTitle(const Entry& choice)
{
    return isBridged32(choice) ? QStringLiteral("VST2, 32-bit") : choice.format;
}

QString GridView::fanChoiceSubtitle(const Entry& choice, int index)
{
    // Tested first, so a bridged plug-in that is the default says so rather than naming the
    // bridge.
    if (index == 0)
        return QStringLiteral("Opens by default");
    return isBridged32(choice) ? QStringLiteral("Runs in a bridge") : QStringLiteral("Click to use this one");
}

QString GridView::fanHintText()
{
    return QStringLiteral("Left and Right to choose, Enter adds it. It opens this way from now on.");
}

void GridView::paintFan(QPainter& p, const QRectF& culled)
{
    // Eases out: an openness of 0.5 gives 0.875.
    const double b = 1 - std::pow(1 - std::clamp(m_fanOpenness, 0.0, 1.0), 3);
    const int n = fanChoiceCount();
    if (n <= 0)
        return;
    const ThemePalette& palette = currentPalette();
    const double dpr = devicePixelRatioF();
    p.save();
    p.setOpacity(1);
    p.fillRect(culled, QColor(0, 0, 0, int(185 * b)));
    const QFont titleFont = makeUiFont(12, 600, true);
    const QFont subtitleFont = makeUiFont(10, 400, true);
    const Card& card = m_cards[m_fanCard];
    for (int i = 0; i < n; ++i) {
        const Entry* choice = fanChoiceEntry(i);
        if (!choice)
            continue;
        double tilt = 0;
        const QRectF rect = fanChoiceRect(i, b, &tilt);
        QImage picture = m_fanPictures.value(i);
        // The scaled card picture is not stored, so the next paint asks again until the real one
        // arrives. That one serves the whole animation, since openness does not change the size.
        if (picture.isNull()) {
            picture = finderWorkerPool().requestPicture(choice->picturePath, rect.size(), dpr, 8);
            if (!picture.isNull())
                m_fanPictures.insert(i, picture);
            else if (!card.image.isNull())
                picture = card.image.scaled((rect.size() * dpr).toSize(), Qt::IgnoreAspectRatio,
                                            Qt::SmoothTransformation);
        }
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(rect.center());
        p.rotate(tilt);
        const QRectF r(-rect.width() / 2, -rect.height() / 2, rect.width(), rect.height());
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, int(140 * b)));
        // Drawn before the clip is set, since the shadow reaches 8 pixels below the picture.
        p.drawRoundedRect(r.translated(0, 8), 9, 9);
        QPainterPath clip;
        clip.addRoundedRect(r, 8, 8);
        p.setClipPath(clip);
        if (picture.isNull())
            paintShimmer(p, r, 8);
        else
            p.drawImage(r, picture);
        if (i != fanChoice)
            p.fillRect(r, QColor(0, 0, 0, 70));
        QLinearGradient shade(QPointF(0, r.bottom() - 46), QPointF(0, r.bottom()));
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, 215));
        p.fillRect(QRectF(r.left(), r.bottom() - 46, r.width(), 46), shade);
        // The outline of the chosen picture lies one pixel outside the clip and would be cut.
        p.setClipping(false);
        p.setFont(titleFont);
        p.setPen(Qt::white);
        p.drawText(QRectF(r.left() + 10, r.bottom() - 38, r.width() - 20, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   fanChoiceTitle(*choice));
        p.setFont(subtitleFont);
        p.setPen(QColor(200, 210, 218));
        p.drawText(QRectF(r.left() + 10, r.bottom() - 20, r.width() - 20, 16), Qt::AlignLeft | Qt::AlignVCenter,
                   fanChoiceSubtitle(*choice, i));
        if (i == fanChoice) {
            p.setPen(QPen(palette[PaletteRole::accent], 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), 9, 9);
        }
        p.restore();
    }
    // The hint fades in over the last part of b: 0.8 gives an opacity of 0.5.
    if (b > 0.6) {
        const QRectF first = fanChoiceRect(0, b);
        const QRectF last = fanChoiceRect(n - 1, b);
        const QFont hintFont = makeUiFont(10, 400, true);
        const QString text = fanHintText();
        const double pw = QFontMetricsF(hintFont).horizontalAdvance(text) + 24;
        const double cx = (first.left() + last.right()) / 2;
        const QRectF pill(cx - pw / 2, std::max(first.bottom(), last.bottom()) + 18, pw, 24);
        p.setOpacity((b - 0.6) / 0.4);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(10, 13, 16, 230));
        p.drawRoundedRect(pill, 12, 12);
        p.setFont(hintFont);
        p.setPen(QColor(205, 214, 221));
        p.drawText(pill, Qt::AlignCenter, text);
    }
    p.restore();
}

} // namespace spotlight
