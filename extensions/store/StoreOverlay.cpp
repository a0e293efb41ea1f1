/*
 * Lays a searchable extension shop over the main window: a dimmed backdrop, a painted panel, a
 * category rail on the left and a scrolling column of banners and cards. The column is not patched
 * in place: a new search text, category, list, column count or finished install leads to
 * rebuild(), which throws the widgets away and makes them again from the store's entries and a
 * fresh package scan. Download progress is the exception and is written straight into the existing
 * banners and cards. Opening and closing are driven by tick(), which runs from kick() until the
 * fade ends, and a closed overlay deletes itself from a later event-loop turn. At most one overlay
 * is tracked at a time, through alive().
 */
#include "extensions/store/StoreOverlay.h"

#include "ui/browser/BrowserPanel.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/theme/UiPrefs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkReply>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace extstoreview {
namespace {

// Holds the one open overlay. The QPointer turns null by itself when the widget is destroyed, so
// no closing path has to reset it. Being a function-local static, it is created on first use.
QPointer<StoreOverlay>& alive()
{
    static QPointer<StoreOverlay> overlay;
    return overlay;
}

// The ${...} names are filled in by applyThemeTemplate(), so this text is no valid style sheet by
// itself. The selectors hang on the object names ExtStore, ExtField and ExtBtn; a child without
// the right name falls back to the transparent rule at the start.
const QString kOverlayStyle = QStringLiteral(
    "QWidget#ExtStore, QWidget#ExtStore QWidget { background: transparent; }QWidget#ExtStore QLineEdit#ExtField { "
    "background: ${panelBgAlt}; color: ${textBright};  border: 1px solid ${border}; border-radius: 6px; padding: 7px "
    "11px; font-size: 13px;  selection-background-color: ${selectionBg}; }QWidget#ExtStore QLineEdit#ExtField:focus { "
    "border-color: ${accent}; }QWidget#ExtStore QPushButton#ExtBtn { background: transparent; color: ${accent}; "
    "border: 1px solid ${accentDim};  border-radius: 6px; padding: 7px 14px; font-size: 12px; }QWidget#ExtStore "
    "QPushButton#ExtBtn:hover { background: ${hoverBg}; color: ${accentBright}; border-color: ${accent}; "
    "}QWidget#ExtStore QPushButton#ExtBtn:disabled { color: ${textMuted}; border-color: ${border}; }QWidget#ExtStore "
    "QScrollArea { border: none; }");
// Goes to setStyleSheet() directly, without the theme template, so it must hold literal colours
// and no ${...} names.
const QString kScrollStyle = QStringLiteral(
    "QScrollArea { background: transparent; border: none; }QScrollBar:vertical { background: transparent; width: 6px; "
    "margin: 0px; }QScrollBar::handle:vertical { background: rgba(217,217,217,0.20); border-radius: 2px;  min-height: "
    "24px; }QScrollBar::handle:vertical:hover { background: rgba(217,217,217,0.34); }QScrollBar::add-line:vertical, "
    "QScrollBar::sub-line:vertical { height: 0px; }QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { "
    "background: transparent; }QScrollBar:horizontal { height: 0px; }");

// Looks for the whole word or phrase as one piece, ignoring case, in name, blurb, author and
// owner. "dark blue" therefore needs those two words side by side in one field.
bool textMatches(const extcat::Entry& e, const QString& word)
{
    // An empty search matches everything, which lets matches() call this without a special case.
    if (word.isEmpty())
        return true;
    const QString owner = e.owner();
    return e.name.contains(word, Qt::CaseInsensitive) || e.blurb.contains(word, Qt::CaseInsensitive)
        || e.author.contains(word, Qt::CaseInsensitive) || (!owner.isEmpty() && owner.contains(word, Qt::CaseInsensitive));
}

} // namespace

// ---------------------------------------------------------------- rail

Rail::Rail(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, Qt reports moves only while a button is held, and the hover row would not
    // follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

// Turns a position into a row index, or -1 above the first and below the last row. Rows are 34 px
// high and start at 14, so y = 50 gives (50 - 14) / 34 = 1. The step and start must agree with
// rowRect(), which paints them.
int Rail::rowAt(const QPointF& pos) const
{
    // The test has to come before the division: integer division rounds towards zero, so y = 10
    // would give -4 / 34 = 0 and wrongly hit the first row.
    const int y = int(pos.y());
    if (y < 14)
        return -1;
    const int row = (y - 14) / 34;
    return row < categories.size() ? row : -1;
}

void Rail::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(makeUiFont(13, 400, false));
    for (int i = 0; i < categories.size(); ++i) {
        const Category& c = categories[i];
        const QRect row = rowRect(i, width());
        const bool current = c.key == currentKey;
        p.setPen(Qt::NoPen);
        // The current row wins over the hovered one, so pointing at the chosen category does not
        // weaken its highlight.
        if (current) {
            p.setBrush(pal[PaletteRole::hoverBg]);
            p.drawRoundedRect(row, 6, 6);
        } else if (i == hovered) {
            p.setBrush(extshelf::mixColor(pal[PaletteRole::panelBg], pal[PaletteRole::hoverBg], 0.5));
            p.drawRoundedRect(row, 6, 6);
        }
        const QRect text = row.adjusted(12, 0, -12, 0);
        p.setPen(current ? pal[PaletteRole::textBright] : pal[PaletteRole::textStandard]);
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, c.label);
        // A negative count means that no number is shown; rebuild() passes -1 for that.
        if (c.count >= 0) {
            p.setPen(pal[PaletteRole::textMuted]);
            p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QString::number(c.count));
        }
    }
    p.setFont(makeUiFont(12, 400, false));
    p.setPen(pal[PaletteRole::textMuted]);
    // Starts 22 px below the last row: seven categories end at 14 + 7 * 34 = 252, and the note
    // begins at 7 * 34 + 36 = 274.
    p.drawText(QRect(22, int(categories.size()) * 34 + 36, width() - 34, 120), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               QStringLiteral("Reviewed: read line by line by us.\nCommunity: straight from their makers on GitHub."));
}

void Rail::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position());
    // Repaints when the row changes, not on each mouse move.
    if (row != hovered) {
        hovered = row;
        update();
    }
}

void Rail::mousePressEvent(QMouseEvent* event)
{
    const int row = rowAt(event->position());
    // Positions outside the rows do nothing. The handler set by the overlay ends in rebuild(),
    // which replaces categories, so nothing here may touch the picked element after the call.
    if (row >= 0 && onPick)
        onPick(categories[row]);
}

void Rail::leaveEvent(QEvent*)
{
    hovered = -1;
    update();
}

// ---------------------------------------------------------------- surface

Surface::Surface(QWidget* parent)
    : QWidget(parent)
{
    // Promises Qt that paintEvent() covers every pixel, so the background is not erased first. The
    // fill there must stay, or old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void Surface::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), currentPalette()[PaletteRole::panelBg]);
}

// ---------------------------------------------------------------- featured banner

Feature::Feature(const extcat::Entry& e, bool isLarge, QWidget* parent)
    : QWidget(parent)
    , entry(e)
    , large(isLarge)
{
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
}

QString Feature::buttonText() const
{
    return extshelf::installButtonText(state, progress);
}

// Chooses the first picture row to keep when the scaled picture is taller than the banner. Themes
// keep their top edge. Others are centred on referenceHeight, the part not hidden by the name
// strip: for a scaled height of 300, a target of 117 and a reference of 83 the result is min(108,
// 183) = 108. The second limit keeps the crop from running past the picture's bottom edge.
int Feature::cropTop(int scaledHeight, int targetHeight, int referenceHeight) const
{
    if (extstore::kindLabel(entry) == QLatin1String("themes"))
        return 0;
    return std::max(0, std::min((scaledHeight - referenceHeight) / 2, scaledHeight - targetHeight));
}

void Feature::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double h = hover;
    // The half-pixel inset puts the 1 px border on pixel centres, so it is drawn sharp.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 10, 10);
    p.save();
    // Gradient, picture, shade and progress bar are all plain rectangles; this clip gives them the
    // round corners. It is lifted before the border is drawn, which would otherwise lose its outer
    // half.
    p.setClipPath(shape);
    QLinearGradient g(QPointF(0, 0), QPointF(width(), height()));
    g.setColorAt(0, colorA);
    g.setColorAt(1, colorB);
    p.fillRect(rect(), g);
    if (!image.isNull()) {
        const qreal dpr = devicePixelRatioF();
        const QSize target = (QSizeF(size()) * dpr).toSize();
        // The scaled picture is kept between paints because hover fades and progress repaint
        // often. The size is compared in device pixels, so moving to a screen with another pixel
        // ratio also renews it.
        if (m_cached.isNull() || m_cached.size() != target) {
            // Expanding fills the banner in both directions and leaves an excess in at most one of
            // them, which the copy below cuts away: evenly at the sides, by cropTop() in height.
            const QImage scaled = image.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // A small banner shows its name in the lowest 34 px, so the picture is centred on the
            // space above that.
            const int reference = large ? target.height() : int((height() - 34) * dpr);
            const int top = cropTop(scaled.height(), target.height(), reference);
            m_cached = QPixmap::fromImage(
                scaled.copy((scaled.width() - target.width()) / 2, top, target.width(), target.height()));
            // Without the ratio the pixmap would be drawn at its device size, twice too large on a
            // screen with ratio 2.
            m_cached.setDevicePixelRatio(dpr);
        }
        p.drawPixmap(QPointF(0, 0), m_cached);
    }
    // The shade lies where the text goes: from the left on the large banner, along the lowest 70
    // px on a small one. It keeps light text readable on any picture.
    if (large) {
        QLinearGradient shade(QPointF(0, 0), QPointF(width(), 0));
        shade.setColorAt(0, QColor(8, 10, 12, 235));
        shade.setColorAt(0.45, QColor(8, 10, 12, 140));
        shade.setColorAt(0.75, QColor(8, 10, 12, 0));
        p.fillRect(rect(), shade);
    } else {
        const QRectF bottom(0, height() - 70, width(), 70);
        QLinearGradient shade(bottom.topLeft(), bottom.bottomLeft());
        shade.setColorAt(0, QColor(8, 10, 12, 0));
        shade.setColorAt(1, QColor(8, 10, 12, 235));
        p.fillRect(bottom, shade);
    }
    if (h > 0)
        p.fillRect(rect(), QColor(255, 255, 255, int(h * 16)));
    // A negative progress means that no download runs. Zero already counts as running, though the
    // bar then has no width.
    if (progress >= 0.0)
        p.fillRect(QRectF(0, height() - 4, width() * std::clamp(progress, 0.0, 1.0), 4), pal[PaletteRole::accent]);
    p.restore();
    p.setPen(QPen(extshelf::mixColor(pal[PaletteRole::border], pal[PaletteRole::accentDim], h), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    const QString owner = entry.owner();
    if (large) {
        const int m = std::min(width() / 2, 420);
        p.setFont(makeUiFont(13, 400, false));
        p.setPen(pal[PaletteRole::accentBright]);
        p.drawText(QRect(26, 30, m, 20), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Featured"));
        p.setFont(makeUiFont(30, 300, false));
        p.setPen(pal[PaletteRole::textBright]);
        p.drawText(QRect(26, 52, m + 200, 44), Qt::AlignLeft | Qt::AlignVCenter, entry.name);
        p.setFont(makeUiFont(14, 400, false));
        p.setPen(pal[PaletteRole::textStandard]);
        p.drawText(QRect(26, 102, m, 78), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, entry.blurb);
        const QFont bf = makeUiFont(13, 500, false);
        p.setFont(bf);
        const QString label = buttonText();
        // The button is only painted, as wide as its label plus 44 px. The whole banner takes the
        // click, in mouseReleaseEvent().
        const QRectF button(26, height() - 62, QFontMetricsF(bf).horizontalAdvance(label) + 44, 30);
        // States 0 and 2 are the ones a click acts on, so they look active; a running download
        // keeps the filled look too.
        const bool filled = state == 0 || state == 2 || progress >= 0.0;
        if (filled) {
            p.setPen(Qt::NoPen);
            p.setBrush(extshelf::mixColor(pal[PaletteRole::accent], pal[PaletteRole::accent].lighter(118), h));
        } else {
            p.setPen(QPen(pal[PaletteRole::border], 1.0));
            p.setBrush(QColor(8, 10, 12, 140));
        }
        p.drawRoundedRect(button, 15, 15);
        p.setPen(filled ? pal[PaletteRole::textOnAccent] : pal[PaletteRole::textMuted]);
        p.drawText(button, Qt::AlignCenter, label);
        const double x = button.right() + 16;
        p.setFont(makeUiFont(13, 400, false));
        if (entry.community) {
            p.setPen(pal[PaletteRole::textStandard]);
            p.drawText(QRectF(x, button.top(), 300, button.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Community, by %1").arg(owner));
        } else {
            const double cy = button.center().y();
            p.setPen(QPen(pal[PaletteRole::accent], 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // A tick mark drawn as two strokes, placed around the button's middle line.
            const QPointF mark[] = { { x + 1, cy }, { x + 5, cy + 4 }, { x + 12, cy - 4 } };
            p.drawPolyline(mark, 3);
            p.setPen(pal[PaletteRole::accent]);
            p.drawText(QRectF(x + 18, button.top(), 200, button.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       QStringLiteral("Reviewed"));
        }
        return;
    }
    const QFont nf = makeUiFont(15, 400, false);
    p.setFont(nf);
    p.setPen(pal[PaletteRole::textBright]);
    const QFontMetrics fm(nf);
    // The maker's name is placed by the width of the full name, so it follows directly after a
    // name that fits.
    p.drawText(QRect(14, height() - 34, width() - 28, 22), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(entry.name, Qt::ElideRight, width() - 28));
    if (entry.community && !owner.isEmpty()) {
        const int nameWidth = fm.horizontalAdvance(entry.name);
        p.setFont(makeUiFont(12, 400, false));
        p.setPen(pal[PaletteRole::textMuted]);
        p.drawText(QRect(nameWidth + 22, height() - 34, width() - nameWidth - 36, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QStringLiteral("by %1").arg(owner));
    }
}

void Feature::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed = true;
}

void Feature::mouseReleaseEvent(QMouseEvent* event)
{
    // Clicks are ignored while a download runs and in states other than 0 and 2, so an installed
    // entry cannot be fetched again from its banner.
    if (extshelf::clickReleased(this, event, pressed) && progress < 0.0 && (state == 0 || state == 2) && action)
        action();
}

void Feature::resizeEvent(QResizeEvent*)
{
    // Frees the old pixmap; the next paint scales the picture for the new size.
    m_cached = QPixmap();
}

void Feature::enterEvent(QEnterEvent*)
{
    m_fade.setTarget(true);
}

void Feature::leaveEvent(QEvent*)
{
    m_fade.setTarget(false);
}

void Feature::hideEvent(QHideEvent*)
{
    // A widget can be hidden with the pointer still over it, so the highlight is let go here as
    // well.
    m_fade.setTarget(false);
}

// ---------------------------------------------------------------- overlay

StoreOverlay::StoreOverlay(QWidget* mainWindow, extstore::Store* s)
    : QWidget(mainWindow)
    , store(s)
    , m_window(mainWindow)
{
    // The style template below selects by this name, so it has to match the one in kOverlayStyle.
    setObjectName(QStringLiteral("ExtStore"));
    setProperty("morvellanKeepsFunctionKeys", true);
    applyThemeTemplate(this, kOverlayStyle);
    setFocusPolicy(Qt::StrongFocus);

    search = new QLineEdit(this);
    search->setObjectName(QStringLiteral("ExtField"));
    search->setPlaceholderText(QStringLiteral("Search themes, layouts and tools"));
    search->setClearButtonEnabled(true);
    // Lets eventFilter() see Escape before the line edit does; the link field gets the same
    // filter.
    search->installEventFilter(this);
    connect(search, &QLineEdit::textChanged, this, [this] { rebuild(); });

    linkToggle = new QPushButton(QStringLiteral("Install from a link..."), this);
    linkToggle->setObjectName(QStringLiteral("ExtBtn"));
    linkToggle->setCursor(Qt::PointingHandCursor);
    // Clicking the button leaves the keyboard focus where it is, so typing can go on.
    linkToggle->setFocusPolicy(Qt::NoFocus);
    connect(linkToggle, &QPushButton::clicked, this, [this] { toggleLinkRow(); });

    linkField = new QLineEdit(this);
    linkField->setObjectName(QStringLiteral("ExtField"));
    linkField->setPlaceholderText(QStringLiteral("owner/repo, or the link of a GitHub release"));
    linkField->installEventFilter(this);
    linkField->hide();
    installButton = new QPushButton(QStringLiteral("Install"), this);
    installButton->setObjectName(QStringLiteral("ExtBtn"));
    installButton->setCursor(Qt::PointingHandCursor);
    installButton->setFocusPolicy(Qt::NoFocus);
    installButton->hide();
    // Shared by the Install button and Return in the field. A text of nothing but spaces is
    // ignored.
    auto installLink = [this] {
        if (store && !linkField->text().trimmed().isEmpty())
            extstore::fetchGithubRelease(*store, linkField->text());
    };
    connect(installButton, &QPushButton::clicked, this, installLink);
    connect(linkField, &QLineEdit::returnPressed, this, installLink);

    rail = new Rail(this);
    // The key is copied out first, because rebuild() assigns a new list to rail->categories and c
    // may refer to an element of the old one.
    rail->onPick = [this](const Category& c) {
        rail->currentKey = c.key;
        rail->update();
        rebuild();
    };

    scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar that came and went would change the viewport width with the content's height, and each
    // such change makes eventFilter() ask for another rebuild.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setStyleSheet(kScrollStyle);
    surface = new Surface;
    surfaceLayout = new QVBoxLayout(surface);
    surfaceLayout->setContentsMargins(22, 18, 22, 22);
    surfaceLayout->setSpacing(10);
    // The scroll area takes ownership of the surface here, which is why it was made without a
    // parent.
    scroll->setWidget(surface);
    // The viewport's resizes decide when the column count has to be worked out again.
    scroll->viewport()->installEventFilter(this);
    if (mainWindow) {
        // The overlay is no part of the window's layout, so it follows the window's size through
        // this filter.
        mainWindow->installEventFilter(this);
        setGeometry(mainWindow->rect());
    }
    rebuild();
}

StoreOverlay::~StoreOverlay()
{
    // The running animation calls tick() on this object and has to end before the object does.
    soundpacks::stopAnimation(m_listener);
}

// The panel's place inside the overlay, the common base for painting, child placement and the
// outside-click test. A 1920 x 1080 window gives 1540 x 860 at (190, 110); at 1280 x 800 it is
// 1200 x 730, and the top is raised from 35 to the minimum of 36. slideOffset shifts all of it
// during the fades.
QRect StoreOverlay::panelRect() const
{
    const int W = width();
    const int H = height();
    const int pw = std::min(W - 80, 1540);
    const int ph = std::min(H - 70, 860);
    const int left = (W - pw) / 2;
    const int top = int(std::lround(slideOffset)) + std::max(36, (H - ph) / 2);
    return QRect(left, top, pw, ph);
}

// Places the children by hand from panelRect(). It has to run after any change of the size,
// slideOffset or linkRowShown, or the children part from the painted frame.
void StoreOverlay::placeChildren()
{
    const QRect panel = panelRect();
    const int left = panel.left();
    const int top = panel.top();
    const int right = panel.right();
    const int bottom = panel.bottom();
    const int h = headerHeight();
    const int hint = linkToggle->sizeHint().width();
    const int toggleX = right - hint - 26;
    linkToggle->setGeometry(toggleX, top + 14, hint + 6, 36);
    // The search field takes what is left between the rail's edge and the link button, so a wider
    // button label shortens it.
    search->setGeometry(left + 222, top + 14, (toggleX - left) - 236, 36);
    if (linkRowShown) {
        const int ih = installButton->sizeHint().width();
        const int bx = right - ih - 30;
        installButton->setGeometry(bx, top + 72, ih + 10, 36);
        linkField->setGeometry(search->x(), top + 72, bx - 10 - search->x(), 36);
    }
    // Rail and scroll area leave free the pixels of the painted dividing lines and the 40 px of
    // the footer.
    rail->setGeometry(left + 1, top + h, 219, bottom - h - top - 40);
    scroll->setGeometry(left + 221, top + h, panel.width() - 222, bottom - h - top - 40);
}

// One column per 314 px, held between 2 and 5: a viewport of 1000 gives 970 / 314 = 3, and one of
// 500 still gets 2.
int StoreOverlay::columnCount() const
{
    return std::clamp((scroll->viewport()->width() - 30) / 314, 2, 5);
}

// An entry must pass both the category and the search. "installed" and "updates" test the install
// state, 1 and 2; the other keys are compared with the entry's kind, with "all" letting each kind
// through. A new rail key therefore has to equal a kindLabel() text or get its own branch.
bool StoreOverlay::matches(const extcat::Entry& e, const QString& key, const Packages::PackageList& packages) const
{
    bool kindOk = false;
    if (key == QLatin1String("installed"))
        kindOk = e.installState(packages) == 1;
    else if (key == QLatin1String("updates"))
        kindOk = e.installState(packages) == 2;
    else
        kindOk = key == QLatin1String("all") || key == extstore::kindLabel(e);
    return kindOk && textMatches(e, search->text().trimmed());
}

// Returns the label so that the caller can add to it, as the error message does with its tooltip.
QWidget* StoreOverlay::addMessage(const QString& text)
{
    auto* label = new QLabel(text, surface);
    label->setWordWrap(true);
    label->setFont(makeUiFont(13, 400, false));
    applyThemeTemplate(label, QStringLiteral("color: ${textMuted}; background: transparent; border: none;"));
    surfaceLayout->addWidget(label);
    return label;
}

// Orders the candidates for the banner row. Featured entries come first, those with a picture
// ahead of those without; if they are too few, other entries fill up to three. With A featured, B
// and C not from the community and D from it, the result is A, B, D. Featured entries are not
// capped, so the list may be longer than three.
QList<extcat::Entry> StoreOverlay::featuredPicks(const QList<extcat::Entry>& entries)
{
    QList<extcat::Entry> picks;
    for (const extcat::Entry& e : entries)
        if (e.featured && !e.thumb.isEmpty())
            picks.append(e);
    // A stable sort keeps entries of equal rank in the list's order, so the banners do not swap
    // places between rebuilds.
    std::stable_sort(picks.begin(), picks.end(),
                     [](const extcat::Entry& a, const extcat::Entry& b) { return a.featuredRank < b.featuredRank; });
    for (const extcat::Entry& e : entries)
        if (e.featured && e.thumb.isEmpty())
            picks.append(e);
    // The filling steps compare by id, so an entry already chosen is not shown in two banners.
    auto picked = [&picks](const extcat::Entry& e) {
        return std::any_of(picks.begin(), picks.end(), [&e](const extcat::Entry& p) { return p.id == e.id; });
    };
    // Stops at two, which leaves the third place for a community entry if there is one.
    for (const extcat::Entry& e : entries)
        if (picks.size() < 2 && !e.community && !picked(e))
            picks.append(e);
    for (const extcat::Entry& e : entries)
        if (picks.size() < 3 && e.community && !picked(e))
            picks.append(e);
    // Runs when one of the groups above was too small, and takes whatever is left in list order.
    for (const extcat::Entry& e : entries)
        if (picks.size() < 3 && !picked(e))
            picks.append(e);
    return picks;
}

Feature* StoreOverlay::makeFeature(const extcat::Entry& e, bool big, const Packages::PackageList& packages)
{
    auto* card = new Feature(e, big, surface);
    // The colours are set even if there is a picture, since the gradient is painted beneath it and
    // remains if the data cannot be decoded.
    soundpacks::placeholderColors(e.name, card->colorA, card->colorB);
    if (!e.thumb.isEmpty())
        card->image = QImage::fromData(e.thumb);
    card->state = e.installState(packages);
    card->setCursor(card->state == 0 || card->state == 2 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // A rebuild during a download makes new banners; starting at 0 marks this one as busy until
    // the next downloadProgress() brings the real fraction.
    if (store && store->currentId == e.id)
        card->progress = 0.0;
    QPointer<StoreOverlay> self(this);
    // The entry is captured by value, because the store's list may have been replaced by the time
    // of the click. The QPointer covers the overlay being gone.
    card->action = [self, e] {
        if (self && self->store)
            extstore::downloadEntry(*self->store, e);
    };
    card->setToolTip(extstore::describeEntry(e));
    // downloadProgress() finds the banner through this map.
    banners.insert(e.id, card);
    card->update();
    return card;
}

void StoreOverlay::addFeatured(const QList<extcat::Entry>& entries, const Packages::PackageList& packages)
{
    const QList<extcat::Entry> picks = featuredPicks(entries);
    // The layout needs one large and two small banners, so with fewer than three entries the row
    // is left out.
    if (picks.size() <= 2)
        return;
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    Feature* big = makeFeature(picks[0], true, packages);
    big->setFixedHeight(250);
    row->addWidget(big, 2);
    auto* column = new QVBoxLayout;
    column->setSpacing(16);
    for (int i = 1; i < 3; ++i) {
        Feature* small = makeFeature(picks[i], false, packages);
        // Two small banners and the gap add up to the large one: 117 + 16 + 117 = 250.
        small->setFixedHeight(117);
        column->addWidget(small);
    }
    row->addLayout(column, 1);
    surfaceLayout->addLayout(row);
    surfaceLayout->addSpacing(10);
}

void StoreOverlay::addGrid(const QString& title, const QString& subtitle, const QList<extcat::Entry>& entries,
                           const Packages::PackageList& packages)
{
    // An empty group gets no heading either.
    if (entries.isEmpty())
        return;
    auto* header = new QWidget(surface);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 10, 0, 0);
    auto* titleLabel = new QLabel(title, header);
    titleLabel->setFont(makeUiFont(15, 500, false));
    applyThemeTemplate(titleLabel, QStringLiteral("color: ${textBright}; background: transparent; border: none;"));
    headerRow->addWidget(titleLabel);
    headerRow->addSpacing(8);
    const QString muted = QStringLiteral("color: ${textMuted}; background: transparent; border: none;");
    auto* subtitleLabel = new QLabel(subtitle, header);
    subtitleLabel->setFont(makeUiFont(12, 400, false));
    applyThemeTemplate(subtitleLabel, muted);
    headerRow->addWidget(subtitleLabel, 1);
    auto* countLabel = new QLabel(QString::number(entries.size()), header);
    countLabel->setFont(makeUiFont(12, 400, false));
    applyThemeTemplate(countLabel, muted);
    headerRow->addWidget(countLabel);
    surfaceLayout->addWidget(header);

    const int viewport = scroll->viewport()->width();
    // The share of one column after gaps and margins: a viewport of 1000 with 3 columns gives
    // (1000 - 42 - 30) / 3 = 309, and a picture height of 0.36 * 309 = 111.
    const int cardWidth = (viewport - columns * 14 - 30) / columns;
    const int pictureHeight = std::clamp(int(cardWidth * 0.36), 90, 150);
    auto* grid = new QGridLayout;
    grid->setSpacing(14);
    for (int c = 0; c < columns; ++c) {
        grid->setColumnStretch(c, 1);
        // Columns without a card keep their share, so every grid has one card width.
        grid->setColumnMinimumWidth(c, std::max(150, cardWidth));
    }
    for (int i = 0; i < entries.size(); ++i) {
        const extcat::Entry& e = entries[i];
        auto* card = new extshelf::Card(e, surface);
        card->setAttribute(Qt::WA_Hover);
        soundpacks::placeholderColors(e.name, card->placeholder1, card->placeholder2);
        if (!e.thumb.isEmpty())
            card->thumbnail = QImage::fromData(e.thumb);
        card->setToolTip(extstore::describeEntry(e));
        card->coverHeight = pictureHeight;
        card->scale = 1.2;
        // The text part is 64 px times the scale of 1.2, rounded to 77; with a picture of 111 the
        // card is 188 px high. The factor must stay equal to card->scale.
        card->setFixedHeight(int(std::lround(1.2 * 64)) + pictureHeight);
        card->setMinimumWidth(150);
        extshelf::applyCardState(card, packages);
        if (store && e.id == store->currentId)
            card->progress = 0.0;
        QPointer<StoreOverlay> self(this);
        card->onClick = [self, e] {
            if (self && self->store)
                extstore::downloadEntry(*self->store, e);
        };
        cards.append(card);
        // Fills row by row: with 3 columns, card 4 lands in row 1, column 1.
        grid->addWidget(card, i / columns, i % columns);
    }
    surfaceLayout->addLayout(grid);
}

// Makes the whole content anew for the present search, category and store state. It shows exactly
// one of these: nothing without a store, the waiting text, the error with its retry button, a
// "nothing here" text, or the banners and grids. Pointers to banners and cards from before the
// call must not be used afterwards.
void StoreOverlay::rebuild()
{
    ++rebuildCount;
    // Both lists are emptied before the layout, so they do not keep pointing at widgets that are
    // being removed.
    banners.clear();
    cards.clear();
    extshelf::clearLayout(surfaceLayout);
    // Scanned once and handed on, so the counts, filters and buttons of one rebuild agree with
    // each other.
    const Packages::PackageList packages = scanPackages();
    int installed = 0;
    int updates = 0;
    if (store) {
        for (const extcat::Entry& e : std::as_const(store->entries)) {
            const int s = e.installState(packages);
            // The comparison adds 1 or 0. The counts cover the full list, not the search result.
            installed += s == 1;
            updates += s == 2;
        }
    }
    rail->categories = {
        { QStringLiteral("all"), QStringLiteral("All"), -1 },
        { QStringLiteral("themes"), QStringLiteral("Themes"), -1 },
        { QStringLiteral("layouts"), QStringLiteral("Layouts"), -1 },
        { QStringLiteral("panels"), QStringLiteral("Pages and panels"), -1 },
        { QStringLiteral("tools"), QStringLiteral("Tools"), -1 },
        { QStringLiteral("installed"), QStringLiteral("Installed"), installed >= 1 ? installed : -1 },
        { QStringLiteral("updates"), QStringLiteral("Updates"), updates >= 1 ? updates : -1 },
    };
    rail->update();
    // Must be set before addGrid(), which divides by it. Together with the width it is also what
    // eventFilter() compares against to see whether a resize matters.
    columns = columnCount();
    lastViewportWidth = scroll->viewport()->width();

    if (!store) {
        surfaceLayout->addStretch(1);
        return;
    }
    // A request under way hides entries already loaded as well, so a retry shows the waiting text
    // and not the old error.
    if (!store->loaded || store->listReply) {
        addMessage(QStringLiteral("Asking for the list..."));
        surfaceLayout->addStretch(1);
        return;
    }
    if (!store->error.isEmpty()) {
        addMessage(QStringLiteral("The list could not be loaded: %1.").arg(store->error))->setToolTip(store->errorDetail);
        auto* retry = new QPushButton(QStringLiteral("Try Again"), surface);
        retry->setObjectName(QStringLiteral("ExtBtn"));
        retry->setCursor(Qt::PointingHandCursor);
        retry->setFixedHeight(30);
        extshelf::retryListOnClick(retry, this);
        surfaceLayout->addWidget(retry, 0, Qt::AlignLeft);
        surfaceLayout->addStretch(1);
        return;
    }
    QList<extcat::Entry> matching;
    for (const extcat::Entry& e : std::as_const(store->entries))
        if (matches(e, rail->currentKey, packages))
            matching.append(e);
    if (matching.isEmpty()) {
        addMessage(store->entries.isEmpty() ? QStringLiteral("Nothing on the shelf yet.")
                                            : QStringLiteral("Nothing here matches. Try All, or another word."));
        surfaceLayout->addStretch(1);
        return;
    }
    // Banners appear in the unfiltered view only; their entries are listed again in the grids
    // below.
    if (rail->currentKey == QLatin1String("all") && search->text().trimmed().isEmpty())
        addFeatured(matching, packages);
    QList<extcat::Entry> reviewed, community;
    for (const extcat::Entry& e : std::as_const(matching))
        (e.community ? community : reviewed).append(e);
    addGrid(QStringLiteral("Reviewed"), QStringLiteral("read line by line by us"), reviewed, packages);
    addGrid(QStringLiteral("Community"), QStringLiteral("from their makers on GitHub"), community, packages);
    // The stretch takes up spare height, so a short list stays at the top.
    surfaceLayout->addStretch(1);
}

void StoreOverlay::toggleLinkRow()
{
    linkRowShown = !linkRowShown;
    linkField->setVisible(linkRowShown);
    installButton->setVisible(linkRowShown);
    // The header grows or shrinks with the link row, so the rail and the scroll area have to move
    // too.
    placeChildren();
    if (linkRowShown)
        linkField->setFocus();
    update();
}

// Closes the row whatever its state. The typed link stays in the field; installFinished() clears
// it where that is wanted.
void StoreOverlay::closeLinkRow()
{
    linkRowShown = false;
    linkField->hide();
    installButton->hide();
    placeChildren();
    update();
}

void StoreOverlay::paintEvent(QPaintEvent* event)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Dims the window behind the panel; the overlay covers all of it.
    p.fillRect(event->rect(), QColor(4, 7, 9, 150));
    const QRect panel = panelRect();
    const QRectF r = QRectF(panel).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setBrush(Qt::NoBrush);
    // Eight rings form a soft shadow, fainter towards the outside: the first lies 2 px out with
    // alpha 20, the last 16 px out with alpha 6. The top edge grows by 4 px less and the bottom by
    // 4 px more, so the shadow seems to fall downwards.
    for (int i = 1; i <= 8; ++i) {
        const int d = 2 * i;
        p.setPen(QPen(QColor(0, 0, 0, 22 - d), 2.0));
        p.drawRoundedRect(r.adjusted(-d, -(d - 4), d, d + 4), d + 12, d + 12);
    }
    p.setPen(QPen(pal[PaletteRole::border], 1.0));
    p.setBrush(pal[PaletteRole::panelBg]);
    p.drawRoundedRect(r, 12, 12);
    const int left = panel.left();
    const int bottom = panel.bottom();
    // The header line lies 64 px down, or 114 with the link row open. The added 0.5 keeps the line
    // sharp.
    const double lineY = int(r.top()) + (linkRowShown ? 114 : 64) + 0.5;
    p.drawLine(QPointF(r.left(), lineY), QPointF(r.right(), lineY));
    p.drawLine(QPointF(left + 220.5, lineY), QPointF(left + 220.5, bottom - 40));
    p.drawLine(QPointF(r.left(), bottom - 39.5), QPointF(r.right(), bottom - 39.5));

    p.setFont(makeUiFont(19, 500, false));
    p.setPen(pal[PaletteRole::textBright]);
    p.drawText(QRect(left + 22, panel.top(), 198, 64), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Get Extensions"));

    const QFont ff = makeUiFont(12, 400, false);
    p.setFont(ff);
    const QRect footer(left + 22, bottom - 40, panel.width() - 44, 40);
    const QString text = status.isEmpty() ? QStringLiteral("Everything that runs code asks before it is installed.") : status;
    p.setPen(warning ? pal[PaletteRole::warning] : pal[PaletteRole::textStandard]);
    // Leaves 120 px for the closing hint at the right, which is drawn into the same rectangle.
    p.drawText(footer, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(ff).elidedText(text, Qt::ElideRight, footer.width() - 120));
    p.setPen(pal[PaletteRole::textMuted]);
    p.drawText(footer, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Esc  Close"));
    // tick() holds the opening fade back until this is set.
    paintedOnce = true;
}

void StoreOverlay::mousePressEvent(QMouseEvent* event)
{
    // A click on the dimmed part closes the shop; one on a free spot of the panel does nothing.
    if (!panelRect().contains(event->position().toPoint()))
        dismiss();
}

void StoreOverlay::resizeEvent(QResizeEvent*)
{
    placeChildren();
}

void StoreOverlay::keyPressEvent(QKeyEvent* event)
{
    // Serves the case where the overlay itself has the focus; the two text fields are handled in
    // eventFilter().
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Watches the two text fields for Escape, and the main window and the viewport for resizes. A
// window resize travels on by itself: the new geometry calls placeChildren(), that may resize the
// viewport, and that may ask for a rebuild.
bool StoreOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && (watched == search || watched == linkField)
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // Escape works in two steps here: the first closes the link row, the next one, now in the
        // search field, closes the shop.
        if (watched == linkField && linkRowShown) {
            closeLinkRow();
            search->setFocus();
        } else {
            dismiss();
        }
        return true;
    }
    if (event->type() == QEvent::Resize) {
        if (watched == m_window && !closing) {
            setGeometry(m_window->rect());
        } else if (watched == scroll->viewport()) {
            const int width = scroll->viewport()->width();
            // Several resizes in one event-loop turn lead to a single rebuild. It is put off
            // because rebuilding replaces widgets and layouts that Qt may still be laying out
            // during this event.
            if ((width != lastViewportWidth || columnCount() != columns) && !m_rebuildPending) {
                m_rebuildPending = true;
                // With the overlay as context, the call is dropped if the overlay is destroyed
                // first.
                QTimer::singleShot(0, this, [this] {
                    m_rebuildPending = false;
                    rebuild();
                });
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Starts the closing fade; later calls do nothing, so the fade is not restarted and finishClose()
// runs once. The widget goes on existing until the fade is over.
void StoreOverlay::dismiss()
{
    if (closing)
        return;
    closing = true;
    if (m_window)
        m_window->removeEventFilter(this);
    // The effect still exists if the shop is closed during its opening fade, and is then used
    // again. After a finished opening it has been removed, and a new one is needed.
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(this);
        m_effect->setOpacity(1.0);
        setGraphicsEffect(m_effect);
    }
    // Clicks made during the fade reach the window underneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fadeOut.start();
    kick();
}

// Starts the animation unless one is running; a non-zero m_listener means that it is. tick() ends
// it when its fade is done.
void StoreOverlay::kick()
{
    if (m_listener)
        return;
    m_sinceKick.start();
    m_listener = soundpacks::startAnimation(this, [this] { tick(); });
}

void StoreOverlay::tick()
{
    // With panel animation off every move ends at its first step.
    const bool animate = uiprefs::current().animatePanels;
    if (closing) {
        // Closing takes 110 ms and speeds up: after 55 ms t is 0.5, so the opacity is 0.75 and the
        // panel has sunk by 1.5 px of 6.
        const double t = animate ? std::clamp(m_fadeOut.elapsed() / 110.0, 0.0, 1.0) : 1.0;
        if (m_effect)
            m_effect->setOpacity(std::max(1.0 - t * t, 0.0));
        slideOffset = 6.0 * t * t;
        placeChildren();
        update();
        if (t >= 1.0) {
            finishClose();
            soundpacks::stopAnimation(m_listener);
        }
        return;
    }
    // No effect while not closing means that the opening has already finished, so there is nothing
    // left to animate.
    if (!m_effect) {
        soundpacks::stopAnimation(m_listener);
        return;
    }
    // The clock starts after the first paint. A slow first paint would otherwise use up the 140
    // ms, and the shop would jump into view.
    if (!paintedOnce && animate)
        return;
    if (!m_fadeInStarted) {
        m_fadeInStarted = true;
        m_fadeIn.start();
    }
    const double t = animate ? std::clamp(m_fadeIn.elapsed() / 140.0, 0.0, 1.0) : 1.0;
    // Opening slows down towards its end: at 70 ms t is 0.5 and b is 0.125, so the opacity is
    // 0.875 and 1.25 of the 10 px are left to slide.
    const double b = std::pow(1.0 - t, 3.0);
    slideOffset = 10.0 * b;
    placeChildren();
    update();
    if (t < 1.0) {
        m_effect->setOpacity(std::max(1.0 - b, 0.01));
        return;
    }
    // Qt deletes the effect here, so the pointer has to be cleared with it. Without an effect the
    // finished shop is painted directly, not through an off-screen picture.
    setGraphicsEffect(nullptr);
    m_effect = nullptr;
    soundpacks::stopAnimation(m_listener);
}

// Hides the overlay at once but deletes it from the event loop, because tick() is still running on
// this object and uses m_listener after the call.
void StoreOverlay::finishClose()
{
    hide();
    // Copied, since the member is gone once the overlay is deleted, and the callback runs after
    // that.
    const std::function<void()> closed = onClosed;
    QPointer<StoreOverlay> self(this);
    // The overlay cannot be the timer's context, or its own earlier destruction would drop the
    // callback. If the main window goes first, the callback is dropped with it.
    QObject* host = m_window ? static_cast<QObject*>(m_window.data()) : QCoreApplication::instance();
    QTimer::singleShot(0, host, [self, closed] {
        if (self)
            delete self.data();
        if (closed)
            closed();
    });
}

void StoreOverlay::listChanged()
{
    rebuild();
}

// Takes a fraction from 0 to 1. The id "link" stands for an install from the link field, which has
// no card; its progress goes to the footer as whole per cent, so 0.426 reads 42%.
void StoreOverlay::downloadProgress(const QString& id, double fraction)
{
    if (id == QLatin1String("link")) {
        status = QStringLiteral("Getting it from GitHub... %1%").arg(int(fraction * 100));
        warning = false;
        update();
        // Stays disabled until installFinished(), so the button cannot start a second link install
        // meanwhile.
        installButton->setEnabled(false);
        return;
    }
    // An entry can have a banner and a card at once, so both are looked up.
    if (Feature* banner = banners.value(id)) {
        banner->progress = fraction;
        banner->update();
    }
    for (const QPointer<extshelf::Card>& card : std::as_const(cards))
        if (card && card->entry.id == id) {
            card->progress = fraction;
            card->update();
        }
}

// Turns the outcome into the footer text and refreshes the view. Declined is tested first, and an
// install whose script failed to start still counts as installed, though with a warning.
void StoreOverlay::installFinished(const QString& id, const extstore::Outcome& outcome)
{
    installButton->setEnabled(true);
    const QString name = outcome.name.isEmpty() ? id : outcome.name;
    if (outcome.declined) {
        status = QStringLiteral("%1 was not installed.").arg(name);
        warning = false;
    } else if (outcome.installed && outcome.scriptError.isEmpty()) {
        status = outcome.updated ? QStringLiteral("%1 is updated.").arg(name)
                                 : QStringLiteral("%1 is installed. Settings > Packages has its switches.").arg(name);
        warning = false;
    } else if (outcome.installed) {
        status = QStringLiteral("%1 is installed, but its script did not start: %2").arg(name, outcome.scriptError);
        warning = true;
    } else {
        status = QStringLiteral("Not installed: %1").arg(outcome.error);
        warning = true;
    }
    // After a failure the row stays open with its text, so the link can be corrected.
    if (outcome.installed && id == QLatin1String("link")) {
        linkField->clear();
        closeLinkRow();
    }
    update();
    // Scans the packages again, which renews the button states, the rail's counts and the busy
    // marks.
    rebuild();
}

StoreOverlay* currentOverlay()
{
    return alive().data();
}

// Opens the shop with its fade, or returns null if an argument is missing or an overlay still
// exists. One that is fading out counts as existing, so a call during those 110 ms opens nothing.
StoreOverlay* openStore(QWidget* mainWindow, extstore::Store* store)
{
    if (alive() || !mainWindow || !store)
        return nullptr;
    auto* overlay = new StoreOverlay(mainWindow, store);
    alive() = overlay;
    overlay->m_effect = new QGraphicsOpacityEffect(overlay);
    // Set before show(), so no frame appears at full strength. It must not be 0: Qt's opacity
    // effect skips drawing then, paintEvent() would not run, and tick() would wait for paintedOnce
    // for good.
    overlay->m_effect->setOpacity(0.01);
    overlay->setGraphicsEffect(overlay->m_effect);
    overlay->placeChildren();
    overlay->show();
    overlay->raise();
    overlay->search->setFocus();
    overlay->kick();
    store->fetchList(false);
    return overlay;
}

// Finds the store through the window's BrowserPanel and also registers the overlay there as a
// shelf listener, which the other overload does not do. Returns null without a panel, or when the
// shop could not be opened.
StoreOverlay* openStore(QWidget* mainWindow)
{
    if (alive() || !mainWindow)
        return nullptr;
    auto* panel = mainWindow->findChild<BrowserPanel*>();
    if (!panel)
        return nullptr;
    extstore::Store* store = panel->extensionStore();
    StoreOverlay* overlay = openStore(mainWindow, store);
    if (overlay)
        panel->addShelfListener(overlay);
    return overlay;
}

} // namespace extstoreview
