/*
 * Builds the transport panel from child labels and keeps their text, fonts and widths in step with
 * the stored values. Setters store a value, rebuild the rich text of the label and a parallel list
 * of skin runs, and repaint; the event filter then lets skin glyphs replace the label's own paint.
 * Two looks share the same widgets: in the well look the small captions are hidden and paintEvent
 * draws the frame, words, rules and beat pips itself. The flag wellLook selects sizes, texts and
 * layout, so it has to be set before any of them is recomputed. Presses on the labels are caught
 * in the event filter, which opens the tempo editor, switches the time mode or asks for a menu.
 */
#include "ui/topbar/AudioLCDDisplay.h"

#include "ui/skin/SkinRuntime.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"
#include "ui/theme/UiFonts.h"
#include "ui/topbar/HoverButton.h"
#include "ui/topbar/LCDWaveformOverview.h"
#include "ui/topbar/LcdSkin.h"

#include <QDoubleValidator>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const char* const kShowsBarsKey = "transport/lcdShowsBars";
const QString kReadoutSheet = QStringLiteral("font-family: '%1'; font-weight: %2;");

// Scans the option table for the key and reads that option from the current palette's look. An
// unknown key gives 0, which the callers here take as the classic style or the capital captions.
int lookChoice(const char* key)
{
    for (const LookOption& option : lookOptionTable())
        if (qstrcmp(option.key, key) == 0)
            return option.get(currentPalette().look);
    return 0;
}

// Readout widths are built from the widest of the ten digits, so a label keeps its width while its
// figures change, even in a font whose digits differ in width.
double widestDigit(const QFont& font)
{
    const QFontMetricsF m(font);
    double widest = 0.0;
    for (char d = '0'; d <= '9'; ++d)
        widest = std::max(widest, m.horizontalAdvance(QLatin1Char(d)));
    return widest;
}

QFont interfaceFont(int px, int weight)
{
    QFont f = makeUiFont(px, weight, false);
    f.setPixelSize(px);
    return f;
}

// QString::number ignores the locale, so the separator is a point; refreshTempoText splits at it
// and the editor's C locale validator accepts it.
QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

} // namespace

QString lcdReadoutFamily()
{
    if (!theme::displayFontFamily().isEmpty())
        return theme::displayFontFamily();
    if (!uiFontOverride().isEmpty())
        return uiFontOverride();
    return QStringLiteral("Inter");
}

QFont lcdReadoutFont(double pointSize, bool tabular, bool wellLook)
{
    QFont f(lcdReadoutFamily());
    f.setPointSizeF(pointSize);
    f.setWeight(QFont::Light);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // The optical size, weight and spacing are tuned for the "Inter" fallback, so they apply only
    // when neither the theme nor the interface override supplies another family.
    if (wellLook && theme::displayFontFamily().isEmpty() && uiFontOverride().isEmpty()) {
        f.setVariableAxis(QFont::Tag("opsz"), 32);
        f.setVariableAxis(QFont::Tag("wght"), 300);
        f.setLetterSpacing(QFont::PercentageSpacing, 98);
    }
    // Tabular figures share one width, so the running time does not jitter from digit to digit.
    if (tabular)
        f.setFeature(QFont::Tag("tnum"), 1);
#else
    // Qt 6.4 has neither variable axes nor OpenType features: the nearest
    // weight is used and the widths still come from the widest digit.
    (void)tabular;
    (void)wellLook;
#endif
    return f;
}

AudioLCDDisplay::AudioLCDDisplay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("AudioLCD"));
    setFixedHeight(80);
    setStyleSheet(QStringLiteral("#AudioLCD { border: none; background: transparent; }"));
    // Read straight into the field: setShowsBars would write the setting back and use labels that
    // do not exist yet.
    showsBars = QSettings().value(QLatin1String(kShowsBarsKey), false).toBool();

    m_outer = new QHBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    m_outer->setSpacing(6);

    m_leftScreen = new QWidget(this);
    m_leftScreen->setObjectName(QStringLiteral("LCDLeftScreen"));
    m_leftScreen->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_leftScreen->setFixedHeight(70);
    m_leftScreen->setStyleSheet(QStringLiteral("#LCDLeftScreen { border: none; background: transparent; }"));
    m_leftLayout = new QVBoxLayout(m_leftScreen);
    m_leftLayout->setContentsMargins(8, 3, 2, 2);
    m_leftLayout->setSpacing(0);

    m_readoutRow = new QHBoxLayout;
    m_readoutRow->setContentsMargins(0, 0, 0, 0);
    m_readoutRow->setSpacing(0);

    m_tempoValue = new QLabel(QStringLiteral("120"), m_leftScreen);
    m_tempoValue->setObjectName(QStringLiteral("LCDTempoValue"));
    m_tempoValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_tempoValue->setFixedHeight(40);
    m_tempoValue->setContentsMargins(0, 0, 0, 0);
    m_tempoValue->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_tempoValue, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { emit tempoContextMenuRequested(m_tempoValue->mapToGlobal(p)); });

    m_meterBig = new QLabel(QStringLiteral("4/4"), m_leftScreen);
    m_meterBig->setObjectName(QStringLiteral("LCDMeterBig"));
    m_meterBig->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    m_meterBig->setContentsMargins(14, 0, 6, 5);
    m_meterBig->setFont(interfaceFont(22, 400));
    m_meterBig->setStyleSheet(QStringLiteral("#LCDMeterBig { background: transparent; }"));
    m_meterBig->setCursor(Qt::PointingHandCursor);
    m_meterBig->setToolTip(tr("Time signature - click to change"));
    // Starts hidden because the classic look shows the small meter label instead; applyLcdStyle
    // swaps the two.
    m_meterBig->hide();

    m_metronome = new HoverButton(QString(), QString(), m_leftScreen);
    m_metronome->setFixedSize(19, 52);
    m_metronome->setIconSize(QSize(17, 49));
    m_metronome->setGlyph(QStringLiteral("transport.metronome"), 20);
    m_metronome->setIconNames(QStringLiteral("tempo-off.svg"), QStringLiteral("tempo-on.svg"));
    m_metronome->setFocusPolicy(Qt::NoFocus);
    m_metronome->setCursor(Qt::PointingHandCursor);
    connect(m_metronome, &QPushButton::clicked, this, &AudioLCDDisplay::toggleMetronome);

    m_timeColumn = new QVBoxLayout;
    m_timeColumn->setContentsMargins(8, 0, 0, 0);
    m_timeColumn->setSpacing(0);
    m_modeCaption = new QLabel(QStringLiteral("M:S:CS"), m_leftScreen);
    m_modeCaption->setObjectName(QStringLiteral("LCDMeta"));
    m_modeCaption->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_modeCaption->setFixedHeight(9);
    m_modeCaption->setContentsMargins(0, 1, 0, 0);
    m_modeCaption->setCursor(Qt::PointingHandCursor);
    m_modeCaption->setToolTip(tr("Click to switch between time and bars"));
    m_timeValue = new QLabel(QStringLiteral("0:00:00"), m_leftScreen);
    m_timeValue->setObjectName(QStringLiteral("LCDTime"));
    m_timeValue->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_timeValue->setFixedHeight(40);
    m_timeValue->setContentsMargins(0, 0, 0, 0);
    m_timeColumn->addWidget(m_modeCaption, 0, Qt::AlignLeft | Qt::AlignBottom);
    m_timeColumn->addWidget(m_timeValue, 0, Qt::AlignLeft | Qt::AlignBottom);

    m_readoutRow->addWidget(m_tempoValue, 0, Qt::AlignLeft | Qt::AlignBottom);
    m_readoutRow->addWidget(m_meterBig, 0, Qt::AlignLeft | Qt::AlignBottom);
    m_readoutRow->addSpacing(5);
    m_readoutRow->addWidget(m_metronome, 0, Qt::AlignVCenter);
    m_readoutRow->addSpacing(6);
    m_readoutRow->addLayout(m_timeColumn);
    m_readoutRow->addStretch(1);

    m_captionRow = new QHBoxLayout;
    m_captionRow->setContentsMargins(0, 0, 0, 0);
    m_captionRow->setSpacing(0);
    m_tempoCaption = new QLabel(QStringLiteral("TEMPO"), m_leftScreen);
    m_tempoCaption->setObjectName(QStringLiteral("LCDMeta"));
    m_tempoCaption->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_tempoCaption->setContentsMargins(0, 0, 0, 0);
    m_meterLabel = new QLabel(QStringLiteral("4/4"), m_leftScreen);
    m_meterLabel->setObjectName(QStringLiteral("LCDMeter"));
    m_meterLabel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    m_meterLabel->setContentsMargins(0, 0, 0, 0);
    m_meterLabel->setCursor(Qt::PointingHandCursor);
    m_meterLabel->setToolTip(tr("Time signature — click to change"));
    m_positionCaption = new QLabel(QStringLiteral("SONG POSITION"), m_leftScreen);
    m_positionCaption->setObjectName(QStringLiteral("LCDMeta"));
    for (QLabel* caption : { m_modeCaption, m_tempoCaption, m_meterLabel, m_positionCaption })
        caption->setFont(captionFont());
    m_captionRow->addWidget(m_tempoCaption);
    m_captionRow->addWidget(m_meterLabel);
    m_captionRow->addSpacing(38);
    m_captionRow->addWidget(m_positionCaption);
    m_captionRow->addStretch(1);

    m_leftLayout->addLayout(m_readoutRow, 1);
    m_leftLayout->addLayout(m_captionRow, 0);

    // The editor belongs to no layout. It floats over the tempo readout, and openTempoEditor gives
    // it its rectangle just before showing it.
    m_tempoEdit = new QLineEdit(twoDecimals(tempo), m_leftScreen);
    m_tempoEdit->setObjectName(QStringLiteral("LCDTempoEdit"));
    m_tempoEdit->setAlignment(Qt::AlignCenter);
    // Bounds and decimals match the clamp in setTempo and the two decimals shown. The C locale
    // makes the point the decimal sign, as commitTempoEdit parses it.
    auto* validator = new QDoubleValidator(20.0, 999.0, 2, m_tempoEdit);
    validator->setNotation(QDoubleValidator::StandardNotation);
    validator->setLocale(QLocale::c());
    m_tempoEdit->setValidator(validator);
    m_tempoEdit->hide();
    // Return fires both signals, while leaving the field fires editingFinished alone. The first
    // commit hides the editor, so the second call for the same Return stops at the visibility
    // test.
    connect(m_tempoEdit, &QLineEdit::returnPressed, this, &AudioLCDDisplay::commitTempoEdit);
    connect(m_tempoEdit, &QLineEdit::editingFinished, this, &AudioLCDDisplay::commitTempoEdit);

    m_monitorColumn = new QVBoxLayout;
    m_monitorColumn->setContentsMargins(0, 6, 0, 0);
    m_monitorColumn->setSpacing(0);
    m_overview = new LCDWaveformOverview(this);
    m_overview->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_overview->setMinimumSize(0, 0);
    m_overview->setFixedSize(129, 50);
    m_monitorColumn->addWidget(m_overview, 0, Qt::AlignTop);

    m_outer->addWidget(m_leftScreen, 1);
    m_outer->addLayout(m_monitorColumn);

    // The labels have no click signals of their own, so eventFilter sees their presses first; it
    // also takes over the paint of the two large readouts.
    for (QWidget* w : std::initializer_list<QWidget*> { m_leftScreen, m_tempoValue, m_timeValue, m_modeCaption,
                                                        m_meterLabel, m_meterBig, m_tempoEdit })
        w->installEventFilter(this);

    m_modeCaption->setText(modeCaptionText());
    // Needs every widget above to exist. As m_styled is still false, this first call forces the
    // style through, even for the classic look that wellLook already stands for.
    refreshTheme();
    layoutReadouts();
    refreshTempoText();
    setTimeSecondsSlot(0.0);
}

AudioLCDDisplay::~AudioLCDDisplay() = default;

QFont AudioLCDDisplay::captionFont() const
{
    QFont f(QStringLiteral("Inter"));
    f.setPointSize(8);
    f.setWeight(QFont::Medium);
    return f;
}

// The well look wins over the plain captions choice. With bars in force the result is "Bars" in
// the well look, "Bar.Beat.16th" with plain captions and "BAR.BEAT.16" otherwise.
QString AudioLCDDisplay::modeCaptionText() const
{
    const bool bars = barsInForce();
    if (wellLook)
        return bars ? tr("Bars") : tr("Time");
    if (plainCaptions)
        return bars ? tr("Bar.Beat.16th") : tr("Min:Sec:Cs");
    return bars ? QStringLiteral("BAR.BEAT.16") : QStringLiteral("M:S:CS");
}

QRect AudioLCDDisplay::tempoHitRect() const { return m_tempoValue->geometry(); }

void AudioLCDDisplay::pushScopeFrame(const std::vector<float>& samples) { m_overview->pushScopeFrame(samples); }

// Applies the look first and the caption wording second. The mode caption is set again at the end
// because applyLcdStyle may have built it from the old plainCaptions value.
void AudioLCDDisplay::refreshTheme()
{
    applyLcdStyle(!m_styled);
    m_styled = true;
    const bool plain = lookChoice("lcd.captions") == 1;
    // The property marks that the captions were styled once. Without it the first run would skip
    // them when the choice equals the initial false, leaving them without colour templates.
    if (plain != plainCaptions || !m_tempoCaption->property("morvellanCaptioned").toBool()) {
        plainCaptions = plain;
        m_tempoCaption->setProperty("morvellanCaptioned", true);
        const QString suffix = plain ? QString() : QStringLiteral(" letter-spacing: 1px;");
        for (QLabel* caption : { m_modeCaption, m_tempoCaption, m_positionCaption })
            applyThemeTemplate(caption, QStringLiteral("color: ${textMuted};") + suffix);
        applyThemeTemplate(m_meterLabel, QStringLiteral("color: ${textStandard};") + suffix);
        m_tempoCaption->setText(plain ? tr("Tempo") : QStringLiteral("TEMPO"));
        m_positionCaption->setText(plain ? tr("Song position") : QStringLiteral("SONG POSITION"));
        m_modeCaption->setText(modeCaptionText());
    }
}

// Switches all metrics between the two looks. An unchanged look returns early unless forced, so
// fonts, widths and texts are not rebuilt on each theme refresh.
void AudioLCDDisplay::applyLcdStyle(bool force)
{
    const bool well = lookChoice("lcd.style") == 1;
    if (well == wellLook && !force)
        return;
    // Must come before the rest: bigSize, smallSize, modeCaptionText and layoutReadouts all read
    // this flag.
    wellLook = well;
    if (well) {
        m_outer->setContentsMargins(10, 0, 10, 0);
        m_outer->setSpacing(13);
    } else {
        m_outer->setContentsMargins(0, 0, 0, 0);
        m_outer->setSpacing(6);
    }
    m_overview->setWellLook(well);
    // The panel is fixed at 80 high, so the well look gives the overview 64, with 8 above it from
    // the column margin and 8 left below.
    m_overview->setFixedSize(129, well ? height() - 16 : 50);
    m_monitorColumn->setContentsMargins(0, well ? 8 : 6, 0, 0);
    // In the well look paintEvent draws the words "Tempo" and "Meter" in the top row, so the
    // caption row's labels give way to them.
    m_tempoCaption->setVisible(!well);
    m_meterLabel->setVisible(!well);
    m_positionCaption->setVisible(!well);
    m_meterBig->setVisible(well);
    if (well) {
        m_modeCaption->setFont(interfaceFont(11, 400));
        m_modeCaption->setFixedHeight(15);
        m_metronome->setFixedSize(26, 26);
        m_metronome->setIconSize(QSize(16, 16));
        m_metronome->setDrawModes(true, true);
        m_metronome->setGlyph(QStringLiteral("transport.metronome"), 16);
        m_readoutRow->setAlignment(m_metronome, Qt::AlignBottom);
    } else {
        m_modeCaption->setFont(captionFont());
        m_modeCaption->setFixedHeight(9);
        m_metronome->setFixedSize(19, 52);
        m_metronome->setIconSize(QSize(17, 49));
        m_metronome->setDrawModes(false, false);
        m_metronome->setGlyph(QStringLiteral("transport.metronome"), 20);
        m_readoutRow->setAlignment(m_metronome, Qt::AlignVCenter);
    }
    m_modeCaption->setText(modeCaptionText());
    m_tempoValue->setFont(lcdReadoutFont(bigSize(), false, well));
    m_timeValue->setFont(lcdReadoutFont(bigSize(), true, well));
    // The sheet names only family and weight, so the point size still comes from the fonts set
    // just above.
    const QString sheet = kReadoutSheet.arg(lcdReadoutFamily()).arg(300);
    m_tempoValue->setStyleSheet(sheet);
    m_timeValue->setStyleSheet(sheet);
    // The spans carry point sizes of the look, so both readouts are rebuilt from their stored
    // values; the time goes through its slot again with the unchanged seconds.
    refreshTempoText();
    updateMetronomeIcon();
    layoutReadouts();
    setTimeSecondsSlot(timeSeconds);
    update();
}

// Turns font metrics into fixed widths for the readouts, the left screen and the whole panel. It
// has to run again after a change of look or font and, in the well look, after a new meter text.
void AudioLCDDisplay::layoutReadouts()
{
    const QFont big = lcdReadoutFont(bigSize(), false, wellLook);
    const QFont small = lcdReadoutFont(smallSize(), false, wellLook);
    const QFont tab = lcdReadoutFont(bigSize(), true, wellLook);
    // Room for the longest tempo, "999.99": three large digits, a small point and two small
    // digits, plus 3 pixels of slack.
    const int tempoWidth = int(std::ceil(QFontMetricsF(small).horizontalAdvance(QLatin1Char('.'))
                                         + 3 * widestDigit(big) + 2 * widestDigit(small) + 3));
    m_tempoValue->setFixedWidth(tempoWidth);
    // Room for six digits and two colons, as in "12:34:56", plus 3 pixels.
    const int timeWidth = int(std::ceil(2 * QFontMetricsF(tab).horizontalAdvance(QLatin1Char(':')) + 6 * widestDigit(tab) + 3));
    m_timeValue->setFixedWidth(timeWidth);
    // The small meter shares the tempo's width with the "TEMPO" caption. It takes what "12/16"
    // needs but at most half: with a tempo width of 100 and a need of 60, both get 50.
    const int meterWidth = std::min(int(std::ceil(QFontMetricsF(m_meterLabel->font()).horizontalAdvance(QStringLiteral("12/16")) + 4 + 3)),
                                    tempoWidth / 2);
    m_meterLabel->setFixedWidth(meterWidth);
    m_tempoCaption->setFixedWidth(tempoWidth - meterWidth);
    int leftWidth = tempoWidth + timeWidth + 48;
    if (wellLook) {
        const QMargins mm = m_meterBig->contentsMargins();
        // M is the meter text with its margins, P the painted word with its pips, and R the room
        // from the text's left edge to the rule after the metronome. When P exceeds R the label
        // grows by the difference: M 70, left margin 14 and a metronome of 26 give R 85, so a P of
        // 90 widens the label to 75.
        const int M = int(std::ceil(QFontMetricsF(m_meterBig->font()).horizontalAdvance(m_meterBig->text()))) + mm.left()
            + mm.right() + 4;
        // The pip share is the tightest spacing paintEvent uses: a gap of 7, 4 per further beat
        // and 7 at the end. That is 4 per beat plus 10, so 26 for four beats.
        const int P = int(std::ceil(QFontMetricsF(interfaceFont(11, 400)).horizontalAdvance(QStringLiteral("Meter"))))
            + (beatsPerBar > 0 ? beatsPerBar * 4 + 10 : 11);
        const int R = M - mm.left() + 3 + m_metronome->width();
        const int bigWidth = P > R ? M + (P - R) : M;
        m_meterBig->setFixedWidth(bigWidth);
        leftWidth = tempoWidth + timeWidth + m_metronome->width() + bigWidth + 29;
    }
    m_leftScreen->setFixedWidth(leftWidth);
    // The extra is the monitor side. Classic: a spacing of 6 plus the 129 wide overview is 135.
    // Well: margins of 10 and 10, a spacing of 13 and 129 make 162.
    setFixedWidth(leftWidth + (wellLook ? 162 : 135));
    // An open editor has to follow the readout it covers when the widths change.
    if (m_tempoEdit->isVisible())
        m_tempoEdit->setGeometry(tempoHitRect());
}

void AudioLCDDisplay::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    const auto t = event->type();
    // setStyleSheet in the constructor can already send a style change. The editor is the last
    // widget layoutReadouts touches to be created, so testing it keeps the layout away from null
    // labels.
    if (t == QEvent::ApplicationFontChange || t == QEvent::FontChange || t == QEvent::StyleChange)
        if (m_tempoEdit)
            layoutReadouts();
}

// Sets the base tempo, clamped to 20..999, and drops any playhead tempo. It sends no tempoChanged,
// so a caller can pass a value on without an echo.
void AudioLCDDisplay::setTempo(double bpm)
{
    const double v = std::clamp(bpm, 20.0, 999.0);
    playheadTempo = -1.0;
    if (std::fabs(v - tempo) <= 1e-6) {
        // Even with the same base tempo the label may still show the playhead tempo just dropped,
        // so the text is rebuilt.
        refreshTempoText();
        return;
    }
    tempo = v;
    refreshTempoText();
    m_tempoEdit->setText(twoDecimals(tempo));
}

// Shows the tempo at the playhead in place of the base tempo, which stays untouched; -1 means
// none. With a base of 120, a value of 128 is shown as such, while 120.004 is within 0.005 and
// counts as the base. Calls are ignored while the editor is open.
void AudioLCDDisplay::setPlayheadTempo(double bpm)
{
    if (m_tempoEdit->isVisible())
        return;
    double v = -1.0;
    if (bpm > 0.0) {
        v = std::clamp(bpm, 20.0, 999.0);
        if (std::fabs(v - tempo) <= 0.005)
            v = -1.0;
    }
    if (std::fabs(v - playheadTempo) >= 1e-9) {
        playheadTempo = v;
        refreshTempoText();
    }
}

void AudioLCDDisplay::refreshTempoText()
{
    const double shown = playheadTempo > 0.0 ? playheadTempo : tempo;
    const QString text = twoDecimals(shown);
    // For 120 the text is "120.00" and the point sits at 3, giving "120" in the large size and
    // ".00" in the small one.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString whole = text.left(std::min<qsizetype>(dot, 3));
    const QString decimals = text.mid(dot);
    setSkinRuns(true, whole, decimals);
    // Each arg call fills the lowest marker still left, so the two sizes, then whole and decimals,
    // then the weight must come in this order.
    m_tempoValue->setText(QStringLiteral("<span style='font-size:%1pt; font-weight:%5;'>%3</span>"
                                         "<span style='font-size:%2pt; font-weight:%5; vertical-align:baseline;'>%4</span>")
                              .arg(bigSize())
                              .arg(smallSize())
                              .arg(whole, decimals)
                              .arg(300));
}

// Sets the state silently; toggleMetronome is the path for a click and does send metronomeToggled.
void AudioLCDDisplay::setMetronomeOn(bool on)
{
    metronomeOn = on;
    updateMetronomeIcon();
}

void AudioLCDDisplay::toggleMetronome()
{
    metronomeOn = !metronomeOn;
    updateMetronomeIcon();
    emit metronomeToggled(metronomeOn);
}

void AudioLCDDisplay::updateMetronomeIcon()
{
    const QString name = metronomeOn ? QStringLiteral("tempo-on.svg") : QStringLiteral("tempo-off.svg");
    // Both names get the same picture, so the icon follows metronomeOn alone.
    m_metronome->setIconNames(name, name);
    m_metronome->setLit(metronomeOn);
    m_metronome->refreshGlyph();
}

// The labels show the meter as given while the pips are clamped: 17/16 reads "17/16" but gives 16.
// A new layout is needed only in the well look, where the width depends on the text.
int AudioLCDDisplay::setMeter(int numerator, int denominator)
{
    const QString text = QStringLiteral("%1/%2").arg(numerator).arg(denominator);
    m_meterLabel->setText(text);
    m_meterBig->setText(text);
    beatsPerBar = std::clamp(numerator, 1, 16);
    if (wellLook) {
        layoutReadouts();
        update();
    }
    return beatsPerBar;
}

// A beat of 1 or more overrides the provider's beat; 0, or a negative value taken as 0, hands the
// pips back to the provider.
void AudioLCDDisplay::setCurrentBeat(int beat)
{
    beat = std::max(beat, 0);
    if (beat == beatOverride)
        return;
    beatOverride = beat;
    if (wellLook)
        updateBarCaption();
}

void AudioLCDDisplay::setShowsBars(bool bars)
{
    showsBars = bars;
    QSettings().setValue(QLatin1String(kShowsBarsKey), bars);
    m_modeCaption->setText(modeCaptionText());
    setTimeSecondsSlot(timeSeconds);
}

void AudioLCDDisplay::setBarPositionProvider(BarPositionProvider provider)
{
    m_provider = std::move(provider);
    // Bars are in force only with a provider, so the caption and readout are rebuilt for the
    // unchanged choice. This also stores the setting again.
    setShowsBars(showsBars);
}

// Creates the skin on first use and keeps the runs that paintSkinDigits draws. The number in a run
// picks the font, 0 for large and 1 for small, in the order prepare receives them. Runs must spell
// the same text as the label, or the two ways of painting would differ.
void AudioLCDDisplay::setSkinRuns(bool forTempo, const QString& bigText, const QString& smallText)
{
    if (!m_skin)
        m_skin = std::make_shared<LcdSkin>();
    QList<LcdSkin::Run>& runs = forTempo ? m_skin->tempoRuns : m_skin->timeRuns;
    runs.clear();
    if (!bigText.isEmpty())
        runs.append({ bigText, 0 });
    if (!smallText.isEmpty())
        runs.append({ smallText, 1 });
}

void AudioLCDDisplay::setTimeSecondsSlot(double seconds)
{
    // Stored first because updateBarCaption reads the field, not the argument.
    timeSeconds = seconds;
    if (wellLook)
        updateBarCaption();
    QString text;
    if (barsInForce()) {
        // The provider is never asked for a negative time here; positions before the start count
        // as 0.
        const BarPosition pos = m_provider(std::max(seconds, 0.0));
        const QString plain = QStringLiteral("%1.%2.%3").arg(pos.bar).arg(pos.beat).arg(pos.sixteenth);
        setSkinRuns(false, plain, wellLook ? QStringLiteral(" ") : QString());
        text = wellLook ? QStringLiteral("<span style='font-size:%1pt; font-weight:%2;'>%3</span>"
                                         "<span style='font-size:%4pt; font-weight:%2;'> </span>")
                              .arg(bigSize())
                              .arg(300)
                              .arg(plain)
                              .arg(smallSize())
                        : plain;
    } else {
        // Rounds to hundredths before splitting, so a carry reaches the minutes: 59.999 becomes
        // 6000 and shows 1:00:00, not 0:60:00. 75.256 becomes 7526, which splits into 1, 15 and
        // 26. Negative times show as zero.
        const double scaled = std::round(seconds * 100.0);
        const std::int64_t cs = scaled > 0 ? static_cast<std::int64_t>(scaled) : 0;
        const QString minutes = QString::number(cs / 6000);
        const QString secs = QStringLiteral("%1").arg(cs / 100 % 60, 2, 10, QLatin1Char('0'));
        const QString centis = QStringLiteral("%1").arg(cs % 100, 2, 10, QLatin1Char('0'));
        if (wellLook) {
            setSkinRuns(false, minutes + QLatin1Char(':') + secs, QLatin1Char('.') + centis);
            text = QStringLiteral("<span style='font-size:%1pt; font-weight:%6;'>%3:%4</span>"
                                  "<span style='font-size:%2pt; font-weight:%6;'>.%5</span>")
                       .arg(bigSize())
                       .arg(smallSize())
                       .arg(minutes, secs, centis)
                       .arg(300);
        } else {
            text = minutes + QLatin1Char(':') + secs + QLatin1Char(':') + centis;
            setSkinRuns(false, text, QString());
        }
    }
    // The slot can be called far more often than the text changes; an equal text causes no new
    // layout or paint.
    if (m_timeValue->text() != text)
        m_timeValue->setText(text);
}

// Works out the beat to light and the small bar position for paintEvent. The position is left
// empty while the readout itself shows bars, or without a provider.
void AudioLCDDisplay::updateBarCaption()
{
    QString caption;
    int providerBeat = 0;
    if (m_provider) {
        const BarPosition pos = m_provider(std::max(timeSeconds, 0.0));
        providerBeat = pos.beat;
        if (!showsBars)
            caption = tr("Bar %1.%2").arg(pos.bar).arg(pos.beat);
    }
    const int beat = beatOverride >= 1 ? beatOverride : providerBeat;
    if (caption == barCaption && beat == currentBeat)
        return;
    barCaption = caption;
    currentBeat = beat;
    // Repaints only the strip from the top to 2 pixels below the mode caption, which holds the
    // pips and the position; the large readouts below need no repaint for a new beat.
    const int bottom = m_leftScreen->mapTo(this, m_modeCaption->geometry().bottomLeft()).y() + 2;
    update(QRect(0, 0, width(), std::max(bottom, 1)));
}

// Starts from the tempo on display, so the playhead tempo is offered for editing when one is in
// force.
void AudioLCDDisplay::openTempoEditor()
{
    const double shown = playheadTempo > 0.0 ? playheadTempo : tempo;
    m_tempoEdit->setGeometry(tempoHitRect());
    m_tempoEdit->setText(twoDecimals(shown));
    m_tempoEdit->show();
    m_tempoEdit->raise();
    m_tempoEdit->setFocus(Qt::MouseFocusReason);
    m_tempoEdit->selectAll();
}

void AudioLCDDisplay::cancelTempoEdit()
{
    if (!m_tempoEdit->isVisible())
        return;
    // clearFocus makes the line edit send editingFinished, which would commit the very text being
    // cancelled.
    const QSignalBlocker block(m_tempoEdit);
    m_tempoEdit->clearFocus();
    m_tempoEdit->hide();
    m_tempoEdit->setText(twoDecimals(playheadTempo > 0.0 ? playheadTempo : tempo));
    refreshTempoText();
}

void AudioLCDDisplay::commitTempoEdit()
{
    // A hidden editor means the edit was already committed or cancelled, so repeated signals end
    // here.
    if (!m_tempoEdit->isVisible())
        return;
    const QString text = m_tempoEdit->text().trimmed();
    {
        // Without the blocker, clearFocus would send editingFinished while the editor is still
        // visible and enter this method a second time.
        const QSignalBlocker block(m_tempoEdit);
        m_tempoEdit->clearFocus();
        m_tempoEdit->hide();
    }
    bool ok = false;
    double value = QLocale::c().toDouble(text, &ok);
    // Text that is no number is dropped and the readout keeps the old tempo.
    if (text.isEmpty() || !ok) {
        refreshTempoText();
        return;
    }
    value = std::clamp(value, 20.0, 999.0);
    // With a playhead tempo in force the edit is only announced and the stored values stay. For
    // base 120, playhead 128 and an entry of 130, tempoChanged carries 130 and the readout keeps
    // 128.00 until setTempo or setPlayheadTempo brings the new value.
    if (playheadTempo > 0.0) {
        if (std::fabs(value - playheadTempo) >= 1e-6)
            emit tempoChanged(value);
        return;
    }
    playheadTempo = -1.0;
    // An unchanged entry, such as 120.00 left as it was, sends no signal.
    if (std::fabs(value - tempo) <= 1e-6) {
        refreshTempoText();
        return;
    }
    tempo = value;
    refreshTempoText();
    m_tempoEdit->setText(twoDecimals(tempo));
    emit tempoChanged(tempo);
}

// Draws a readout with the skin's glyphs. True tells the event filter to swallow the paint event;
// false lets the label draw its own text. The matching flag records which of the two happened.
bool AudioLCDDisplay::paintSkinDigits(QLabel* label, bool forTempo)
{
    bool& drew = forTempo ? m_tempoSkinned : m_timeSkinned;
    drew = false;
    if (!m_skin || !lcdDigitsSkinned())
        return false;
    const QList<LcdSkin::Run>& runs = forTempo ? m_skin->tempoRuns : m_skin->timeRuns;
    if (runs.isEmpty())
        return false;
    if (!m_skin->prepare(lcdReadoutFont(bigSize(), true, wellLook), lcdReadoutFont(smallSize(), true, wellLook),
                         label->devicePixelRatioF()))
        return false;
    QPainter p(label);
    const QRect c = label->contentsRect();
    // Centres the large line in the label and steps down to its baseline: a height of 40, a line
    // of 30 and an ascent of 24 put it 29 below the top. Small runs share that baseline.
    const double baseline = c.top() + (c.height() - m_skin->height[0]) / 2.0 + m_skin->ascent[0];
    drawLcdSkinDigits(p, *m_skin, runs, c.left(), baseline);
    drew = true;
    return true;
}

bool AudioLCDDisplay::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    if (type == QEvent::Paint && (watched == m_tempoValue || watched == m_timeValue))
        return paintSkinDigits(static_cast<QLabel*>(watched), watched == m_tempoValue);
    if (watched == m_tempoEdit) {
        // Escape, or leaving with text the validator holds back, gives the tempo back.
        if (type == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
            cancelTempoEdit();
            return true;
        }
        // Text the validator refuses brings no editingFinished, so without this branch the editor
        // would stay open after losing focus.
        if (type == QEvent::FocusOut && m_tempoEdit->isVisible() && !m_tempoEdit->hasAcceptableInput())
            cancelTempoEdit();
        return false;
    }
    if (type != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const Qt::MouseButton button = mouse->button();
    if (watched == m_modeCaption && button == Qt::LeftButton) {
        setShowsBars(!showsBars);
        return true;
    }
    if ((watched == m_meterLabel || watched == m_meterBig) && (button == Qt::LeftButton || button == Qt::RightButton)) {
        auto* label = static_cast<QWidget*>(watched);
        emit timeSignatureMenuRequested(label->mapToGlobal(label->rect().bottomLeft()));
        return true;
    }
    // A left press opens the editor both on the label and on the left screen within the label's
    // rectangle. Other buttons pass on, so a right press can still lead to the tempo's context
    // menu.
    if (button == Qt::LeftButton
        && (watched == m_tempoValue
            || (watched == m_leftScreen && tempoHitRect().contains(mouse->position().toPoint())))) {
        openTempoEditor();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Asks for a 36 by 36 picture with insets of 12 and stretches it as nine slices: the corners keep
// their size and the middle 12 pixels fill the rest.
bool AudioLCDDisplay::paintLcdWellSkin(QPainter& painter, const QRectF& rect)
{
    if (!lcdWellSkinned())
        return false;
    skinparts::Request request;
    request.slot = skinparts::slotIndex(QStringLiteral("lcd.well"));
    request.width = 36;
    request.height = 36;
    request.ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    request.setText("state", "rest");
    for (const char* inset : { "insetLeft", "insetTop", "insetRight", "insetBottom" })
        request.setNumber(inset, 12);
    QPixmap picture;
    // The skin is queried again after rendering, so if it no longer applies the caller falls back
    // to the plain well.
    if (!request.render(picture) || picture.isNull() || !lcdWellSkinned())
        return false;
    skinparts::paintNineSlice(painter, picture, rect, 12, 12, 12, 12);
    return true;
}

void AudioLCDDisplay::paintEvent(QPaintEvent*)
{
    if (!wellLook)
        return;
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!paintLcdWellSkin(p, QRectF(rect()))) {
        // A negative shape entry falls back to a radius of 8, while 0 is kept and gives square
        // corners.
        const float shaped = pal.shape[2];
        const double radius = shaped >= 0 ? shaped : 8.0;
        p.setPen(QPen(pal[PaletteRole::trayEdge], 1));
        p.setBrush(pal[PaletteRole::fieldBg]);
        // Half a pixel inwards puts the one pixel pen on pixel centres, so the frame stays sharp
        // and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
    const int ruleHeight = height() - 24;
    const QPoint screen = m_leftScreen->pos();
    auto rule = [&](int x) { p.fillRect(QRect(x, 12, 1, ruleHeight), pal[PaletteRole::borderSubtle]); };
    // QRect::right() is the last pixel inside, hence the 1 before the gap of 4.
    rule(screen.x() + m_metronome->geometry().right() + 1 + 4);
    if (m_meterBig->isVisible())
        rule(screen.x() + m_meterBig->x() + 6);
    // The layout leaves 13 pixels between left screen and overview; 7 back from the overview
    // leaves 6 on either side of the rule.
    rule(m_overview->x() - 7);

    const QFont font = interfaceFont(11, 400);
    p.setFont(font);
    p.setPen(pal[PaletteRole::textMuted]);
    // The mode caption is a real label in the same row, so its position and height line up the
    // painted words and pips.
    const QRect caption(m_leftScreen->mapTo(this, m_modeCaption->pos()), m_modeCaption->size());
    p.drawText(QRect(screen.x() + m_tempoValue->x(), caption.y(), 80, caption.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tr("Tempo"));
    const int meterX = screen.x() + m_meterBig->x() + m_meterBig->contentsMargins().left();
    const QString meterWord = tr("Meter");
    p.drawText(QRect(meterX, caption.y(), 60, caption.height()), Qt::AlignLeft | Qt::AlignVCenter, meterWord);

    const int x0 = meterX + int(std::ceil(QFontMetricsF(font).horizontalAdvance(meterWord))) + 7;
    const int limit = screen.x() + m_metronome->geometry().right() + 1 + 4;
    int pitch = 6;
    // Tightens the pips from 6 to 5 or 4 apart when they would pass the rule. With the word's end
    // at 200, the limit at 270 and 12 beats, 6 reaches 280 and 5 reaches 269, so it stops at 5.
    for (int drop = 0; drop < 2 && x0 - 7 + (beatsPerBar - 1) * pitch + 14 > limit; ++drop)
        --pitch;
    const int middle = caption.center().y();
    // Beats count from 1, so a current beat of 0 lights no pip.
    for (int i = 0; i < beatsPerBar; ++i)
        p.fillRect(QRect(x0 + i * pitch, middle - 1, 3, 3),
                   i + 1 == currentBeat ? pal[PaletteRole::textStandard] : pal[PaletteRole::buttonPressed]);
    if (!barCaption.isEmpty()) {
        const QRect time(m_leftScreen->mapTo(this, m_timeValue->pos()), m_timeValue->size());
        p.drawText(QRect(time.x(), caption.y(), time.width(), caption.height()), Qt::AlignRight | Qt::AlignVCenter,
                   barCaption);
    }
}
