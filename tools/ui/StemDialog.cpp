/*
 * Builds and paints the two windows of stem separation on one table of four kinds. The dialog
 * shows a checkable card per kind, starts from the choices saved in QSettings, and on the go
 * button writes them back and leaves the result in public members for its caller to read. The
 * banner is a plain child of the window it floats over: it follows that window's resizes through
 * an event filter, takes progress from outside and passes a click on Cancel to a callback. It does
 * not close itself.
 */
#include "tools/ui/StemDialog.h"

#include "ui/audiotools/AudioToolLook.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>

#include <algorithm>
#include <cmath>

namespace stemsep {

namespace {

// One kind's fixed data. `settings` is the tail of the QSettings key and also the word
// kindsFromAnswer() matches, so changing it drops saved choices. `hue` is a fraction of the colour
// circle from 0 to 1, as QColor::fromHsvF takes it. The strings are read as Latin-1.
struct KindRow {
    const char* name;
    const char* settings;
    const char* description;
    double hue;
    int pictogram;
    const char* source;
};

// The row index is the kind number, so the order is fixed: the card array, the saved choices and a
// job's kinds all count on it. In the last row the source name "other" differs from the settings
// name "instruments".
constexpr KindRow kKinds[4] = {
    { "Vocals", "vocals", "Lead and backing vocals.", 0.94, 4, "vocals" },
    { "Drums", "drums", "Kick, snare, hats and cymbals.", 0.09, 3, "drums" },
    { "Bass", "bass", "The bass line.", 0.53, 2, "bass" },
    { "Instruments", "instruments", "Everything else: keys, guitars, synths.", 0.72, 0, "other" },
};

// Any int gives a valid row: 0 to 2 pick their own, while 3, -1 or 7 all end at row 3, so the
// accessors below need no range check.
const KindRow& rowOf(int kind) { return kKinds[kind >= 0 && kind <= 2 ? kind : 3]; }

// Reads the palette at the time of the call, so a repaint picks up the theme that is current then.
QColor role(PaletteRole r) { return currentPalette()[r]; }

// Kind 1 gives "stems/drums". The constructor reads and acceptChoice() writes through this one
// function, which keeps both on the same key.
QString settingsKey(int kind) { return QStringLiteral("stems/%1").arg(stemSettingsName(kind)); }

// The ${...} names are filled in by expandThemeTemplate(). The selectors match the object names
// set in the constructor, so a renamed widget silently loses its style.
const char* kDialogSheet =
    "QDialog { background: transparent; }QLabel#StemTitle { color: ${textBright}; background: transparent; "
    "}QLabel#StemDetail { color: ${textMuted}; background: transparent; }QCheckBox#StemDetail { color: "
    "${textMuted}; background: transparent; spacing: 7px; }QCheckBox#StemDetail:hover { color: ${textBright}; "
    "}QPushButton#StemCancel { color: ${textSecondary}; padding: 6px 18px; border-radius: 6px;  background: "
    "qlineargradient(x1:0,y1:0,x2:0,y2:1, stop:0 rgba(255,255,255,0.07), stop:1 rgba(0,0,0,0.18));  border: 1px "
    "solid rgba(0,0,0,0.55); border-top-color: rgba(255,255,255,0.10); }QPushButton#StemCancel:hover { color: "
    "${textBright}; }QPushButton#StemGo { color: ${textActive}; padding: 6px 20px; border-radius: 6px; background: "
    "${accent};  border: 1px solid rgba(0,0,0,0.45); }QPushButton#StemGo:hover { background: ${accentBright}; "
    "}QPushButton#StemGo:disabled { color: ${textMuted}; background: rgba(127,127,127,0.18); }";

// Applies to the banner only, through its object name; the detail line gets its muted colour by
// being named "Sub".
const char* kBannerSheet =
    "#StemProgressBanner { background: ${panelBgAlt}; border: 1px solid ${accent}; border-radius: 10px; "
    "}#StemProgressBanner QLabel { background: transparent; color: ${textStandard}; }#StemProgressBanner "
    "QLabel#Sub { color: ${textMuted}; }#StemProgressBanner QPushButton { background: ${panelBg}; color: "
    "${textStandard}; border: 1px solid ${borderSubtle}; border-radius: 6px; padding: 5px 14px; "
    "}#StemProgressBanner QPushButton:hover { border-color: ${accent}; }";

} // namespace

QString stemDisplayName(int kind) { return QString::fromLatin1(rowOf(kind).name); }
QString stemSettingsName(int kind) { return QString::fromLatin1(rowOf(kind).settings); }
QString stemSourceName(int kind) { return QString::fromLatin1(rowOf(kind).source); }
QString stemDescription(int kind) { return QString::fromLatin1(rowOf(kind).description); }
// Kinds differ in hue alone; saturation 0.66 and value 0.88 are shared, so the cards look equally
// strong.
QColor stemColour(int kind) { return QColor::fromHsvF(float(rowOf(kind).hue), 0.66f, 0.88f, 1.0f); }
int stemPictogram(int kind) { return rowOf(kind).pictogram; }

StemCard::StemCard(QWidget* parent, int cardKind, int cardLook)
    : QPushButton(parent), kind(cardKind), description(stemDescription(cardKind)), look(cardLook)
{
}

StemCard::~StemCard() = default;

// Draws the whole button itself, without the base class: first the name pill with its check mark,
// then the body with icon and description. The coordinates are constants that fit the 178 by 270
// size the dialog gives a card, so that size and these rectangles have to change together.
void StemCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor base = role(PaletteRole::panelBg);
    const bool dark = base.lightnessF() < 0.5;
    const bool checked = isChecked();
    const bool hover = testAttribute(Qt::WA_UnderMouse);
    const QColor colour = stemColour(kind);
    // Weighted brightness of the kind's colour, used to pick readable ink on a checked pill. Bass
    // comes to about 0.68 and gets dark ink, Vocals to about 0.44 and gets light ink.
    const double luminance = 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
    const QColor ink = luminance > 0.6 ? QColor(20, 20, 24) : QColor(252, 252, 254);

    const QRectF pill(1, 1, 176, 36);
    QColor pillFill;
    if (checked) {
        pillFill = hover ? colour.lighter(110) : colour;
    } else {
        pillFill = dark ? base.lighter(165) : base.darker(118);
        if (hover)
            pillFill = pillFill.lighter(112);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(pillFill);
    p.drawRoundedRect(pill, 9, 9);
    p.setFont(a2xui::titleFont(look, false, 17, 500));
    p.setPen(checked ? ink : role(PaletteRole::textMuted));
    p.drawText(pill, Qt::AlignCenter, stemDisplayName(kind));

    // The pill ends at x = 177, so the mark is centred at x = 159, halfway down the pill.
    const QPointF mark(pill.right() - 18, pill.center().y());
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(mark, 7, 7);
        QPen tick(colour, 2);
        tick.setCapStyle(Qt::RoundCap);
        tick.setJoinStyle(Qt::RoundJoin);
        p.setPen(tick);
        p.setBrush(Qt::NoBrush);
        const QPointF pts[3] = { mark + QPointF(-3.2, 0.2), mark + QPointF(-0.8, 2.6), mark + QPointF(3.4, -2.4) };
        p.drawPolyline(pts, 3);
    } else {
        p.setPen(QPen(role(PaletteRole::textMuted), 1.4));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark, 6.5, 6.5);
    }

    const QRectF body(2, 50, 174, 217);
    QPainterPath bodyPath;
    bodyPath.addRoundedRect(body, 14, 14);
    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, base.darker(dark ? 165 : 118));
    g.setColorAt(1, base.darker(dark ? 130 : 106));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(bodyPath);
    if (hover) {
        p.setBrush(QColor(255, 255, 255, 12));
        p.drawPath(bodyPath);
    }
    // The clip keeps the shadow lines inside the rounded body. It has to be lifted again before
    // the selection outline, whose outer half lies beyond this path.
    p.save();
    p.setClipPath(bodyPath);
    p.setBrush(Qt::NoBrush);
    // Inner shadow at the top edge: each outline starts one pixel lower and is 9 fainter than the
    // one before. Their bottoms lie 30 pixels below the body, outside the clip, so no line shows
    // there. A dark theme draws all seven, alpha 70 down to 16; a light one draws 34, 25, 16 and 7
    // and skips the negative rest.
    for (int i = 0; i < 7; ++i) {
        const int alpha = (dark ? 70 : 34) - 9 * i;
        if (alpha < 0)
            continue;
        p.setPen(QPen(QColor(0, 0, 0, alpha), 1));
        p.drawRoundedRect(body.adjusted(0.5, i + 0.5, -0.5, 30), 14, 14);
    }
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, dark ? 26 : 140), 1));
    p.drawLine(QPointF(body.left() + 14, body.bottom() - 0.5), QPointF(body.right() - 14, body.bottom() - 0.5));
    // A wide translucent stroke under a narrow solid one gives the chosen card a soft glow around
    // a sharp edge.
    if (checked) {
        QColor soft = colour;
        soft.setAlpha(70);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(soft, 6));
        p.drawPath(bodyPath);
        p.setPen(QPen(colour, 2));
        p.drawPath(bodyPath);
    }

    const QRectF icon(body.center().x() - 62, body.top() + 20, 124, 112);
    QColor iconColour;
    if (checked) {
        iconColour = hover ? colour.lighter(112) : colour;
    } else {
        iconColour = role(PaletteRole::textMuted);
        iconColour.setAlpha(hover ? 150 : 105);
    }
    a2xui::paintPartIcon(&p, stemPictogram(kind), icon, iconColour);

    p.setPen(!checked ? role(PaletteRole::textMuted)
             : hover  ? role(PaletteRole::textBright)
                      : role(PaletteRole::textSecondary));
    p.setBrush(Qt::NoBrush);
    p.setFont(a2xui::titleFont(look, false, 12, 500));
    // The icon ends at y = 182, so the text starts at 196 and is 65 high; it stops at 261, six
    // pixels above the body's lower edge.
    const QRectF text(body.left() + 14, icon.bottom() + 14, body.width() - 28, body.bottom() - icon.bottom() - 20);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, description);
}

// Builds the widgets in layout order, then fonts and style sheet, and fixes the size last. The
// caller reads `accepted`, `chosenKinds` and `muteOriginal` after the dialog has run.
StemDialog::StemDialog(QWidget* parent, const QString& clipName) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Separate Stems"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    look = a2xui::dialogLook();
    QSettings settings;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 22, 30, 20);
    column->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Separate \"%1\" into stems").arg(clipName), this);
    title->setObjectName(QStringLiteral("StemTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* detail = new QLabel(QStringLiteral("Each part goes on its own track under the clip."), this);
    detail->setObjectName(QStringLiteral("StemDetail"));
    detail->setAlignment(Qt::AlignCenter);
    column->addWidget(detail);
    column->addSpacing(12);

    auto* row = new QHBoxLayout;
    row->setSpacing(14);
    for (int kind = 0; kind < 4; ++kind) {
        auto* card = new StemCard(this, kind, look);
        card->setCheckable(true);
        // With nothing saved yet the card starts checked. The state is set before `toggled` is
        // connected, because refreshGoButton() uses goButton, which does not exist until further
        // down.
        card->setChecked(settings.value(settingsKey(kind), true).toBool());
        card->setCursor(Qt::PointingHandCursor);
        card->setFocusPolicy(Qt::NoFocus);
        // paintEvent() looks at whether the mouse is over the card; this attribute makes Qt
        // repaint it when the mouse enters or leaves.
        card->setAttribute(Qt::WA_Hover);
        card->setFixedSize(178, 270);
        card->setAccessibleName(stemDisplayName(kind));
        card->setAccessibleDescription(stemDescription(kind));
        connect(card, &QPushButton::toggled, this, [this] { refreshGoButton(); });
        cards[std::size_t(kind)] = card;
        row->addWidget(card);
    }
    column->addLayout(row);
    column->addSpacing(14);

    auto* bottom = new QHBoxLayout;
    muteBox = new QCheckBox(QStringLiteral("Mute the original clip"), this);
    muteBox->setObjectName(QStringLiteral("StemDetail"));
    muteBox->setChecked(settings.value(QStringLiteral("stems/muteOriginal"), true).toBool());
    muteBox->setCursor(Qt::PointingHandCursor);
    muteBox->setFocusPolicy(Qt::NoFocus);
    muteBox->setToolTip(QStringLiteral("The stems together play the clip, so the original is muted. Turn this off "
                                       "to keep hearing it as well."));
    bottom->addWidget(muteBox);
    bottom->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("StemCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    bottom->addSpacing(6);
    goButton = new QPushButton(this);
    goButton->setObjectName(QStringLiteral("StemGo"));
    goButton->setCursor(Qt::PointingHandCursor);
    goButton->setDefault(true);
    connect(goButton, &QPushButton::clicked, this, [this] { acceptChoice(); });
    bottom->addWidget(goButton);
    column->addLayout(bottom);

    title->setFont(a2xui::titleFont(look, true, 22, 300));
    const QFont small = a2xui::titleFont(look, false, 12, 500);
    detail->setFont(small);
    muteBox->setFont(small);
    cancel->setFont(small);
    goButton->setFont(a2xui::titleFont(look, false, 12, 600));
    setStyleSheet(expandThemeTemplate(QString::fromLatin1(kDialogSheet)));

    // Sets the button's first text and enabled state from the restored cards. It comes before the
    // size is taken, since text and fonts both count in sizeHint().
    refreshGoButton();
    adjustSize();
    setFixedSize(sizeHint());
}

StemDialog::~StemDialog() = default;

// The style sheet makes the dialog's own background transparent, so what is seen behind the
// widgets is painted here.
void StemDialog::paintEvent(QPaintEvent*) { a2xui::paintBackdrop(this, backdrop, look); }

// Counts the checked cards and words the button after them. With none checked the button is
// disabled, which keeps an empty choice from being accepted through it.
void StemDialog::refreshGoButton()
{
    const auto n = int(std::count_if(cards.begin(), cards.end(), [](StemCard* c) { return c && c->isChecked(); }));
    goButton->setEnabled(n > 0);
    goButton->setText(n == 1   ? QStringLiteral("Separate 1 Stem")
                      : n == 4 ? QStringLiteral("Separate All 4")
                               : QStringLiteral("Separate %1 Stems").arg(n));
}

// Runs on the go button. It alone sets `accepted` and saves the choices, so Cancel, which goes to
// reject(), leaves both the flag and the settings as they were. The kinds are collected in
// ascending order: Drums and Instruments checked give {1, 3}.
void StemDialog::acceptChoice()
{
    accepted = true;
    chosenKinds.clear();
    QSettings settings;
    for (int kind = 0; kind < 4; ++kind) {
        const bool on = cards[std::size_t(kind)]->isChecked();
        settings.setValue(settingsKey(kind), on);
        if (on)
            chosenKinds.push_back(kind);
    }
    muteOriginal = muteBox->isChecked();
    settings.setValue(QStringLiteral("stems/muteOriginal"), muteOriginal);
    QDialog::accept();
}

ProgressBanner::Bar::~Bar() = default;

void ProgressBanner::Bar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(127, 127, 127, 50));
    p.drawRoundedRect(QRectF(rect()), 3, 3);
    if (fraction > 0) {
        p.setBrush(role(PaletteRole::accent));
        // At least 6 pixels wide, twice the corner radius, so the rounded ends keep their shape:
        // 1% of a 500 pixel bar would be 5 and is drawn as 6.
        p.drawRoundedRect(QRectF(0, 0, std::max(width() * fraction, 6.0), height()), 3, 3);
    }
}

// Shows itself at once, placed over the parent without a layout. `cancelAction` may be empty.
// Whoever takes the banner down hides and deletes it.
ProgressBanner::ProgressBanner(QWidget* parent, const QString& clipName, std::function<void()> cancelAction)
    : QFrame(parent), onCancel(std::move(cancelAction))
{
    setObjectName(QStringLiteral("StemProgressBanner"));
    setAttribute(Qt::WA_StyledBackground);
    setFrameShape(QFrame::NoFrame);
    applyThemeTemplate(this, QString::fromLatin1(kBannerSheet));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    titleLabel = new QLabel(this);
    QFont bold = titleLabel->font();
    bold.setWeight(QFont::Bold);
    titleLabel->setFont(bold);
    // A long name is shortened in the middle to 300 pixels, which keeps its start and end
    // readable; the tooltip has it in full.
    const QString shown = QFontMetrics(bold).elidedText(clipName, Qt::ElideMiddle, 300);
    titleLabel->setText(QStringLiteral("Separating \"%1\" into stems").arg(shown));
    titleLabel->setToolTip(clipName);
    row->addWidget(titleLabel, 1);
    cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    cancelButton->setCursor(Qt::PointingHandCursor);
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancel(); });
    row->addWidget(cancelButton, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(row);
    bar = new Bar(this);
    bar->setFixedHeight(6);
    column->addWidget(bar);
    detailLabel = new QLabel(QStringLiteral("Getting ready..."), this);
    detailLabel->setObjectName(QStringLiteral("Sub"));
    column->addWidget(detailLabel);

    setFixedWidth(540);
    // No layout moves the banner, so it watches the parent for resizes; see eventFilter().
    if (parent)
        parent->installEventFilter(this);
    adjustSize();
    reposition();
    raise();
    show();
}

ProgressBanner::~ProgressBanner() = default;

// Centres the banner 74 pixels below the parent's top. A 1200 wide parent puts the 540 wide banner
// at x = 330; in a 500 wide one the sum is negative and x stays at 8.
void ProgressBanner::reposition()
{
    QWidget* parent = parentWidget();
    if (!parent)
        return;
    const int x = std::max((parent->width() - width()) / 2, 8);
    setGeometry(x, 74, width(), height());
}

// Only looks at the parent's resize and hands the event on to the base class, so the parent still
// handles it.
bool ProgressBanner::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        reposition();
    return QFrame::eventFilter(watched, event);
}

// The button is disabled before the callback, which rules out a second click and also marks the
// banner as stopping: setDetail() reads that state. The banner stays up until the work has really
// ended.
void ProgressBanner::cancel()
{
    cancelButton->setEnabled(false);
    detailLabel->setText(QStringLiteral("Stopping..."));
    if (onCancel)
        onCancel();
}

// Fractions outside 0 to 1 are clamped. Steps under 0.001 do not repaint the bar, but as the
// comparison is with the last fraction taken over, small steps add up: 0.0004 at a time repaints
// on the third. The text is passed on each time.
void ProgressBanner::setProgress(double fraction, const QString& text)
{
    const double f = std::clamp(fraction, 0.0, 1.0);
    if (std::abs(f - bar->fraction) >= 0.001) {
        bar->fraction = f;
        bar->update();
    }
    setDetail(text);
}

void ProgressBanner::setDetail(const QString& text)
{
    // After Cancel the button is disabled, and later progress texts must not replace
    // "Stopping...".
    if (cancelButton->isEnabled())
        detailLabel->setText(text);
}

} // namespace stemsep
