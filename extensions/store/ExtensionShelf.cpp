/*
 * Shows the store's entries as a two-column shelf of painted cards, with a row for installing from
 * a link and a status line. Shelf::rebuild turns the store's state into a note or into sections of
 * cards, filed by entry id. A click on a card starts a download through the store;
 * downloadProgress and installFinished then find the card by that id, while the id "link" drives
 * the status line and the Install button. On a card, state tells what is installed, and a progress
 * below zero means that no download runs.
 */
#include "extensions/store/ExtensionShelf.h"

#include "ui/browser/library/LibraryFolders.h"

#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCryptographicHash>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kNote = QStringLiteral("color: ${textMuted}; font-size: 11px; background: transparent; border: none;");

} // namespace

namespace soundpacks {

void placeholderColors(const QString& name, QColor& first, QColor& second)
{
    nameColors(name, first, second);
}

} // namespace soundpacks

namespace extshelf {

// Blends each channel linearly: t = 0 gives a, t = 1 gives b, and red 0.2 and 0.6 at t = 0.5 give
// 0.4. The alpha of both inputs is dropped and the result is opaque.
QColor mixColor(const QColor& a, const QColor& b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), 1.0f);
}

bool paintSkinnedTile(QPainter&, const QRectF&, double)
{
    // No worn skin offers a tile picture here: the card paints its own.
    return false;
}

// takeAt hands over each item, so it is deleted here. Widgets are hidden at once but freed through
// deleteLater, which keeps one alive until control is back in the event loop, should the clearing
// start inside its own click handler.
void clearLayout(QLayout* layout)
{
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        } else if (QLayout* inner = item->layout()) {
            // The cards in a grid from addSection are children of the container, not of the grid,
            // so they must be taken out before the grid itself is deleted as the item below.
            clearLayout(inner);
        }
        delete item;
    }
}

// A running download wins over the state: progress 0.5 reads "50%" whatever the state is, and the
// cast cuts fractions, so 0.999 reads "99%". An unknown state gives an empty label.
QString installButtonText(int state, double progress)
{
    if (progress >= 0.0)
        return QStringLiteral("%1%").arg(int(progress * 100));
    switch (state) {
    case 0: return QStringLiteral("Get");
    case 1: return QStringLiteral("Installed");
    case 2: return QStringLiteral("Update");
    case 3: return QStringLiteral("Needs a newer Morvellan");
    default: return {};
    }
}

// A release of any button clears the flag, so one press yields at most one click. Pressing on the
// widget, dragging off and releasing outside gives false and leaves nothing behind for the next
// release.
bool clickReleased(const QWidget* widget, QMouseEvent* event, bool& pressed)
{
    const bool was = pressed;
    pressed = false;
    return event->button() == Qt::LeftButton && was && widget->rect().contains(event->position().toPoint());
}

Card::Card(const extcat::Entry& e, QWidget* parent)
    : QWidget(parent)
    , entry(e)
{
    setAttribute(Qt::WA_Hover);
    setFixedHeight(142);
    setMinimumWidth(150);
}

QString Card::buttonText() const
{
    return installButtonText(state, progress);
}

QString Card::subtitle() const
{
    QString text = entry.blurb;
    if (text.isEmpty())
        text = entry.code ? QStringLiteral("Runs a script") : QStringLiteral("A theme, layout or other data");
    const QString owner = entry.owner();
    if (entry.community && !owner.isEmpty())
        text = QStringLiteral("by %1  %2  %3").arg(owner, QString(QChar(0x00B7)), text);
    return text;
}

void Card::setHover(double amount)
{
    hover = amount;
    update();
}

// Draws the button against the right edge, as wide as its label plus px(18), and returns its box
// because paintEvent gives the tier badge the room left of it.
QRectF Card::paintButton(QPainter& p, double y, double h)
{
    const ThemePalette& pal = currentPalette();
    QFont f = font();
    f.setPixelSize(px(10));
    p.setFont(f);
    const QString label = buttonText();
    const double w = QFontMetricsF(f).horizontalAdvance(label) + px(18);
    const QRectF r(width() - px(10) - w, y, w, px(16));
    const bool filled = state == 0 || state == 2 || progress >= 0.0;
    if (filled) {
        p.setPen(Qt::NoPen);
        p.setBrush(mixColor(pal[PaletteRole::accent], pal[PaletteRole::accent].lighter(118), h));
    } else {
        p.setPen(QPen(pal[PaletteRole::border], 1.0));
        p.setBrush(Qt::NoBrush);
    }
    p.drawRoundedRect(r, px(8), px(8));
    p.setPen(filled ? pal[PaletteRole::textOnAccent] : pal[PaletteRole::textMuted]);
    p.drawText(r, Qt::AlignCenter, label);
    return r;
}

// available is the rightmost x the badge may reach, not a width from its own left edge. The
// Community box is left out whole when it does not fit, while the Reviewed tick is drawn
// regardless and only its word can drop out.
void Card::paintTierBadge(QPainter& p, double y, double available)
{
    const ThemePalette& pal = currentPalette();
    QFont f = font();
    f.setPixelSize(px(10));
    p.setFont(f);
    const QFontMetricsF fm(f);
    if (entry.community) {
        const QString text = QStringLiteral("Community");
        const double tw = fm.horizontalAdvance(text);
        // The box starts at x 10 and is 12 wider than its text, so its right edge lies at tw + 22:
        // a text 54 wide needs 76.
        if (tw + 22 <= available) {
            const QRectF r(10, y, tw + 12, px(16));
            p.setPen(QPen(pal[PaletteRole::border], 1.0));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r, 4, 4);
            p.setPen(pal[PaletteRole::textStandard]);
            p.drawText(r, Qt::AlignCenter, text);
        }
        return;
    }
    const QString text = QStringLiteral("Reviewed");
    QPen pen(pal[PaletteRole::accent], 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QPointF mark[] = { { 11, y + 8.5 }, { 14, y + 11.5 }, { 19.5, y + 5 } };
    p.drawPolyline(mark, 3);
    if (available - 24 >= fm.horizontalAdvance(text)) {
        p.setPen(pal[PaletteRole::accent]);
        p.drawText(QRectF(24, y, available - 24, px(16)), Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

void Card::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Cards whose state refuses a click react more weakly: at full hover h is 0.4, so the white
    // veil on the band gets alpha int(8.8) = 8 instead of 22.
    const double h = (state == 1 || state == 3) ? hover * 0.4 : hover;
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(r, 6, 6);
    const bool skinned = paintSkinnedTile(p, rect(), h);
    if (!skinned)
        p.fillPath(shape, mixColor(pal[PaletteRole::panelBgAlt], pal[PaletteRole::hoverBg], h));
    // The clip rounds the top corners of the gradient, cover and veils to the card's shape. It has
    // to be lifted before the outline is drawn, or the outer half of that line would be cut off.
    p.save();
    p.setClipPath(shape);
    const QRectF band(0, 0, width(), coverHeight);
    QLinearGradient g(QPointF(0, 0), QPointF(width() - 1, coverHeight));
    g.setColorAt(0, mixColor(placeholder1, placeholder1.lighter(125), h));
    g.setColorAt(1, placeholder2);
    p.fillRect(band, g);
    if (!thumbnail.isNull()) {
        const qreal dpr = devicePixelRatioF();
        const QSize target = (band.size() * dpr).toSize();
        // Reusing m_cover keeps the smooth scaling out of the hover repaints until the band's size
        // in device pixels changes. That size is the only key, so thumbnail has to be set before
        // the first paint, as addSection does.
        if (m_cover.isNull() || m_coverFor != target) {
            // The picture is scaled to cover the band and the overhang is cut evenly: for a target
            // of 400 by 160 a square picture becomes 400 by 400, and the copy starts at y = 120.
            const QImage scaled = thumbnail.scaled(target, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            m_cover = QPixmap::fromImage(scaled.copy((scaled.width() - target.width()) / 2,
                                                     (scaled.height() - target.height()) / 2, target.width(),
                                                     target.height()));
            m_cover.setDevicePixelRatio(dpr);
            m_coverFor = target;
        }
        p.drawPixmap(QPointF(0, 0), m_cover);
    }
    // From progress 0 on, a dark veil and a 3-pixel bar replace the hover light; at 0.25 a card
    // 200 wide shows 50 pixels of bar. The clamp keeps a fraction above 1 inside the card.
    if (progress >= 0.0) {
        p.fillRect(band, QColor(0, 0, 0, 120));
        p.fillRect(QRectF(0, coverHeight - 3, width() * std::clamp(progress, 0.0, 1.0), 3), pal[PaletteRole::accent]);
    } else if (h > 0) {
        p.fillRect(band, QColor(255, 255, 255, int(h * 22)));
    }
    p.restore();
    if (!skinned) {
        p.setPen(QPen(mixColor(pal[PaletteRole::border], pal[PaletteRole::accentDim], h), 1.0));
        p.setBrush(Qt::NoBrush);
        p.drawPath(shape);
    }
    QFont f = font();
    f.setPixelSize(px(12));
    p.setFont(f);
    p.setPen(pal[PaletteRole::textBright]);
    const QRectF nameBox(px(10), coverHeight + px(7), width() - px(20), px(16));
    p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(entry.name, Qt::ElideRight, nameBox.width()));
    f.setPixelSize(px(10));
    p.setFont(f);
    p.setPen(pal[PaletteRole::textMuted]);
    const QRectF subBox(px(10), coverHeight + px(24), width() - px(20), px(14));
    p.drawText(subBox, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(f).elidedText(subtitle(), Qt::ElideRight, subBox.width()));
    const double rowY = coverHeight + px(42);
    const QRectF button = paintButton(p, rowY, h);
    paintTierBadge(p, rowY, button.left() - 16);
}

void Card::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        pressed = true;
}

void Card::mouseReleaseEvent(QMouseEvent* event)
{
    // clickReleased has to come first, since it clears pressed even when the state or a running
    // download then stops the click.
    if (clickReleased(this, event, pressed) && (state == 0 || state == 2) && progress < 0.0 && onClick)
        onClick();
}

void Card::enterEvent(QEnterEvent*)
{
    m_fade.setTarget(true);
}

void Card::leaveEvent(QEvent*)
{
    m_fade.setTarget(false);
}

// A card hidden under the pointer may get no leave event, so the fade is turned off here too.
void Card::hideEvent(QHideEvent*)
{
    m_fade.setTarget(false);
}

void applyCardState(Card* card, const Packages::PackageList& packages)
{
    card->state = card->entry.installState(packages);
    card->setCursor(card->state == 0 || card->state == 2 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    card->update();
}

// The intro, store button, link row and status line are built once. rebuild replaces only the
// contents of sectionsContainer, so a typed link and the status survive a new list.
Shelf::Shelf(extstore::Store* s, QWidget* parent)
    : QWidget(parent)
    , store(s)
    , cards(new QHash<QString, QPointer<Card>>)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* intro = new QLabel(QStringLiteral("Extensions made for Morvellan. Reviewed ones have been read line by line by "
                                            "us; Community ones come straight from their makers on GitHub. Everything "
                                            "that runs code asks first."),
                             this);
    intro->setWordWrap(true);
    applyThemeTemplate(intro, kNote);
    layout->addWidget(intro);

    auto* storeButton = new QPushButton(QStringLiteral("Open the Store"), this);
    storeButton->setCursor(Qt::PointingHandCursor);
    storeButton->setFocusPolicy(Qt::NoFocus);
    applyThemeTemplate(storeButton, QStringLiteral("QPushButton { background-color: ${accent}; color: ${textOnAccent}; "
                                                   "border: none; border-radius: 4px; padding: 6px 12px; font-size: "
                                                   "11px; }QPushButton:hover { background-color: ${accentBright}; }"));
    connect(storeButton, &QPushButton::clicked, this, [this] {
        if (openStore)
            openStore();
    });
    layout->addWidget(storeButton);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("Row"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(6);
    linkEdit = new QLineEdit(row);
    linkEdit->setPlaceholderText(QStringLiteral("Install from a link: owner/repo or a GitHub release"));
    linkEdit->setClearButtonEnabled(true);
    linkEdit->setFocusPolicy(Qt::ClickFocus);
    applyThemeTemplate(linkEdit, QStringLiteral("QLineEdit { background: ${panelBgAlt}; color: ${textBright}; border: "
                                                "1px solid ${border};  border-radius: 4px; padding: 5px 8px; font-size: "
                                                "11px; }QLineEdit:focus { border-color: ${accent}; }"));
    rowLayout->addWidget(linkEdit, 1);
    installButton = new QPushButton(QStringLiteral("Install"), row);
    installButton->setCursor(Qt::PointingHandCursor);
    installButton->setFocusPolicy(Qt::NoFocus);
    applyThemeTemplate(installButton,
                       QStringLiteral("QPushButton { background-color: transparent; color: ${accent}; border: 1px solid "
                                      "${accentDim}; border-radius: 4px; padding: 5px 12px; font-size: 11px; "
                                      "}QPushButton:hover { background-color: ${hoverBg}; color: ${accentBright}; "
                                      "border-color: ${accent}; }QPushButton:disabled { color: ${textMuted}; "
                                      "border-color: ${border}; }"));
    rowLayout->addWidget(installButton, 0);
    connect(installButton, &QPushButton::clicked, this, [this] { installLink(); });
    connect(linkEdit, &QLineEdit::returnPressed, this, [this] { installLink(); });
    layout->addWidget(row);

    statusLabel = new QLabel(this);
    statusLabel->setWordWrap(true);
    statusLabel->hide();
    layout->addWidget(statusLabel);

    sectionsContainer = new QWidget(this);
    sectionsContainer->setObjectName(QStringLiteral("Row"));
    sectionsLayout = new QVBoxLayout(sectionsContainer);
    sectionsLayout->setContentsMargins(0, 0, 0, 0);
    sectionsLayout->setSpacing(8);
    layout->addWidget(sectionsContainer);
    rebuild();
}

Shelf::~Shelf()
{
    cards.reset();
    openStore = nullptr;
}

void Shelf::installLink()
{
    if (store && !linkEdit->text().trimmed().isEmpty())
        extstore::fetchGithubRelease(*store, linkEdit->text());
}

void Shelf::addNote(const QString& text, const QString& tip)
{
    auto* note = new QLabel(text, sectionsContainer);
    note->setWordWrap(true);
    note->setToolTip(tip);
    applyThemeTemplate(note, kNote);
    sectionsLayout->addWidget(note);
}

// Checks the store's state in a fixed order, and each early return leaves one kind of content. The
// error is looked at only once loaded is true; before that the waiting note stands.
void Shelf::rebuild()
{
    cards.reset(new QHash<QString, QPointer<Card>>);
    clearLayout(sectionsLayout);
    if (!store)
        return;
    if (!store->loaded) {
        addNote(QStringLiteral("Asking for the list..."));
        return;
    }
    if (!store->error.isEmpty()) {
        addNote(QStringLiteral("The list could not be loaded: %1.").arg(store->error), store->errorDetail);
        auto* retry = new QPushButton(QStringLiteral("Try Again"), sectionsContainer);
        retry->setCursor(Qt::PointingHandCursor);
        retry->setFocusPolicy(Qt::NoFocus);
        applyThemeTemplate(retry, QStringLiteral("QPushButton { background: transparent; color: ${accent}; border: 1px "
                                                 "solid ${accentDim}; border-radius: 4px; padding: 4px 10px; font-size: "
                                                 "11px; }QPushButton:hover { background: ${hoverBg}; border-color: "
                                                 "${accent}; }"));
        retryListOnClick(retry, this);
        sectionsLayout->addWidget(retry, 0, Qt::AlignLeft);
        return;
    }
    QList<extcat::Entry> reviewed, community;
    for (const extcat::Entry& e : std::as_const(store->entries))
        (e.community ? community : reviewed).append(e);
    const Packages::PackageList packages = scanPackages();
    if (reviewed.isEmpty() && community.isEmpty()) {
        addNote(QStringLiteral("Nothing on the shelf yet."));
        return;
    }
    addSection(QStringLiteral("Reviewed"), QStringLiteral("read line by line by us"), reviewed, packages);
    addSection(QStringLiteral("Community"), QStringLiteral("from their makers on GitHub"), community, packages);
}

void Shelf::addSection(const QString& title, const QString& subtitle, const QList<extcat::Entry>& entries,
                       const Packages::PackageList& packages)
{
    if (entries.isEmpty())
        return;
    auto* header = new QWidget(sectionsContainer);
    header->setObjectName(QStringLiteral("Row"));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(2, 8, 2, 0);
    auto* titleLabel = new QLabel(title, header);
    applyThemeTemplate(titleLabel,
                       QStringLiteral("color: ${textStandard}; font-size: 13px; background: transparent; border: none;"));
    headerLayout->addWidget(titleLabel);
    headerLayout->addSpacing(6);
    auto* subtitleLabel = new QLabel(subtitle, header);
    applyThemeTemplate(subtitleLabel, kNote);
    headerLayout->addWidget(subtitleLabel, 1);

    auto* grid = new QGridLayout;
    grid->setSpacing(8);
    // Equal stretch on both columns keeps a lone card at half the width instead of letting it fill
    // the row.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    for (int i = 0; i < entries.size(); ++i) {
        const extcat::Entry& e = entries[i];
        auto* card = new Card(e, sectionsContainer);
        // The two colours make the gradient behind the picture. It stays visible when there is no
        // thumb, or when fromData cannot decode it and returns a null image.
        soundpacks::placeholderColors(e.name, card->placeholder1, card->placeholder2);
        if (!e.thumb.isEmpty())
            card->thumbnail = QImage::fromData(e.thumb);
        card->setToolTip(extstore::describeEntry(e));
        applyCardState(card, packages);
        // A rebuild during a download makes new cards, so the busy one starts at progress 0 again;
        // that blocks clicks and shows 0% until the next report.
        if (store && e.id == store->currentId)
            card->progress = 0.0;
        QPointer<Shelf> self(this);
        // The click keeps its own copy of the entry, since e refers into a list that ends with the
        // rebuild, and a guarded pointer to the shelf.
        card->onClick = [self, e] {
            if (self && self->store)
                extstore::downloadEntry(*self->store, e);
        };
        cards->insert(e.id, card);
        grid->addWidget(card, i / 2, i % 2);
    }
    sectionsLayout->addWidget(header);
    sectionsLayout->addLayout(grid);
}

void Shelf::setStatus(const QString& text, bool warning)
{
    statusLabel->setText(text);
    applyThemeTemplate(statusLabel, warning ? QStringLiteral("color: ${warning}; font-size: 11px; background: "
                                                             "transparent; border: none;")
                                            : QStringLiteral("color: ${textStandard}; font-size: 11px; background: "
                                                             "transparent; border: none;"));
    statusLabel->setVisible(!text.isEmpty());
}

// Rescans the packages and updates the existing cards in place, so progress shown on other cards
// is kept. Cards already deleted read as null and are skipped.
void Shelf::refreshCardStates()
{
    const Packages::PackageList packages = scanPackages();
    for (const QPointer<Card>& card : std::as_const(*cards))
        if (card)
            applyCardState(card, packages);
}

void Shelf::listChanged()
{
    rebuild();
}

// A link install has no card, so its fraction goes to the status line, 0.5 as 50%, and Install
// stays disabled until installFinished. Any other id without a card is ignored.
void Shelf::downloadProgress(const QString& id, double fraction)
{
    if (id == QLatin1String("link")) {
        setStatus(QStringLiteral("Getting it from GitHub... %1%").arg(int(fraction * 100)), false);
        installButton->setEnabled(false);
        return;
    }
    if (Card* card = cards->value(id)) {
        card->progress = fraction;
        card->update();
    }
}

// Serves card and link installs alike, after success, refusal or failure. Progress returns to -1
// so that the card shows its state again and can take a click if that state allows one.
void Shelf::installFinished(const QString& id, const extstore::Outcome& outcome)
{
    installButton->setEnabled(true);
    if (Card* card = cards->value(id)) {
        card->progress = -1.0;
        card->update();
    }
    const QString display = outcome.name.isEmpty() ? id : outcome.name;
    // A refusal is tested first and reads as plain news, not as a warning. A package whose script
    // failed to start still counts as installed, but is reported in the warning colour.
    if (outcome.declined)
        setStatus(QStringLiteral("%1 was not installed.").arg(display), false);
    else if (outcome.installed && outcome.scriptError.isEmpty())
        setStatus(outcome.updated ? QStringLiteral("%1 is updated.").arg(display)
                                  : QStringLiteral("%1 is installed. Settings > Packages has its switches.").arg(display),
                  false);
    else if (outcome.installed)
        setStatus(QStringLiteral("%1 is installed, but its script did not start: %2").arg(display, outcome.scriptError),
                  true);
    else
        setStatus(QStringLiteral("Not installed: %1").arg(outcome.error), true);
    // The link stays in the field after a refusal or failure, so it can be corrected or tried
    // again.
    if (outcome.installed && id == QLatin1String("link"))
        linkEdit->clear();
    refreshCardStates();
}

} // namespace extshelf
