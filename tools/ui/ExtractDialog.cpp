/*
 * Builds a modal dialog with six self-painted cards and turns one click into a finished result.
 * The mode number 0 to 5 ties the parts together: it indexes kParts, is what guessPartFromName
 * returns, and is saved as a text id through modeId. The constructor marks one card from the
 * clip's name or, failing that, from the remembered choice. A click reaches chooseCard, which
 * fills the public result fields, saves the choices and accepts; Cancel rejects, leaving chosen
 * false and the settings untouched. The look number picks one of three painting styles.
 */
#include "tools/ui/ExtractDialog.h"

#include "ui/audiotools/AudioToolLook.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QSlider>

#include <array>

namespace a2mui {

namespace {

struct PartRow {
    const char* id;
    const char* title;
    const char* description;
    double hue;
};

// A row's position is its mode number, so reordering rows would break guessPartFromName, modeId
// and the saved results' meaning for callers. The hue is a fraction of the colour circle, 0 to 1,
// as QColor::fromHsvF expects.
constexpr std::array<PartRow, 6> kParts { {
    { "keys", "Keys", "Piano, electric piano, organ, synths and pads.", 0.72 },
    { "guitar", "Guitar", "Acoustic or electric, chords and lines.", 0.33 },
    { "bass", "Bass", "The bass line, from the lowest notes.", 0.53 },
    { "drums", "Drums", "Each hit on its own Drum Machine pad.", 0.09 },
    { "vocals", "Vocals", "The sung melody, one note at a time.", 0.94 },
    { "mix", "Full Mix", "A whole song: every part at once.", 0.61 },
} };

QColor role(PaletteRole r) { return currentPalette()[r]; }

// The environment variable overrides the default weight of 500 for the card titles in looks 1 and
// 2. Text that is not a number becomes 0, because that is what toInt returns on failure.
int pillWeight()
{
    const QByteArray env = qgetenv("A2M_PILL_WEIGHT");
    return env.isEmpty() ? 500 : env.toInt();
}

} // namespace

// Searches for each word anywhere in the lower-cased name, and the first group with a hit wins, so
// the order of the groups decides names that fit several. "Drum and Bass" gives 3 because the drum
// group stands before the bass group. A name without a hit gives 5, which the dialog treats as no
// guess.
int guessPartFromName(const QString& name)
{
    struct Group {
        std::initializer_list<const char*> words;
        int mode;
    };
    static const Group groups[] = {
        { { "guitar", "gtr", "acoustic", "strum" }, 1 },
        { { "piano", "keys", "rhodes", "wurli", "organ", "epiano", "e-piano", "pad", "synth", "clav", "dx7" }, 0 },
        { { "drum", "kick", "snare", "hat", "perc", "break", "beat", "loop_dr", "groove" }, 3 },
        { { "bass", "808", "sub" }, 2 },
        { { "vox", "vocal", "voice", "sing", "acapella", "acappella", "a cappella", "choir" }, 4 },
    };
    const QString lower = name.toLower();
    for (const Group& g : groups)
        for (const char* word : g.words)
            if (lower.contains(QLatin1String(word)))
                return g.mode;
    return 5;
}

QString modeId(int mode) { return QLatin1String(kParts[mode >= 0 && mode <= 4 ? mode : 5].id); }

ModeCard::ModeCard(QWidget* parent, int cardMode, const QString& cardTitle, const QString& cardDescription,
                   const QColor& cardColour, bool isSelected)
    : QPushButton(parent), mode(cardMode), title(cardTitle), description(cardDescription), colour(cardColour),
      selected(isSelected), look(a2xui::dialogLook())
{
}

// Draws the whole button without the base class. The coordinates are fixed and fit the 178 x 286
// size set in addModeCard: the pill ends at x 177 and the body at y 283, so a change of size has
// to be made in both places.
void ModeCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool hovered = testAttribute(Qt::WA_UnderMouse);
    const bool pressed = isDown();
    const bool dark = a2xui::paletteIsDark();
    const QColor base = role(PaletteRole::panelBg);

    // The title pill.
    const QRectF pill(1, 1, 176, 36);
    const QColor pillColour = hovered ? colour.lighter(110) : colour;
    p.setPen(Qt::NoPen);
    p.setBrush(pillColour);
    p.drawRoundedRect(pill, 9, 9);
    // Picks dark or light title text by the brightness of the card colour. Guitar's green comes to
    // about 0.72 and gets dark text, Keys' violet to about 0.38 and gets light text. The plain
    // colour is used instead of the hover shade, so the text does not flip under the mouse.
    const double luminance = 0.2126 * colour.redF() + 0.7152 * colour.greenF() + 0.0722 * colour.blueF();
    p.setPen(luminance > 0.6 ? QColor(20, 20, 24) : QColor(252, 252, 254));
    p.setFont(look == 0 ? makeUiFont(16, 600, true) : a2xui::titleFont(look, false, 17, pillWeight()));
    p.drawText(pill, Qt::AlignCenter, title);

    // The body.
    const QRectF body(2, 50, 174, 233);
    QPainterPath bodyPath;
    bodyPath.addRoundedRect(body, 14, 14);
    if (look == 1) {
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, base.darker(dark ? 165 : 118));
        g.setColorAt(1, base.darker(dark ? 130 : 106));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawPath(bodyPath);
        if (hovered || pressed) {
            // Holding the button down halves the white sheen of the hover state, from alpha 12 to
            // 6, so a press looks darker than a hover.
            p.setBrush(QColor(255, 255, 255, pressed ? 6 : 12));
            p.drawPath(bodyPath);
        }
        p.save();
        p.setClipPath(bodyPath);
        p.setBrush(Qt::NoBrush);
        // Layers an inner shadow: the top edge moves down one pixel a round while alpha falls by
        // 9. A dark palette draws all seven rounds, from 70 down to 16; a light one draws four,
        // 34, 25, 16 and 7, and skips the rest. The bottom edge is pushed 30 pixels below the body
        // so that the clip path hides it and no shadow shows there.
        for (int i = 0; i < 7; ++i) {
            const int alpha = (dark ? 70 : 34) - 9 * i;
            if (alpha < 0)
                continue;
            p.setPen(QPen(QColor(0, 0, 0, alpha), 1));
            p.drawRoundedRect(body.adjusted(0.5, i + 0.5, -0.5, 30), 14, 14);
        }
        // The clip has to end before the selection outline is drawn, since half of that outline's
        // width lies outside the body.
        p.restore();
        p.setPen(QPen(QColor(255, 255, 255, dark ? 26 : 140), 1));
        p.drawLine(QPointF(body.left() + 14, body.bottom() - 0.5), QPointF(body.right() - 14, body.bottom() - 0.5));
        if (selected) {
            QColor soft = colour;
            soft.setAlpha(70);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(soft, 6));
            p.drawPath(bodyPath);
            p.setPen(QPen(colour, 2));
            p.drawPath(bodyPath);
        }
    } else if (look == 2) {
        p.setPen(Qt::NoPen);
        // Builds a soft drop shadow from eight faint shapes, the widest first. They overlap most
        // near the body, so the shadow is darkest there. At n = 8 the shape is 4.8 pixels wider on
        // each side and reaches 10.4 below the body.
        for (int n = 8; n >= 1; --n) {
            p.setBrush(QColor(0, 0, 0, dark ? 7 : 4));
            p.drawRoundedRect(body.adjusted(-0.6 * n, 0.9 * n, 0.6 * n, 1.3 * n), n + 15, n + 15);
        }
        const QColor raised = role(PaletteRole::surfaceRaised);
        QLinearGradient g(body.topLeft(), body.bottomLeft());
        g.setColorAt(0, dark ? raised.lighter(128) : raised.lighter(103));
        g.setColorAt(1, dark ? raised.lighter(104) : raised.darker(103));
        p.setBrush(g);
        p.drawPath(bodyPath);
        if (hovered || pressed) {
            p.setBrush(QColor(255, 255, 255, pressed ? 8 : 16));
            p.drawPath(bodyPath);
        }
        p.setPen(QPen(QColor(255, 255, 255, dark ? 34 : 200), 1));
        p.drawLine(QPointF(body.left() + 12, body.top() + 0.5), QPointF(body.right() - 12, body.top() + 0.5));
        if (selected) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(colour, 2.5));
            p.drawPath(bodyPath);
        }
    } else {
        // Look 0 and any unknown look take their fill from the theme palette. The selection
        // outline takes precedence over the hover border.
        p.setBrush(pressed   ? role(PaletteRole::buttonPressed)
                   : hovered ? role(PaletteRole::hoverBg)
                             : role(PaletteRole::surfaceRaised));
        if (selected)
            p.setPen(QPen(colour, 3));
        else
            p.setPen(QPen(hovered ? role(PaletteRole::borderActive) : role(PaletteRole::border), 1));
        p.drawPath(bodyPath);
    }

    // The pictogram and the description.
    const QRectF icon(body.center().x() - 62, body.top() + 22, 124, 112);
    a2xui::paintPartIcon(&p, mode, icon, hovered ? colour.lighter(112) : colour);
    p.setPen(hovered       ? role(PaletteRole::textBright)
             : look == 1   ? role(PaletteRole::textSecondary)
                           : role(PaletteRole::textStandard));
    p.setBrush(Qt::NoBrush);
    p.setFont(look == 0 ? makeUiFont(13, 400, true) : a2xui::titleFont(look, false, 12, look == 1 ? 500 : 400));
    // Works out to x 16, y 200, 146 wide and 75 high, which leaves 8 pixels between the text area
    // and the bottom of the body.
    const QRectF text(body.left() + 14, icon.bottom() + 16, body.width() - 28, body.bottom() - icon.bottom() - 24);
    p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, description);
}

ExtractDialog::ExtractDialog(QWidget* parent, const QString& clipName, const QString& keyText) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Extract MIDI"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    look = a2xui::dialogLook();

    QSettings settings;
    int preselected = guessPartFromName(clipName);
    // 5 stands both for Full Mix and for a name that says nothing, so just then does the last used
    // card count. An unknown saved id matches no row and leaves Full Mix marked.
    if (preselected == 5) {
        const QString remembered = settings.value(QStringLiteral("audioToMidi/card")).toString();
        if (!remembered.isEmpty())
            for (int m = 0; m < 6; ++m)
                if (remembered == QLatin1String(kParts[m].id)) {
                    preselected = m;
                    break;
                }
    }

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(30, 22, 30, 20);
    column->setSpacing(16);
    auto* title = new QLabel(QStringLiteral("What is playing in \"%1\"?").arg(clipName), this);
    title->setObjectName(QStringLiteral("A2mTitle"));
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);

    auto* cards = new QHBoxLayout;
    cards->setSpacing(14);
    for (int m = 0; m < 6; ++m)
        addModeCard(cards, m, QString::fromUtf8(kParts[m].title), QString::fromUtf8(kParts[m].description),
                    QColor::fromHsvF(float(kParts[m].hue), 0.66f, 0.88f, 1.0f), preselected);
    column->addLayout(cards);

    auto* bottom = new QHBoxLayout;
    auto* fewer = new QLabel(QStringLiteral("Fewer notes"), this);
    fewer->setObjectName(QStringLiteral("A2mDetail"));
    bottom->addWidget(fewer);
    slider = new QSlider(Qt::Horizontal, this);
    // The range has to be set before the value: a slider starts with 0..99 and would cut a saved
    // 100 to 99. A saved value outside 0..100 is pulled to the nearer end.
    slider->setRange(0, 100);
    slider->setValue(settings.value(QStringLiteral("audioToMidi/sensitivity"), 50).toInt());
    slider->setFixedWidth(220);
    slider->setToolTip(QStringLiteral("Right of centre finds quieter notes (and more wrong ones); left of centre "
                                      "keeps only the clear ones."));
    bottom->addWidget(slider);
    auto* more = new QLabel(QStringLiteral("More notes"), this);
    more->setObjectName(QStringLiteral("A2mDetail"));
    bottom->addWidget(more);
    // Without a song key snapBox stays null, so every later use tests the pointer first.
    if (!keyText.isEmpty()) {
        bottom->addSpacing(18);
        snapBox = new QCheckBox(QStringLiteral("Snap to the song key (%1)").arg(keyText), this);
        snapBox->setObjectName(QStringLiteral("A2mDetail"));
        snapBox->setChecked(settings.value(QStringLiteral("audioToMidi/snapToKey"), false).toBool());
        snapBox->setCursor(Qt::PointingHandCursor);
        snapBox->setFocusPolicy(Qt::NoFocus);
        snapBox->setToolTip(
            QStringLiteral("Moves every note outside the song key to the nearest note in it. Not for Drums."));
        bottom->addWidget(snapBox);
    }
    bottom->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("A2mCancel"));
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFocusPolicy(Qt::NoFocus);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    bottom->addWidget(cancel);
    column->addLayout(bottom);

    if (look != 0) {
        title->setFont(look == 2 ? a2xui::titleFont(look, true, 20, 600) : a2xui::titleFont(look, true, 22, 300));
        const QFont detail = a2xui::titleFont(look, false, 12, 500);
        fewer->setFont(detail);
        more->setFont(detail);
        if (snapBox)
            snapBox->setFont(detail);
        cancel->setFont(detail);
    }
    // Fonts and style sheet both change the size hint, so they have to be in place before the
    // dialog's size is fixed from it.
    applyLookStyleSheet();
    adjustSize();
    setFixedSize(sizeHint());
}

// Finds the card by its mode among the direct children, so it does not depend on the order in
// which cards were added.
ModeCard* ExtractDialog::card(int cardMode) const
{
    for (ModeCard* c : findChildren<ModeCard*>(QString(), Qt::FindDirectChildrenOnly))
        if (c->mode == cardMode)
            return c;
    return nullptr;
}

void ExtractDialog::paintEvent(QPaintEvent*) { a2xui::paintBackdrop(this, backdrop, look); }

void ExtractDialog::addModeCard(QHBoxLayout* row, int cardMode, const QString& title, const QString& description,
                                const QColor& colour, int preselected)
{
    auto* c = new ModeCard(this, cardMode, title, description, colour, cardMode == preselected);
    c->setCursor(Qt::PointingHandCursor);
    c->setFocusPolicy(Qt::NoFocus);
    // Makes Qt repaint the card when the mouse enters or leaves; paintEvent reads the hover state
    // but nothing else here asks for that repaint.
    c->setAttribute(Qt::WA_Hover);
    c->setFixedSize(178, 286);
    c->setAccessibleName(title);
    c->setAccessibleDescription(description);
    connect(c, &QPushButton::clicked, this, [this, cardMode] { chooseCard(cardMode); });
    row->addWidget(c);
}

// Fills every result before accept() ends exec(), because the caller reads the fields right after
// it. The slider's 0..100 becomes 0..1, so 50 gives 0.5.
void ExtractDialog::chooseCard(int cardMode)
{
    chosen = true;
    mode = cardMode;
    sensitivity = float(slider->value()) / 100.0f;
    snapToKey = snapBox && snapBox->isChecked();
    QSettings settings;
    // Skipped when there is no box, so a song without a key does not overwrite the saved snap
    // choice.
    if (snapBox)
        settings.setValue(QStringLiteral("audioToMidi/snapToKey"), snapBox->isChecked());
    settings.setValue(QStringLiteral("audioToMidi/card"), modeId(cardMode));
    settings.setValue(QStringLiteral("audioToMidi/sensitivity"), slider->value());
    accept();
}

void ExtractDialog::applyLookStyleSheet() { setStyleSheet(expandThemeTemplate(a2xui::extractSheetTemplate(look))); }

} // namespace a2mui
