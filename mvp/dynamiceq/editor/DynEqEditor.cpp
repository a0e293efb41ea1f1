/*
 * Lets the user edit the equaliser on a graph and in a floating band panel. Mouse, wheel and menu
 * actions end in setParamFromEditor, which limits the value and hands it to the plug-in; in the
 * other direction frameTick polls parameters, peaks and spectrum and repaints what changed. A
 * press sets dragMode (1 moves a band, 2 its range handle, 3 a zone) and a release clears it. The
 * panel and its hot spots follow selectedBand, so code that changes the selection or moves a band
 * must call updateZones. The plug-in pointer becomes null after detachPlugin.
 */
#include "mvp/dynamiceq/editor/DynEqEditor.h"

#include "mvp/dynamiceq/Biquad.h"
#include "mvp/dynamiceq/DynEqPlugin.h"
#include "mvp/dynamiceq/editor/EditorFonts.h"
#include "mvp/kit/EditorKit.h"

#include <QActionGroup>
#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QMenu>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mvde {

/** A transparent hot spot over a painted control; the editor handles its events. */
class ZoneWidget final : public QWidget {
public:
    ZoneWidget(DynEqEditor* editor, int index)
        : QWidget(editor)
        , editor_(editor)
        , index_(index)
    {
        // With no background and an empty paintEvent, the control painted by the editor underneath
        // stays visible.
        setAttribute(Qt::WA_NoSystemBackground);
        setAutoFillBackground(false);
        // Without tracking, move events arrive only while a button is held, so they belong to a
        // drag.
        setMouseTracking(false);
        // Zone 3 is the Dynamic switch, which is clicked; the others are dragged up and down.
        setCursor(index == 3 ? Qt::PointingHandCursor : Qt::SizeVerCursor);
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Positions are passed in editor coordinates because the zone itself can move during a
        // drag: changing the frequency moves the panel, and local coordinates would shift with it.
        editor_->zonePress(index_, e, mapTo(editor_, e->position()));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        editor_->zoneRelease(index_);
        e->accept();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton)
            editor_->zoneDoubleClick(index_);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        editor_->zoneMove(index_, e, mapTo(editor_, e->position()));
        e->accept();
    }
    void wheelEvent(QWheelEvent* e) override { editor_->zoneWheel(index_, e); }
    void paintEvent(QPaintEvent*) override {}

private:
    DynEqEditor* editor_;
    int index_;
};

namespace {

// Natural logarithms of the two scale spans: 20 Hz to 20 kHz is a ratio of 1000, and Q from 0.1 to
// 10 is a ratio of 100.
constexpr double kLn1000 = 6.907755278982137;
constexpr double kLn100 = 4.605170185988092;

const morvellan::mvp::ParameterInfo& row(int index)
{
    return parameterTable()[index];
}

bool fineMode(Qt::KeyboardModifiers m)
{
    return m.testFlag(Qt::ShiftModifier);
}

// Maps frequency to a logarithmic 0..1 scale: 20 Hz gives 0, about 632 Hz gives 0.5 and 20 kHz
// gives 1. The floor keeps the logarithm finite for zero or negative input.
double normFreq(double f)
{
    return std::log(std::max(f, 1e-9) / 20.0) / kLn1000;
}

// The same for Q: 0.1 gives 0, 1 gives 0.5 and 10 gives 1.
double normQ(double q)
{
    return std::log(std::max(q, 1e-9) / 0.1) / kLn100;
}

} // namespace

DynEqEditor::DynEqEditor(DynEqPlugin* p, QWidget* parent)
    : QWidget(parent)
    , plugin(p)
{
    spectrumDb.fill(-160.f);
    liveGainShown.fill(0.f);
    // A negative birth time means no birth animation, so bands that are already on appear at full
    // size.
    bandBornAt.fill(-1.0);

    // Qt does not clear the widget before painting under this attribute, so painting has to cover
    // the whole exposed area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setMinimumSize(760, 440);
    setProperty("mvpEditorResizable", true);
    setFocusPolicy(Qt::ClickFocus);

    // Points are evenly spaced on the logarithmic axis: index 0 is 20 Hz, 250 is about 632 Hz and
    // 500 is 20 kHz.
    for (int i = 0; i < kCurvePoints; ++i)
        pointFreqs[i] = 20.0 * std::pow(1000.0, i / 500.0);

    // The zones are child widgets, so Qt deletes them together with the editor.
    for (int i = 0; i < kZoneCount; ++i)
        zones[i] = new ZoneWidget(this, i);
    // The output zone is tied to one parameter for good; updateZones retags the other five when
    // the selection changes.
    zones[5]->setProperty("mvpParamId", QVariant::fromValue<uint>(kOutputParam));
    zones[5]->setProperty("mvpParamName", QStringLiteral("Output"));

    // Filling the cache now keeps the first frameTick from taking every parameter for changed.
    for (int j = 0; j < kParamCount; ++j)
        paramCache[j] = readParam(j);

    selectedBand = -1;
    for (int b = 0; b < kBandCount; ++b) {
        if (bandOn(b)) {
            selectedBand = b;
            break;
        }
    }
    updateZones();

    frameTimer = new QTimer(this);
    frameTimer->setInterval(16);
    connect(frameTimer, &QTimer::timeout, this, [this] { frameTick(); });
    mvpui::linkRepaintToHostPulse(frameTimer, this);
    // If linking to the host pulse left the timer stopped, it runs on its own 16 ms interval.
    if (!frameTimer->isActive())
        frameTimer->start();
    clock.start();
}

// Makes the plug-in forget this editor, so that it does not keep a dangling pointer. After
// detachPlugin the pointer is null and the plug-in, which may already be gone, is not called.
DynEqEditor::~DynEqEditor()
{
    if (plugin)
        plugin->editorDestroyed(this);
    plugin = nullptr;
    backgroundPixmap = QPixmap();
    panelBackPixmap = QPixmap();
    panelPixmap = QPixmap();
    curvesPixmap = QPixmap();
    spectrumImage = QImage();
}

QWidget* DynEqEditor::zone(int i) const
{
    return i >= 0 && i < kZoneCount ? zones[i] : nullptr;
}

// Cuts the editor off from a plug-in that is about to go away while the widget may live on. From
// then on readParam returns defaults and edits reach nobody.
void DynEqEditor::detachPlugin()
{
    plugin = nullptr;
    if (frameTimer)
        frameTimer->stop();
}

// Drops the selection when the loaded state has that band switched off; it does not pick another
// band.
void DynEqEditor::stateLoaded()
{
    if (selectedBand >= 0 && !bandOn(selectedBand))
        selectedBand = -1;
    updateZones();
    update();
}

// ---- parameters ----------------------------------------------------------

float DynEqEditor::readParam(int index) const
{
    if (index < 0 || index >= kParamCount)
        return 0.f;
    // A detached editor can still be painted: it shows the table's defaults.
    if (!plugin)
        return row(index).defaultValue;
    return plugin->getParameter(index);
}

int DynEqEditor::bandType(int band) const
{
    return int(std::lround(bandParam(band, FieldType)));
}

bool DynEqEditor::bandOn(int band) const
{
    return band >= 0 && band < kBandCount && bandParam(band, FieldOn) >= 0.5f;
}

// Types 3 and 4 are Low Cut and High Cut, as listed in buildBandMenu. They use the slope in place
// of gain and dynamics, so many handlers branch on this.
bool DynEqEditor::isCutBand(int band) const
{
    const int t = bandType(band);
    return t == 3 || t == 4;
}

// A cut band counts as static even when its stored Dynamic value is 1, so callers need no separate
// check for cuts.
bool DynEqEditor::bandDynamic(int band) const
{
    return bandOn(band) && bandParam(band, FieldDynamic) >= 0.5f && !isCutBand(band);
}

// The one way for the editor to change a parameter. Values are clamped to the row's range and
// rounded for stepped rows, so callers may pass results that overshoot, such as a slope of 4,
// which ends as 3.
void DynEqEditor::setParamFromEditor(int index, float value)
{
    // NaN has to be refused here, since it would pass through the clamp unchanged.
    if (index < 0 || index >= kParamCount || !std::isfinite(value))
        return;
    const auto& r = row(index);
    value = std::clamp(value, r.min, r.max);
    if (r.stepped)
        value = std::round(value);
    if (plugin)
        plugin->setParameterFromEditor(index, value);
    // With the cache updated, the next frameTick does not see this edit as a change. It will
    // therefore not place the zones again, and callers that move the panel call updateZones
    // themselves.
    paramCache[index] = plugin ? readParam(index) : r.defaultValue;
    update();
}

// ---- scales ----------------------------------------------------------------

QRectF DynEqEditor::graphRect() const
{
    // The margins leave 46 pixels for the header, 40 at the right for the meter column and 24 at
    // the bottom. At the minimum size of 760 x 440 the graph is 720 x 370.
    return QRectF(0, 46, width() - 34 - 6, height() - 46 - 24);
}

// Logarithmic axis: on a graph 720 pixels wide, 20 Hz sits at 0, 632 Hz at about 360 and 20 kHz at
// 720.
double DynEqEditor::freqToX(double f) const
{
    const QRectF g = graphRect();
    return g.left() + g.width() * std::log(std::max(f, 1.0) / 20.0) / kLn1000;
}

// The inverse of freqToX without any limit: positions outside the graph give frequencies outside
// 20 Hz to 20 kHz, so callers clamp.
double DynEqEditor::xToFreq(double x) const
{
    const QRectF g = graphRect();
    return 20.0 * std::pow(1000.0, (x - g.left()) / g.width());
}

// Shows -15 to +15 dB between margins of 12 pixels. With a graph 370 high from y = 46, 0 dB lies
// at 46 + 12 + 173 = 231 and +15 dB at 58. Larger gains fall outside, so the handle positions are
// clamped.
double DynEqEditor::gainToY(double gain) const
{
    const QRectF g = graphRect();
    return g.top() + 12 + (0.5 - gain / 30.0) * (g.height() - 24);
}

double DynEqEditor::yToGain(double y) const
{
    const QRectF g = graphRect();
    return 30.0 * (0.5 - (y - g.top() - 12) / (g.height() - 24));
}

// ---- bands -----------------------------------------------------------------

float DynEqEditor::liveGainDb(int band) const
{
    // Static bands have no live movement, so their handle stays at the set gain.
    if (!plugin || !bandDynamic(band))
        return 0.f;
    return plugin->engine().meter(band).dynamicGainDb.load(std::memory_order_relaxed);
}

// The handle as drawn at this moment, including the gain added by the dynamics. hitTestBand uses
// the same position, so a moving handle is grabbed where it is seen.
QPointF DynEqEditor::bandHandlePos(int band) const
{
    const QRectF g = graphRect();
    const double freq = bandParam(band, FieldFreq);
    const double x = freqToX(freq);
    double y;
    if (!isCutBand(band)) {
        y = gainToY(bandParam(band, FieldGain) + liveGainDb(band));
    } else {
        // A cut has no gain to show, so its handle sits on the band's own response curve at the
        // cutoff frequency.
        const double rate = plugin ? plugin->engine().sampleRate() : 48000.0;
        const double db = bandResponseDb(bandType(band), int(std::lround(bandParam(band, FieldSlope))), freq, 0.0,
                                         bandParam(band, FieldQ), rate, freq);
        y = gainToY(db);
    }
    // Gain plus dynamics can exceed the visible 15 dB, so the handle is kept 8 pixels inside the
    // graph, where it can still be grabbed.
    return { x, std::clamp(y, g.top() + 8, g.bottom() - 8) };
}

// The handle without live gain, with cuts fixed at -3 dB. The panel is placed from this position,
// so it does not jump about with the music.
QPointF DynEqEditor::restingHandlePos(int band) const
{
    const QRectF g = graphRect();
    const double y = gainToY(isCutBand(band) ? -3.0 : bandParam(band, FieldGain));
    return { freqToX(bandParam(band, FieldFreq)), std::clamp(y, g.top() + 8, g.bottom() - 8) };
}

// Marks where the gain ends up at full range: gain 2 dB with range -6 dB puts it at -4 dB.
QPointF DynEqEditor::rangeHandlePos(int band) const
{
    const QRectF g = graphRect();
    const double y = gainToY(bandParam(band, FieldGain) + bandParam(band, FieldRange));
    return { freqToX(bandParam(band, FieldFreq)), std::clamp(y, g.top() + 6, g.bottom() - 6) };
}

bool DynEqEditor::rangeHandleHit(int band, QPointF p) const
{
    if (!bandDynamic(band))
        return false;
    const QPointF r = rangeHandlePos(band);
    return std::abs(p.x() - r.x()) < 10 && std::abs(p.y() - r.y()) < 7;
}

int DynEqEditor::hitTestBand(QPointF p) const
{
    int best = -1;
    // 169 is 13 squared: a handle is hit only when the pointer is less than 13 pixels from its
    // centre.
    double bestD = 169.0;
    // The walk runs downwards and compares strictly, so of two handles at equal distance the
    // higher band wins.
    for (int b = kBandCount - 1; b >= 0; --b) {
        if (!bandOn(b))
            continue;
        const QPointF h = bandHandlePos(b);
        const double d = (h.x() - p.x()) * (h.x() - p.x()) + (h.y() - p.y()) * (h.y() - p.y());
        if (d < bestD) {
            bestD = d;
            best = b;
        }
    }
    return best;
}

// Picks a place for the selected band's panel from eight candidates by lowest cost. The result is
// empty when no band is selected or the selected one is off, and callers use that as the test for
// a hidden panel.
QRectF DynEqEditor::bandPanelRect() const
{
    const int s = selectedBand;
    if (s < 0 || s >= kBandCount || !bandOn(s))
        return {};
    const QRectF g = graphRect();
    const QPointF rest = restingHandlePos(s);
    const double x = rest.x(), y = rest.y();
    double yLow = y, yHigh = y;
    if (bandDynamic(s)) {
        const double ry = rangeHandlePos(s).y();
        yLow = std::min(y, ry);
        yHigh = std::max(y, ry);
    }
    // The area to keep free spans the resting handle and, for a dynamic band, its range handle,
    // with 14 pixels around them.
    const QRectF keepOut(x - 14, yLow - 14, 28, yHigh - yLow + 28);
    // Order matters on equal cost, since the first one wins: below, above, right, left, then the
    // four corners. The offsets are plain numbers, so changing kPanelWidth or kPanelHeight does
    // not adjust them.
    const QPointF candidates[8] = {
        { x - 180, yHigh + 34 }, { x - 180, yLow - 34 - 136 }, { x + 34, y - 68 },      { x - 34 - 360, y - 68 },
        { x + 34, yHigh + 34 },  { x - 394, yHigh + 34 },      { x + 34, yLow - 170 }, { x - 394, yLow - 170 },
    };
    QRectF best;
    double bestCost = std::numeric_limits<double>::infinity();
    for (const QPointF& c : candidates) {
        // The inner max keeps the upper limit from dropping below the lower one in a small graph,
        // where std::clamp would be undefined.
        double left = std::clamp(c.x(), g.left() + 12, std::max(g.left() + 12, g.right() - kPanelWidth - 12));
        double top = std::clamp(c.y(), g.top() + 10, std::max(g.top() + 10, g.bottom() - kPanelHeight - 10));
        left = std::round(left);
        top = std::round(top);
        const QRectF r(left, top, kPanelWidth, kPanelHeight);
        // The weights form a ranking: covering the band's own handles costs 100000, crowding
        // another band 1000 each, and distance only 0.2 per pixel, so 200 pixels add 40 and decide
        // between otherwise equal places.
        double cost = r.intersects(keepOut) ? 100000.0 : 0.0;
        const QRectF grown = r.adjusted(-16, -16, 16, 16);
        for (int b = 0; b < kBandCount; ++b)
            if (b != s && bandOn(b) && grown.contains(restingHandlePos(b)))
                cost += 1000.0;
        const QPointF d = r.center() - QPointF(x, y);
        cost += 0.2 * std::hypot(d.x(), d.y());
        if (cost < bestCost) {
            bestCost = cost;
            best = r;
        }
    }
    return best;
}

// Turns the lowest free band on at the given point and selects it. Returns its index, or -1 with
// nothing changed when all eight are in use.
int DynEqEditor::addBandAt(QPointF p)
{
    int band = -1;
    for (int b = 0; b < kBandCount; ++b) {
        if (!bandOn(b)) {
            band = b;
            break;
        }
    }
    if (band < 0)
        return -1;
    const double f = std::clamp(xToFreq(p.x()), 20.0, 20000.0);
    int type = 0;
    double gain = 0;
    // The edges of the graph create cuts: below 40 Hz a Low Cut, above 15 kHz a High Cut.
    // Elsewhere a Bell takes the pointer's height as gain, rounded to 0.1 dB, so 3.27 becomes 3.3.
    if (f < 40.0)
        type = 3;
    else if (f > 15000.0)
        type = 4;
    else
        gain = std::clamp(std::round(yToGain(p.y()) * 10.0) / 10.0, -24.0, 24.0);
    const int base = band * kFieldsPerBand;
    // Clears settings left from the band's earlier use. The loop starts at 1 to leave On alone;
    // that is set last, once all other values are in place.
    for (int k = 1; k < kFieldsPerBand; ++k)
        setParamFromEditor(base + k, row(base + k).defaultValue);
    setParamFromEditor(base + FieldType, float(type));
    setParamFromEditor(base + FieldFreq, float(f));
    setParamFromEditor(base + FieldGain, float(gain));
    setParamFromEditor(base + FieldOn, 1.f);
    bandBornAt[band] = now();
    if (band != selectedBand) {
        selectedBand = band;
        updateZones();
        update();
    }
    updateZones();
    return band;
}

// Loads one factory preset into all 89 parameters, selects its first active band and remembers it
// as the hint for later matching. An index outside the list is ignored.
void DynEqEditor::applyPreset(int index)
{
    const auto& presets = factoryPresetRows();
    if (index < 0 || index >= int(presets.size()))
        return;
    const auto& values = presets[index].values;
    // The first pass writes everything except On and the second pass writes On, so a band that
    // gets switched on already has its new settings.
    for (int i = 0; i < kParamCount; ++i)
        if (i == kOutputParam || i % kFieldsPerBand != FieldOn)
            setParamFromEditor(i, values[i]);
    for (int b = 0; b < kBandCount; ++b)
        setParamFromEditor(b * kFieldsPerBand + FieldOn, values[b * kFieldsPerBand + FieldOn]);
    if (plugin)
        plugin->presetIndex = index;
    selectedBand = -1;
    for (int b = 0; b < kBandCount; ++b) {
        if (bandOn(b)) {
            selectedBand = b;
            break;
        }
    }
    updateZones();
    update();
}

// Finds which of the first count presets equals the current settings, or -1 for none. Nothing
// stores "this preset is active": the answer is worked out from the values each time, so one edit
// is enough to lose the match and undoing it brings the match back.
int DynEqEditor::findMatchingPreset(int count, int hint) const
{
    const auto& presets = factoryPresetRows();
    count = std::clamp(count, 0, int(presets.size()));
    auto agrees = [&](int i, float preset) {
        const auto& r = row(i);
        preset = std::clamp(preset, r.min, r.max);
        const float cur = readParam(i);
        if (!std::isfinite(cur))
            return false;
        if (r.stepped)
            return std::lround(cur) == std::lround(preset);
        // The tolerance grows with value and range to absorb rounding. For a frequency of 80 Hz it
        // is 0.0008 + 0.0001 x 19980, about 2 Hz; for gain it is about 0.005 dB.
        return std::abs(double(cur) - preset) <= 1e-5 * std::abs(double(preset)) + 1e-4 * (double(r.max) - r.min);
    };
    auto matches = [&](int p) {
        const auto& v = presets[p].values;
        if (!agrees(kOutputParam, v[kOutputParam]))
            return false;
        for (int b = 0; b < kBandCount; ++b)
            if (!agrees(b * kFieldsPerBand + FieldOn, v[b * kFieldsPerBand + FieldOn]))
                return false;
        // Only bands that are on get compared in full. Settings of a band that is off do not
        // count, so leftovers there cannot break a match.
        for (int b = 0; b < kBandCount; ++b) {
            if (!bandOn(b))
                continue;
            for (int k = 1; k < kFieldsPerBand; ++k)
                if (!agrees(b * kFieldsPerBand + k, v[b * kFieldsPerBand + k]))
                    return false;
        }
        return true;
    };
    // The hint goes first, so the preset applied last keeps its name if another one has equal
    // values.
    if (hint >= 0 && hint < count && matches(hint))
        return hint;
    for (int p = 0; p < count; ++p)
        if (matches(p))
            return p;
    return -1;
}

void DynEqEditor::selectBand(int band)
{
    if (band == selectedBand)
        return;
    selectedBand = band;
    updateZones();
    update();
}

// Places the five panel zones over the selected band's controls and tags them with that band's
// parameters, or hides them when no active band is selected. The output zone is shown in both
// cases.
void DynEqEditor::updateZones()
{
    const int s = selectedBand;
    const bool shown = s >= 0 && s < kBandCount && bandOn(s);
    // Positions are relative to the panel's top left corner, in the order of kZoneFields and
    // kZoneNames; the three arrays must change together.
    static const QRectF kZoneRects[5] = {
        { 44, 52, 52, 52 }, { 122, 51, 56, 56 }, { 204, 52, 52, 52 }, { 252, 12, 86, 22 }, { 292, 40, 48, 76 },
    };
    static const int kZoneFields[5] = { FieldFreq, FieldGain, FieldQ, FieldDynamic, FieldThreshold };
    static const char* kZoneNames[5] = { "Freq", "Gain", "Q", "Dynamic", "Threshold" };
    const QPointF origin = shown ? bandPanelRect().topLeft() : QPointF();
    for (int i = 0; i < 5; ++i) {
        ZoneWidget* z = zones[i];
        if (!shown) {
            z->hide();
            continue;
        }
        z->setGeometry(kZoneRects[i].translated(origin).toAlignedRect());
        // For band index 2 the gain zone gets id 2 x 11 + 3 = 25 and the name "Band 3 Gain".
        z->setProperty("mvpParamId", QVariant::fromValue<uint>(uint(s * kFieldsPerBand + kZoneFields[i])));
        z->setProperty("mvpParamName", QStringLiteral("Band %1 %2").arg(s + 1).arg(QLatin1String(kZoneNames[i])));
        z->show();
        z->raise();
    }
    // This is the same area as the output rectangle in headerRects; both must move together.
    zones[5]->setGeometry(QRectF(width() - 196, 9, 150, 28).toAlignedRect());
    zones[5]->show();
}

// ---- clocks ----------------------------------------------------------------

double DynEqEditor::now() const
{
    return clock.isValid() ? clock.elapsed() / 1000.0 : 0.0;
}

// The offset at which a sliding panel is drawn, falling from the full shift to none in 0.34 s.
QPointF DynEqEditor::panelShiftAt(double t) const
{
    if (panelMoveStart < 0)
        return {};
    // u runs from -1 to 0. At -1 the factor is 2.1 - 1.1 = 1, at 0 it is 0, and shortly after the
    // middle it dips to about -0.04, so the panel overshoots a little before it settles.
    const double u = std::clamp((t - panelMoveStart) / 0.34, 0.0, 1.0) - 1.0;
    return panelShift * (-(2.1 * u * u * u + 1.1 * u * u));
}

double DynEqEditor::bandBirthFactor(int band, double t) const
{
    if (band < 0 || band >= kBandCount || bandBornAt[band] < 0)
        return 1.0;
    // After a wait of 60 ms the factor rises smoothly from 0 to 1 in 240 ms; 180 ms after birth it
    // is 0.5.
    const double s = std::clamp((t - bandBornAt[band] - 0.06) / 0.24, 0.0, 1.0);
    return s * s * (3.0 - 2.0 * s);
}

// Tells frameTick whether to keep repainting. The window for a move, 0.44 s, outlasts the slide of
// 0.34 s, so the panel is also painted at its final place.
bool DynEqEditor::animationsRunning(double t) const
{
    if (panelMoveStart >= 0 && t - panelMoveStart < 0.44)
        return true;
    if (panelShowStart >= 0 && t - panelShowStart < 0.18)
        return true;
    for (double born : bandBornAt)
        if (born >= 0 && t - born < 0.95)
            return true;
    return false;
}

// Compares the panel's new place with the last one and starts the show or slide animation.
// panelRect holds the previous place, so it is replaced only at the end.
void DynEqEditor::updatePanelBookkeeping(double t)
{
    const QRectF r = bandPanelRect();
    if (r.isEmpty()) {
        panelRect = QRectF();
        panelShowStart = panelMoveStart = -1;
        panelShift = QPointF();
        return;
    }
    if (panelRect.isEmpty()) {
        panelShowStart = t;
        panelMoveStart = -1;
        panelShift = QPointF();
    } else {
        const QPointF moved = r.topLeft() - panelRect.topLeft();
        // Moves of up to 40 pixels are followed directly, without starting a slide.
        if (std::hypot(moved.x(), moved.y()) > 40) {
            // The slide starts where the panel is seen now, even in mid-slide. If it rests at 100
            // but is still shown at 120 and must go to 300, the new shift is 20 + 100 - 300 =
            // -180, which draws it at 120 again.
            panelShift = panelShiftAt(t) + panelRect.topLeft() - r.topLeft();
            panelMoveStart = t;
        }
    }
    panelRect = r;
}

// ---- frame loop ----------------------------------------------------------

void DynEqEditor::frameTick()
{
    if (!plugin || !isVisible())
        return;
    const double t = now();
    // The limit matters after a pause, as ticks do nothing while the editor is hidden: the meters
    // then fall by at most 6 dB in one step.
    const double dt = std::clamp(t - lastTickAt, 0.0, 0.25);
    lastTickAt = t;

    bool paramsChanged = false;
    // Polling finds changes made outside the editor, for example by the host. The zones follow,
    // since the selected band may have moved or been switched off.
    for (int i = 0; i < kParamCount; ++i) {
        const float v = readParam(i);
        if (v != paramCache[i] || std::isnan(v) || std::isnan(paramCache[i])) {
            paramCache[i] = v;
            paramsChanged = true;
        }
    }
    if (paramsChanged) {
        if (selectedBand >= 0 && !bandOn(selectedBand))
            selectedBand = -1;
        updateZones();
    }

    bool graphDirty = false;
    const int changes = plugin->engine().meterChangeCount();
    if (changes != lastMeterChangeCount) {
        lastMeterChangeCount = changes;
        graphDirty = true;
    }

    // This has to run before the silence test below, because it sets inputPeakDb.
    const bool meterDirty = updateMeters(dt, t);

    bool analyse = true;
    if (inputPeakDb > -100.f) {
        silentTicks = 0;
    } else {
        ++silentTicks;
        // Analysis goes on for 59 silent ticks, long enough for the smoothed spectrum to fade out,
        // and then stops to save work until the input exceeds -100 dB again.
        if (silentTicks >= 60)
            analyse = false;
    }
    if (analyse) {
        SpectrumAnalyser& a = plugin->analyser();
        updateSpectrum(a, 0.72f);
        for (int i = 0; i < kCurvePoints; ++i)
            spectrumDb[i] = spectrumLevelDb(a, pointFreqs[i]);
        spectrumValid = true;
        spectrumImageValid = false;
        graphDirty = true;
    }

    if (animationsRunning(t))
        graphDirty = true;

    if (headerSlide != headerSlideTarget) {
        const long before = std::lround(headerSlide);
        // Moves a share of the remaining way that depends on elapsed time, so the speed is the
        // same at other tick rates: with dt = 0.016 it is about 33 percent.
        headerSlide += (headerSlideTarget - headerSlide) * (1.0 - std::exp(-dt / 0.04));
        if (std::abs(headerSlideTarget - headerSlide) < 0.25 || !mvpui::readAnimateInterface())
            headerSlide = headerSlideTarget;
        // headerRects rounds the slide to whole pixels, so a repaint is needed only when the
        // rounded value changes.
        if (std::lround(headerSlide) != before)
            update(0, 0, width(), 46);
    }

    // A changed parameter can affect the panel and header as well, so everything is repainted;
    // otherwise only the graph or the meter column is.
    if (paramsChanged) {
        update();
    } else {
        if (graphDirty)
            update(graphRect().toAlignedRect());
        if (meterDirty)
            update(meterColumn().toAlignedRect());
    }
}

// Updates input level, output levels and peak holds, and returns whether the output meters moved
// visibly.
bool DynEqEditor::updateMeters(double dt, double t)
{
    dt = std::clamp(dt, 0.0, 0.25);
    if (!plugin)
        return false;
    // Taking the peaks sets them back to 0, so this must be the only reader; a second one would
    // take away part of the peaks.
    const DynEqPeaks peaks = plugin->engine().takePeaks();
    auto toDb = [](float peak) { return peak > 1e-6f ? float(20.0 * std::log10(peak)) : -120.f; };
    inputPeakDb = std::max(toDb(peaks.inputLeft), toDb(peaks.inputRight));
    const float out[2] = { toDb(peaks.outputLeft), toDb(peaks.outputRight) };
    bool dirty = false;
    for (int ch = 0; ch < 2; ++ch) {
        const float oldLevel = meterLevelDb[ch], oldHold = meterHoldDb[ch];
        // The hold mark jumps up at once and stays for 1.2 s, then drops to the current peak.
        if (out[ch] >= meterHoldDb[ch] || t - meterHoldAt[ch] > 1.2) {
            meterHoldDb[ch] = out[ch];
            meterHoldAt[ch] = t;
        }
        // Levels rise at once and fall by 24 dB per second, about 0.4 dB in a 16 ms tick.
        meterLevelDb[ch] = std::max(float(meterLevelDb[ch] - 24.0 * dt), out[ch]);
        if (std::abs(meterLevelDb[ch] - oldLevel) > 0.05f || std::abs(meterHoldDb[ch] - oldHold) > 0.05f)
            dirty = true;
    }
    return dirty;
}

QRectF DynEqEditor::meterColumn() const
{
    const QRectF g = graphRect();
    return QRectF(g.right(), g.top(), width() - g.right(), g.height());
}

// ---- header and menus ----------------------------------------------------

DynEqEditor::HeaderRects DynEqEditor::headerRects() const
{
    // The width of the title is measured once, on the first call, and reused by all later layouts.
    static const double titleRight = [] {
        const QFontMetricsF bold(uiFont(13, 800, 112));
        const QFontMetricsF semi(uiFont(13, 600, 112));
        return bold.boundingRect(QStringLiteral("DYNAMIC EQ")).right() + semi.horizontalAdvance(QStringLiteral("MORVELLAN"))
            + 40.0;
    }();
    const double w = width();
    HeaderRects r;
    r.output = QRectF(w - 196, 9, 150, 28);
    // The preset block is up to 364 pixels wide and shrinks when title and output come closer.
    const double c = std::min(364.0, (w - 196 - 8) - (titleRight + 8));
    // Centred first, then pushed clear of the title, then of the output area; the last limit has
    // the final word.
    double x = (w - c) / 2;
    x = std::max(x, titleRight + 8);
    x = std::min(x, w - 196 - 8 - c);
    // The slide moves both arrows inwards by s pixels and takes 2s off the name between them.
    const double s = std::round(headerSlide);
    r.prev = QRectF(x + s, 8, 30, 30);
    r.name = QRectF(x + 32 + s, 8, c - 2 * (s + 32), 30);
    r.next = QRectF(r.name.right() + 2, 8, 30, 30);
    return r;
}

QString DynEqEditor::shownPresetName() const
{
    const int hint = plugin ? plugin->presetIndex : 0;
    const int p = findMatchingPreset(kFactoryPresetCount, hint);
    return p >= 0 ? QString::fromUtf8(factoryPresetRows()[p].name) : QStringLiteral("Custom");
}

void DynEqEditor::stepPreset(int step)
{
    const int count = kFactoryPresetCount;
    if (count <= 0)
        return;
    const int hint = plugin ? plugin->presetIndex : 0;
    int current = findMatchingPreset(count, hint);
    // With custom settings, stepping continues from the preset applied last.
    if (current < 0)
        current = hint;
    // The remainder of a negative number is negative in C++, so count is added: from 0 back by one
    // gives (-1 + 7) % 7 = 6, the last preset.
    applyPreset(((current + step) % count + count) % count);
}

// Builds the menu with the matching preset ticked; with custom settings no entry is. The caller
// deletes the menu.
QMenu* DynEqEditor::buildPresetMenu()
{
    auto* menu = new QMenu(this);
    const int hint = plugin ? plugin->presetIndex : 0;
    const int current = findMatchingPreset(kFactoryPresetCount, hint);
    for (int i = 0; i < kFactoryPresetCount; ++i) {
        QAction* a = menu->addAction(QString::fromUtf8(factoryPresetRows()[i].name));
        a->setCheckable(true);
        a->setChecked(i == current);
        connect(a, &QAction::triggered, this, [this, i] { applyPreset(i); });
    }
    return menu;
}

void DynEqEditor::showPresetMenu(const QPoint& globalPos)
{
    QMenu* menu = buildPresetMenu();
    // exec returns after the menu has closed, so the chosen action has run by the time the menu is
    // deleted.
    menu->exec(globalPos);
    delete menu;
}

// Builds the context menu for one active band, or returns nullptr when the band is off or out of
// range. Cuts get a slope list, other shapes the dynamics entries. The caller deletes the menu.
QMenu* DynEqEditor::buildBandMenu(int band)
{
    if (band < 0 || band >= kBandCount || !bandOn(band))
        return nullptr;
    const int base = band * kFieldsPerBand;
    auto* menu = new QMenu(this);

    QMenu* shape = menu->addMenu(QStringLiteral("Shape"));
    static const char* kShapes[5] = { "Bell", "Low Shelf", "High Shelf", "Low Cut", "High Cut" };
    const int type = bandType(band);
    for (int i = 0; i < 5; ++i) {
        QAction* a = shape->addAction(QLatin1String(kShapes[i]));
        a->setCheckable(true);
        a->setChecked(i == type);
        connect(a, &QAction::triggered, this, [this, base, i] {
            // Choosing a cut also clears Dynamic, so the band stays static if it is later turned
            // back into a bell or shelf.
            setParamFromEditor(base + FieldType, float(i));
            if (i == 3 || i == 4)
                setParamFromEditor(base + FieldDynamic, 0.f);
            updateZones();
        });
    }

    if (isCutBand(band)) {
        QMenu* slope = menu->addMenu(QStringLiteral("Slope"));
        const int current = int(std::lround(bandParam(band, FieldSlope)));
        for (int i = 0; i < 4; ++i) {
            // Slope index 0 stands for 12 dB per octave and index 3 for 48.
            QAction* a = slope->addAction(QStringLiteral("%1 dB per octave").arg(12 * (i + 1)));
            a->setCheckable(true);
            a->setChecked(i == current);
            connect(a, &QAction::triggered, this, [this, base, i] { setParamFromEditor(base + FieldSlope, float(i)); });
        }
    } else {
        const bool dynamic = bandDynamic(band);
        QAction* dyn = menu->addAction(QStringLiteral("Dynamic"));
        dyn->setCheckable(true);
        dyn->setChecked(dynamic);
        connect(dyn, &QAction::triggered, this,
                [this, base](bool checked) { setParamFromEditor(base + FieldDynamic, checked ? 1.f : 0.f); });

        QMenu* speed = menu->addMenu(QStringLiteral("Speed"));
        speed->setEnabled(dynamic);
        struct Speed {
            const char* label;
            float attack, release;
        };
        static const Speed kSpeeds[3] = { { "Fast", 1, 50 }, { "Medium", 5, 120 }, { "Slow", 20, 300 } };
        const float attack = bandParam(band, FieldAttack), release = bandParam(band, FieldRelease);
        for (const Speed& s : kSpeeds) {
            QAction* a = speed->addAction(QLatin1String(s.label));
            a->setCheckable(true);
            // An entry is ticked only when both times agree; Medium equals the table's defaults of
            // 5 and 120 ms. Other values leave all three unticked.
            a->setChecked(std::abs(attack - s.attack) < 0.01f && std::abs(release - s.release) < 0.01f);
            connect(a, &QAction::triggered, this, [this, base, s] {
                setParamFromEditor(base + FieldAttack, s.attack);
                setParamFromEditor(base + FieldRelease, s.release);
            });
        }

        const float range = bandParam(band, FieldRange);
        // A negative range cuts as the level rises and a positive one lifts, so the action just
        // flips the sign. The limits of -24 and 24 dB are symmetric, so the flipped value always
        // fits.
        QAction* flip = menu->addAction(range < 0 ? QStringLiteral("Lift When Loud Instead")
                                                  : QStringLiteral("Cut When Loud Instead"));
        flip->setEnabled(dynamic);
        connect(flip, &QAction::triggered, this,
                [this, base] { setParamFromEditor(base + FieldRange, -readParam(base + FieldRange)); });
    }

    menu->addSeparator();
    QAction* remove = menu->addAction(QStringLiteral("Remove Band"));
    connect(remove, &QAction::triggered, this, [this, band, base] {
        // The other settings stay as they are; addBandAt resets them when the band is used again.
        setParamFromEditor(base + FieldOn, 0.f);
        setParamFromEditor(base + FieldDynamic, 0.f);
        if (selectedBand == band)
            selectedBand = -1;
        bandBornAt[band] = -1;
        updateZones();
        update();
    });
    return menu;
}

void DynEqEditor::showBandMenu(int band, const QPoint& globalPos)
{
    QMenu* menu = buildBandMenu(band);
    if (!menu)
        return;
    menu->exec(globalPos);
    delete menu;
}

// ---- events ----------------------------------------------------------------

bool DynEqEditor::event(QEvent* e)
{
    if (e->type() == QEvent::Show && frameTimer)
        mvpui::linkRepaintToHostPulse(frameTimer, this);
    // Another screen can have a different pixel density, so the cached pixmaps are dropped to be
    // rendered anew.
    if (e->type() == QEvent::ScreenChangeInternal) {
        backgroundPixmap = QPixmap();
        panelBackPixmap = QPixmap();
    }
    return QWidget::event(e);
}

void DynEqEditor::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    const int w = e->size().width();
    // The arrows slide inwards as the window narrows: 0 pixels from a width of 1040 up, 8 at 900
    // and 16 at 760 and below.
    headerSlideTarget = std::round(std::clamp((1040.0 - w) / 280.0, 0.0, 1.0) * 16.0);
    // While hidden or with animation turned off, the slide jumps straight to its target.
    if (!e->size().isValid() || !isVisible() || !mvpui::readAnimateInterface())
        headerSlide = headerSlideTarget;
    backgroundPixmap = QPixmap();
    spectrumImageValid = false;
    updateZones();
    update();
}

// Areas are tested from top to bottom: header, panel, the selected band's range handle, band
// handles, other range handles. The first hit ends the search.
void DynEqEditor::mousePressEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    lastMouseX = pos.x();
    lastMouseY = pos.y();
    const Qt::MouseButton button = e->button();

    if (pos.y() < 46) {
        const HeaderRects r = headerRects();
        if (button == Qt::LeftButton && r.prev.contains(pos))
            stepPreset(-1);
        else if (button == Qt::LeftButton && r.next.contains(pos))
            stepPreset(1);
        else if (r.name.contains(pos))
            showPresetMenu(e->globalPosition().toPoint());
        return;
    }

    const QRectF panel = bandPanelRect();
    if (!panel.isEmpty() && panel.contains(pos)) {
        if (button == Qt::RightButton)
            showBandMenu(selectedBand, e->globalPosition().toPoint());
        // Other presses on the panel are swallowed, so they do not reach a handle behind it or
        // clear the selection.
        return;
    }

    if (!graphRect().contains(pos))
        return;
    // The selected band's range handle goes before all band handles, so it can be grabbed even
    // where they overlap.
    if (button == Qt::LeftButton && selectedBand >= 0 && rangeHandleHit(selectedBand, pos)) {
        dragMode = 2;
        dragBand = selectedBand;
        dragStartValue = bandParam(selectedBand, FieldRange);
        return;
    }
    const int hit = hitTestBand(pos);
    if (hit >= 0) {
        selectBand(hit);
        if (button == Qt::RightButton) {
            showBandMenu(hit, e->globalPosition().toPoint());
        } else if (button == Qt::LeftButton) {
            dragMode = 1;
            dragBand = hit;
        }
        return;
    }
    if (button == Qt::LeftButton) {
        // Range handles of bands not selected come last and also select their band.
        for (int b = 0; b < kBandCount; ++b) {
            if (rangeHandleHit(b, pos)) {
                selectBand(b);
                dragMode = 2;
                dragBand = b;
                dragStartValue = bandParam(b, FieldRange);
                return;
            }
        }
        // A left click on an empty part of the graph clears the selection, which hides the panel.
        selectBand(-1);
    }
}

void DynEqEditor::mouseMoveEvent(QMouseEvent* e)
{
    const QPointF pos = e->position();
    if (dragMode == 1 && dragBand >= 0) {
        const int base = dragBand * kFieldsPerBand;
        const double d = fineMode(e->modifiers()) ? 0.2 : 1.0;
        const double freq = bandParam(dragBand, FieldFreq);
        const double gain = bandParam(dragBand, FieldGain);
        // Each move adds the step since the last event to the handle's current place, so pressing
        // or releasing Shift during a drag changes the speed without a jump.
        setParamFromEditor(base + FieldFreq,
                           float(std::clamp(xToFreq(freqToX(freq) + d * (pos.x() - lastMouseX)), 20.0, 20000.0)));
        if (!isCutBand(dragBand))
            setParamFromEditor(base + FieldGain, float(yToGain(gainToY(gain) + d * (pos.y() - lastMouseY))));
        lastMouseX = pos.x();
        lastMouseY = pos.y();
        updateZones();
        return;
    }
    if (dragMode == 2 && dragBand >= 0) {
        const double gain = bandParam(dragBand, FieldGain);
        // The range follows the pointer directly, as its distance from the band's gain: with gain
        // 2 dB and the pointer at -8 dB the range becomes -10 dB.
        setParamFromEditor(dragBand * kFieldsPerBand + FieldRange,
                           float(std::round((yToGain(pos.y()) - gain) * 10.0) / 10.0));
        return;
    }

    const QRectF panel = bandPanelRect();
    // The panel lies on top of the graph, so handles beneath it do not react to hovering.
    const bool inGraph = graphRect().contains(pos) && !(!panel.isEmpty() && panel.contains(pos));
    const int hover = inGraph ? hitTestBand(pos) : -1;
    bool prev = false, next = false, name = false;
    if (pos.y() < 46) {
        const HeaderRects r = headerRects();
        prev = r.prev.contains(pos);
        next = r.next.contains(pos);
        name = r.name.contains(pos);
    }
    // Moves arrive all the time with tracking on; a repaint is requested only when the highlighted
    // item changes.
    if (hover != hoverBand || prev != hoverPresetPrev || next != hoverPresetNext || name != hoverPresetName) {
        hoverBand = hover;
        hoverPresetPrev = prev;
        hoverPresetNext = next;
        hoverPresetName = name;
        update();
    }
    bool overRange = false;
    if (hover < 0 && inGraph)
        for (int b = 0; b < kBandCount && !overRange; ++b)
            overRange = rangeHandleHit(b, pos);
    if (hover >= 0)
        setCursor(Qt::SizeAllCursor);
    else if (overRange)
        setCursor(Qt::SizeVerCursor);
    else if (prev || next || name)
        setCursor(Qt::PointingHandCursor);
    else
        setCursor(Qt::ArrowCursor);
}

void DynEqEditor::mouseReleaseEvent(QMouseEvent*)
{
    dragMode = 0;
    dragBand = -1;
    updateZones();
}

// On an empty spot this adds a band; on a bell or shelf handle it sets the gain to 0. A cut's
// handle does not react, and neither does an empty spot when all bands are in use.
void DynEqEditor::mouseDoubleClickEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return;
    const QPointF pos = e->position();
    const QRectF panel = bandPanelRect();
    if (!graphRect().contains(pos) || (!panel.isEmpty() && panel.contains(pos)))
        return;
    const int hit = hitTestBand(pos);
    if (hit < 0)
        addBandAt(pos);
    else if (!isCutBand(hit))
        setParamFromEditor(hit * kFieldsPerBand + FieldGain, 0.f);
}

void DynEqEditor::wheelEvent(QWheelEvent* e)
{
    const QPointF pos = e->position();
    int target = graphRect().contains(pos) ? hitTestBand(pos) : -1;
    // Over the panel, the wheel acts on the selected band.
    if (target < 0) {
        const QRectF panel = bandPanelRect();
        if (!panel.isEmpty() && panel.contains(pos))
            target = selectedBand;
    }
    // Qt reports 120 units for one notch of a usual wheel, so n counts notches and may be
    // fractional.
    const double n = e->angleDelta().y() / 120.0;
    if (target < 0 || n == 0) {
        // Ignoring the event lets Qt offer it to the parent widget.
        e->ignore();
        return;
    }
    const int base = target * kFieldsPerBand;
    if (!isCutBand(target)) {
        double p = normQ(bandParam(target, FieldQ));
        // Steps are taken on the logarithmic scale, so they feel alike everywhere: one notch from
        // Q 1 goes from 0.5 to 0.58, which is about 1.45.
        p = std::clamp(p + n * (fineMode(e->modifiers()) ? 0.02 : 0.08), 0.0, 1.0);
        setParamFromEditor(base + FieldQ, float(0.1 * std::pow(100.0, p)));
    } else {
        // The slope moves one step per event, however large n is; setParamFromEditor keeps it
        // within 0 to 3.
        setParamFromEditor(base + FieldSlope, bandParam(target, FieldSlope) + (n > 0 ? 1.f : -1.f));
    }
    e->accept();
}

void DynEqEditor::leaveEvent(QEvent* e)
{
    QWidget::leaveEvent(e);
    if (hoverBand >= 0 || hoverPresetPrev || hoverPresetNext || hoverPresetName) {
        // No more move events come once the pointer has left, so the highlight must be cleared
        // here.
        hoverBand = -1;
        hoverPresetPrev = hoverPresetNext = hoverPresetName = false;
        update();
    }
}

// ---- zones -----------------------------------------------------------------

void DynEqEditor::zonePress(int zone, QMouseEvent* e, QPointF pos)
{
    const bool haveBand = selectedBand >= 0 && bandOn(selectedBand);
    if (e->button() == Qt::RightButton) {
        if (zone < 5 && haveBand)
            showBandMenu(selectedBand, e->globalPosition().toPoint());
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    lastMouseX = pos.x();
    lastMouseY = pos.y();
    // The output zone comes before the band check, because it works without a selected band.
    if (zone == 5) {
        dragMode = 3;
        dragZone = zone;
        dragStartValue = readParam(kOutputParam);
        return;
    }
    if (!haveBand)
        return;
    const int s = selectedBand;
    dragMode = 3;
    dragZone = zone;
    // Frequency and Q start from their 0..1 position on the logarithmic scale and gain from its dB
    // value, which are the units zoneMove expects back.
    switch (zone) {
    case 0:
        dragStartValue = float(normFreq(bandParam(s, FieldFreq)));
        break;
    case 1:
        dragStartValue = bandParam(s, FieldGain);
        break;
    case 2:
        dragStartValue = float(normQ(bandParam(s, FieldQ)));
        break;
    case 3:
        if (!isCutBand(s))
            setParamFromEditor(s * kFieldsPerBand + FieldDynamic, bandDynamic(s) ? 0.f : 1.f);
        // A click on the switch is complete at once, so no drag may follow.
        dragMode = 0;
        break;
    case 4:
        // The threshold jumps to the pointer on the press itself. This works because dragMode and
        // dragZone are already set, which zoneMove checks.
        zoneMove(zone, e, pos);
        break;
    }
}

void DynEqEditor::zoneMove(int zone, QMouseEvent* e, QPointF pos)
{
    if (dragMode != 3 || zone != dragZone)
        return;
    // The distance is measured from the press, not from the last event, since lastMouseY is not
    // updated here. Upward counts as positive.
    double a = lastMouseY - pos.y();
    if (fineMode(e->modifiers()))
        a *= 0.2;
    if (zone == 5) {
        setParamFromEditor(kOutputParam, float(dragStartValue + 0.1 * a));
        return;
    }
    const int s = selectedBand;
    if (s < 0 || !bandOn(s))
        return;
    const int base = s * kFieldsPerBand;
    switch (zone) {
    case 0:
        // 220 pixels cover the whole range, so 22 pixels upwards roughly double the frequency.
        setParamFromEditor(base + FieldFreq, float(20.0 * std::pow(1000.0, std::clamp(dragStartValue + a / 220.0, 0.0, 1.0))));
        updateZones();
        break;
    case 1:
        // Ten pixels change the gain by 2 dB, or by 0.4 dB with Shift.
        if (!isCutBand(s))
            setParamFromEditor(base + FieldGain, float(dragStartValue + 0.2 * a));
        break;
    case 2:
        if (!isCutBand(s))
            setParamFromEditor(base + FieldQ, float(0.1 * std::pow(100.0, std::clamp(dragStartValue + a / 200.0, 0.0, 1.0))));
        break;
    case 4:
        if (bandDynamic(s)) {
            // The meter's area within the panel. Its inner 62 pixels cover -60 to 0 dB, so the
            // middle gives -30 dB; the result is rounded to 0.5 dB.
            const QRectF m = QRectF(294, 42, 44, 72).translated(bandPanelRect().topLeft());
            const double frac = std::clamp((m.bottom() - 5 - pos.y()) / (m.height() - 10), 0.0, 1.0);
            setParamFromEditor(base + FieldThreshold, float(std::round((60.0 * frac - 60.0) * 2.0) / 2.0));
        }
        break;
    }
}

void DynEqEditor::zoneRelease(int)
{
    dragMode = 0;
    updateZones();
}

void DynEqEditor::zoneDoubleClick(int zone)
{
    if (zone == 5) {
        setParamFromEditor(kOutputParam, 0.f);
        return;
    }
    const int s = selectedBand;
    if (s < 0 || !bandOn(s))
        return;
    const int base = s * kFieldsPerBand;
    switch (zone) {
    case 0:
        // The default differs from band to band, so it is read from the selected band's own row.
        setParamFromEditor(base + FieldFreq, row(base + FieldFreq).defaultValue);
        updateZones();
        break;
    case 1:
        setParamFromEditor(base + FieldGain, 0.f);
        break;
    case 2:
        setParamFromEditor(base + FieldQ, 1.f);
        break;
    case 4:
        setParamFromEditor(base + FieldThreshold, row(base + FieldThreshold).defaultValue);
        break;
    }
}

void DynEqEditor::zoneWheel(int zone, QWheelEvent* e)
{
    // Accepted before any check, so the event does not travel on to the editor's wheelEvent, which
    // would change the Q of the selected band.
    e->accept();
    const double n = e->angleDelta().y() / 120.0;
    if (n == 0)
        return;
    const double f = fineMode(e->modifiers()) ? 0.25 : 1.0;
    if (zone == 5) {
        setParamFromEditor(kOutputParam, float(readParam(kOutputParam) + 0.5 * n * f));
        return;
    }
    const int s = selectedBand;
    if (s < 0 || !bandOn(s))
        return;
    const int base = s * kFieldsPerBand;
    switch (zone) {
    case 0:
        // One notch is a hundredth of the logarithmic range, about 7 percent in frequency; Shift
        // makes it a quarter of that.
        setParamFromEditor(base + FieldFreq,
                           float(20.0 * std::pow(1000.0, std::clamp(normFreq(bandParam(s, FieldFreq)) + 0.01 * n * f, 0.0, 1.0))));
        updateZones();
        break;
    case 1:
        if (!isCutBand(s))
            setParamFromEditor(base + FieldGain, float(bandParam(s, FieldGain) + 0.5 * n * f));
        break;
    case 2:
        if (!isCutBand(s))
            setParamFromEditor(base + FieldQ,
                               float(0.1 * std::pow(100.0, std::clamp(normQ(bandParam(s, FieldQ)) + 0.04 * n * f, 0.0, 1.0))));
        break;
    case 4:
        setParamFromEditor(base + FieldThreshold, float(bandParam(s, FieldThreshold) + n * f));
        break;
    }
}

// ---- texts -----------------------------------------------------------------

QString DynEqEditor::formatFrequency(double f)
{
    // Digits shrink as values grow, to keep the text short: 12500 gives "12.5kHz", 2500 "2.50kHz",
    // 440 "440Hz" and 80 "80.0Hz".
    if (f >= 10000.0)
        return QString::asprintf("%.1fkHz", f / 1000.0);
    if (f >= 1000.0)
        return QString::asprintf("%.2fkHz", f / 1000.0);
    if (f >= 100.0)
        return QString::asprintf("%.0fHz", f);
    return QString::asprintf("%.1fHz", f);
}

QString DynEqEditor::formatSigned(double g)
{
    // Values that would round to zero are set to 0 first, so -0.04 shows as "+0.0" and not as
    // "-0.0".
    return QString::asprintf("%+.1f", std::abs(g) < 0.05 ? 0.0 : g);
}

QString DynEqEditor::formatGainDb(double g)
{
    return QString::asprintf("%+.1fdB", std::abs(g) < 0.05 ? 0.0 : g);
}

// Dynamics take precedence, then a cut shows its slope, with index 1 giving "24dB/OCT"; a static
// bell or shelf gets an empty text.
QString DynEqEditor::displayStatusText(bool dynamic, bool cut, double liveGain, double range, int slope)
{
    if (dynamic)
        return QStringLiteral("DYN %1 / %2").arg(formatSigned(liveGain), formatSigned(range));
    if (cut)
        return QStringLiteral("%1dB/OCT").arg(12 * (slope + 1));
    return {};
}

} // namespace mvde
