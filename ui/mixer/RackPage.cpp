/*
 * Draws one effect rack as a row of chains between an input and an output, and turns mouse, wheel
 * and menu input into edits of it. Free functions change a MixerRack and report whether the edit
 * counts; the page wraps them in lambdas for apply(), which hands them to the applyEdit hook, then
 * re-places the child controls and repaints. The page keeps no rack of its own but asks a hook for
 * it each time, and null means it is gone. Painting and pressing store the computed geometry in
 * hitCache, which hitTest reads.
 */
#include "ui/mixer/RackPage.h"

#include "ui/kit/TransportKnob.h"
#include "ui/mixer/StripControls.h"
#include "ui/theme/InputSheet.h"
#include "ui/theme/LookOptions.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/UiFonts.h"

#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

using R = PaletteRole;

namespace rackpage {

namespace {

// Makes each size and weight once. The key 12 px at 400 is 12400, unique while weights stay below
// 1000. Use the returned reference at once, since a later insert may move the entries.
const QFont& pageFont(int px, int weight)
{
    static QHash<int, QFont> fonts;
    const int key = px * 1000 + weight;
    auto it = fonts.find(key);
    if (it == fonts.end())
        it = fonts.insert(key, makeUiFont(px, weight, false));
    return *it;
}

bool validChain(const MixerRack& rack, int chain)
{
    return chain >= 0 && chain < rack.chains.size();
}

// Needs a valid index. An unnamed chain is numbered by its position from one, so its shown name
// changes when a chain before it is removed.
QString chainName(const MixerRack& rack, int chain)
{
    const QString& n = rack.chains[chain].name;
    return n.isEmpty() ? QStringLiteral("Chain %1").arg(chain + 1) : n;
}

// Searches the chains for the plugin id and stops at the first match; chain and index are left
// untouched when there is none.
bool locate(const MixerRack& rack, int pluginId, int& chain, int& index)
{
    for (int c = 0; c < rack.chains.size(); ++c)
        for (int i = 0; i < rack.chains[c].inserts.size(); ++i)
            if (rack.chains[c].inserts[i].pluginId == pluginId) {
                chain = c;
                index = i;
                return true;
            }
    return false;
}

} // namespace

// A mode outside 1 to 3 reads as Parallel, the same as 0.
QString modeName(int mode)
{
    switch (mode) {
    case 1: return QStringLiteral("Bands");
    case 2: return QStringLiteral("Mid / Side");
    case 3: return QStringLiteral("Left / Right");
    default: return QStringLiteral("Parallel");
    }
}

// Mute wins over solo. Once one chain is soloed, those without solo count as silent, and a chain
// that is both soloed and muted still silences the others.
bool chainAudible(const MixerRack& rack, int chain)
{
    if (!validChain(rack, chain) || rack.chains[chain].mute)
        return false;
    const bool anySolo = std::any_of(rack.chains.begin(), rack.chains.end(), [](const MixerRackChain& c) { return c.solo; });
    return !anySolo || rack.chains[chain].solo;
}

QString panReadout(float pan)
{
    // Exactly zero has no side, so it gets a word; otherwise -0.25 gives "25 L" and 0.25 gives "25
    // R".
    if (pan == 0.0f)
        return QStringLiteral("Centre");
    return QStringLiteral("%1 %2").arg(std::lround(std::abs(pan) * 100.0)).arg(pan < 0 ? QStringLiteral("L") : QStringLiteral("R"));
}

QString levelReadout(float gain)
{
    // A gain of 0.001 is -60 dB, the floor of the readout; the test also keeps zero and negative
    // gains away from the logarithm.
    if (gain <= 0.001f)
        return QStringLiteral("-inf");
    const double db = 20.0 * std::log10(double(gain));
    // A gain of 0.5 shows as -6.0. Values that would round to zero get a fixed text, so a gain
    // just under 1 does not read "-0.0".
    return std::abs(db) < 0.05 ? QStringLiteral("0.0") : QString::number(db, 'f', 1);
}

// Sets no upper limit itself; the limit of eight chains is kept by the press handler before it
// calls this.
bool addChain(MixerRack& rack)
{
    rack.chains.append(makeRackChain(int(rack.chains.size()) + 1));
    return true;
}

bool setMode(MixerRack& rack, int mode)
{
    if (rack.mode == mode)
        return false;
    rack.mode = mode;
    // The two sides of Mid / Side and Left / Right need a chain each, so missing ones are added.
    // Switching back to another mode leaves them in place.
    if (mode == 2 || mode == 3)
        while (rack.chains.size() < 2)
            addChain(rack);
    return true;
}

bool toggleMute(MixerRack& rack, int chain)
{
    if (!validChain(rack, chain))
        return false;
    rack.chains[chain].mute = !rack.chains[chain].mute;
    return true;
}

// Solo is not exclusive: the solo flags of the other chains stay as they are.
bool toggleSolo(MixerRack& rack, int chain)
{
    if (!validChain(rack, chain))
        return false;
    rack.chains[chain].solo = !rack.chains[chain].solo;
    return true;
}

// Unity gain and centre pan; name, mute, solo and effects are kept.
bool resetChain(MixerRack& rack, int chain)
{
    if (!validChain(rack, chain))
        return false;
    rack.chains[chain].gain = 1.0f;
    rack.chains[chain].pan = 0.0f;
    return true;
}

// Refuses a chain that still holds effects, so no effect disappears along with its chain. The
// least number of chains is not checked here but where the menu entry is enabled.
bool removeChain(MixerRack& rack, int chain)
{
    if (!validChain(rack, chain) || !rack.chains[chain].inserts.isEmpty())
        return false;
    rack.chains.removeAt(chain);
    return true;
}

// Reports a change for any valid chain, even with the same name, so the caller compares first. An
// empty name brings back the numbered one.
bool renameChainTo(MixerRack& rack, int chain, const QString& name)
{
    if (!validChain(rack, chain))
        return false;
    rack.chains[chain].name = name;
    return true;
}

bool setLevel(MixerRack& rack, int chain, float gain)
{
    // An equal value returns false, so a control that reports the same gain twice makes no second
    // edit. The gain is stored as given, without clamping.
    if (!validChain(rack, chain) || rack.chains[chain].gain == gain)
        return false;
    rack.chains[chain].gain = gain;
    return true;
}

bool setPan(MixerRack& rack, int chain, float pan)
{
    // Same rule as for the level: an unchanged pan is not an edit.
    if (!validChain(rack, chain) || rack.chains[chain].pan == pan)
        return false;
    rack.chains[chain].pan = pan;
    return true;
}

bool setMix(MixerRack& rack, float mix)
{
    // Clamping comes before the comparison, so 1.2 on a rack already at 1.0 is no change.
    mix = std::clamp(mix, 0.0f, 1.0f);
    if (rack.mix == mix)
        return false;
    rack.mix = mix;
    return true;
}

bool toggleEffectBypass(MixerRack& rack, int chain, int pluginId)
{
    if (!validChain(rack, chain))
        return false;
    // The effect is found by id within the chain, so the toggle still reaches it when its position
    // there has shifted.
    for (MixerInsert& e : rack.chains[chain].inserts)
        if (e.pluginId == pluginId)
            e.bypassed = !e.bypassed;
    return true;
}

// targetIndex names a gap counted while the effect is still in its place: 0 is before the first
// card and the number of cards is after the last.
bool moveEffect(MixerRack& rack, int pluginId, int targetChain, int targetIndex)
{
    if (!validChain(rack, targetChain))
        return false;
    int chain = -1, index = -1;
    if (!locate(rack, pluginId, chain, index))
        return false;
    int d = targetIndex;
    if (chain == targetChain) {
        // Taking the effect out shifts later gaps down by one. In A B C, moving A to gap 2 gives d
        // = 1 and the result B A C.
        if (index < d)
            --d;
        // Both gaps beside the effect lead back to its own place: for index 1, gap 1 stays 1 and
        // gap 2 drops to 1, so neither is an edit.
        if (index == d)
            return false;
    }
    const MixerInsert moved = rack.chains[chain].inserts.takeAt(index);
    QList<MixerInsert>& target = rack.chains[targetChain].inserts;
    // The size is read after the removal, so within one chain the clamp uses the shortened list,
    // and an index past the end appends.
    target.insert(std::clamp(d, 0, int(target.size())), moved);
    return true;
}

bool moveToChain(MixerRack& rack, int pluginId, int targetChain)
{
    int chain = -1, index = -1;
    // Both checks come before the effect is taken out, so a refused move leaves the rack as it
    // was.
    if (!validChain(rack, targetChain) || !locate(rack, pluginId, chain, index))
        return false;
    // The effect lands at the end; when the target is its own chain it moves behind the others
    // there.
    rack.chains[targetChain].inserts.append(rack.chains[chain].inserts.takeAt(index));
    return true;
}

// ---------------------------------------------------------------- page

Page::Page(Hooks h, QWidget* parent)
    : QWidget(parent), hooks(std::move(h))
{
    setObjectName(QStringLiteral("EffectRackPage"));
    // Qt does not clear the background of an opaque widget, so paintEvent has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Without tracking, move events come only while a button is held, and hover highlighting would
    // not work.
    setMouseTracking(true);
    setMinimumHeight(220);
    mixKnob = new TransportKnob(this);
    mixKnob->title = QStringLiteral("Mix");
    mixKnob->setRange(0.0, 100.0);
    mixKnob->defaultValue = 100.0;
    // 66 steps cover the full range, about 1.5 percent each.
    mixKnob->step = 100.0 / 66.0;
    mixKnob->integerSteps = false;
    // Set before onValueChanged is installed, so the starting value cannot turn into an edit.
    mixKnob->setValue(100.0);
    mixKnob->setFixedSize(52, 52);
    mixKnob->setCursor(Qt::SizeVerCursor);
    mixKnob->setFocusPolicy(Qt::NoFocus);
    mixKnob->formatter = [](double v) { return QStringLiteral("%1%").arg(std::lround(v)); };
    mixKnob->onValueChanged = [this](double v) {
        // placeControls writes the rack's own value into the knob; without this test that refresh
        // would come back as an edit.
        if (placing)
            return;
        const float mix = std::clamp(float(v / 100.0), 0.0f, 1.0f);
        apply(QStringLiteral("Rack Mix"), mixMergeId(), [mix](MixerRack& r) { return setMix(r, mix); });
    };
    // A finished edit closes the gesture, so the next change gets a new merge id.
    mixKnob->onEditFinished = [this] { ++mixTouch; };
    mixKnob->installEventFilter(this);
    mixKnob->refreshText();
}

MixerRack* Page::currentRack() const
{
    return hooks.rack ? hooks.rack() : nullptr;
}

// The controls are placed again even if the edit was refused, so a knob or fader goes back to what
// the rack holds. One-off edits pass merge id 0; knobs and faders pass an id that stays the same
// through one gesture.
void Page::apply(const QString& label, int mergeId, const std::function<bool(MixerRack&)>& change)
{
    if (hooks.applyEdit)
        hooks.applyEdit(label, mergeId, change);
    placeControls();
    update();
}

// Packs prefix, chain and gesture count into one number: chain 1 at count 3 gives 0x52001003. The
// count wraps after 4096 gestures. Chains eight apart share a counter but still differ in the
// chain bits.
int Page::levelMergeId(int k) const
{
    return int(0x52000000u + ((unsigned(k) << 12) | (unsigned(levelTouch[k % 8]) & 0xFFFu)));
}

// Built like the level id, but the other prefix keeps a pan move from sharing an id with a level
// move of the same chain.
int Page::panMergeId(int k) const
{
    return int(0x53000000u + ((unsigned(k) << 12) | (unsigned(panTouch[k % 8]) & 0xFFFu)));
}

int Page::mixMergeId() const
{
    // There is one mix knob, so no chain number is needed and the count may use 16 bits.
    return int(0x54000000u | (unsigned(mixTouch) & 0xFFFFu));
}

int Page::maxScroll() const
{
    const MixerRack* rack = currentRack();
    const int n = rack ? int(rack->chains.size()) : 0;
    // The 348 is the 16 left margin, 110 input, 96 output, 110 mix and 16 right margin of
    // computeLayout. Two chains at width 700 give 500 + 348 - 700 = 148. Change both places
    // together.
    return std::max(0, 250 * n + 348 - width());
}

// Works out the geometry from the widget size, the scroll position and the rack. Header items stay
// put, while the columns are shifted by scrollX. A null rack gives no chains but still a usable
// header.
Layout Page::computeLayout(const MixerRack* rack) const
{
    const int W = width(), H = height();
    Layout L;
    L.header = QRect(0, 0, W, 44);
    const QString title = hooks.title ? hooks.title() : QStringLiteral("Effect Rack");
    const QFontMetrics big(pageFont(14, 500)), small(pageFont(12, 400));
    L.title = QRect(40, 0, big.horizontalAdvance(title) + 8, 44);
    const QString subtitle = hooks.subtitle ? hooks.subtitle() : QString();
    // The mode buttons start after the measured title and subtitle, so longer texts push them to
    // the right.
    int x = L.title.right() + small.horizontalAdvance(subtitle) + 36;
    for (int m = 0; m < 4; ++m) {
        const int adv = small.horizontalAdvance(modeName(m));
        L.modeButtons[m] = QRect(x, 10, adv + 24, 24);
        x += adv + 26;
    }
    L.closeButton = QRect(W - 38, 8, 28, 28);
    L.addChainButton = QRect(L.closeButton.left() - 90, 8, 80, 28);
    L.body = QRect(0, 44, W, H - 44);
    L.inputColumn = QRect(16 - scrollX, 56, 110, H - 68);
    const int n = rack ? int(rack->chains.size()) : 0;
    for (int i = 0; i < n; ++i) {
        // A column is 240 wide with a gap of 10, hence the pitch of 250: unscrolled, chain 2
        // starts at 626.
        const int cx = 126 - scrollX + 250 * i;
        ChainGeometry g;
        g.column = QRect(cx, 56, 240, H - 68);
        g.nameRect = QRect(cx + 10, 60, 160, 26);
        g.soloRect = QRect(cx + 210, 63, 20, 18);
        g.muteRect = QRect(cx + 186, 63, 20, 18);
        g.panKnobRect = QRect(cx + 10, 88, 34, 34);
        // Ends 22 pixels above the foot of the column, which leaves room for the level text
        // painted under the fader.
        g.faderRect = QRect(cx + 204, 88, 30, H - 122);
        const int effects = int(rack->chains[i].inserts.size());
        for (int j = 0; j < effects; ++j)
            g.effectRects.append(QRect(cx + 10, 130 + 35 * j, 184, 30));
        // Takes the place of the next card, so in an empty chain it sits at 130 and moves down as
        // effects are added.
        g.addEffectRect = QRect(cx + 10, 130 + 35 * effects, 184, 30);
        L.chains.append(g);
    }
    const int ox = 126 - scrollX + 250 * n;
    L.outputColumn = QRect(ox, 56, 96, H - 68);
    L.mixColumn = QRect(ox + 96, 56, 110, H - 68);
    return L;
}

// Turns a point into one number: 0 nothing, 1 close, 2 add chain, 3 title, 10 to 13 the modes, and
// from 100 up 1000 * chain + part. The third card of chain 1 is 1202. Callers split it with / and
// % 1000, and below 100 there is no chain.
int Page::hitTest(QPoint p) const
{
    const Layout& L = hitCache;
    if (L.closeButton.contains(p))
        return 1;
    if (L.addChainButton.contains(p))
        return 2;
    if (L.title.contains(p))
        return 3;
    for (int m = 0; m < 4; ++m)
        if (L.modeButtons[m].contains(p))
            return 10 + m;
    if (p.y() < 44)
        return 0;
    for (int k = 0; k < L.chains.size(); ++k) {
        const ChainGeometry& g = L.chains[k];
        if (!g.column.contains(p))
            continue;
        if (g.muteRect.contains(p))
            return 1000 * k + 101;
        if (g.soloRect.contains(p))
            return 1000 * k + 102;
        if (g.nameRect.contains(p))
            return 1000 * k + 100;
        for (int j = 0; j < g.effectRects.size(); ++j)
            if (g.effectRects[j].contains(p))
                return 1000 * k + 200 + j;
        if (g.addEffectRect.contains(p))
            return 1000 * k + 105;
        // The rest of the column still names its chain, so a right click on an empty spot opens
        // the chain's menu.
        return 1000 * k + 106;
    }
    return 0;
}

// Makes as many faders and pan knobs as there are chains, then moves them to the layout and fills
// in the rack's values. It has to run after each change of rack, size or scroll position, since
// child widgets do not follow the painting.
void Page::placeControls()
{
    MixerRack* rack = currentRack();
    const int n = rack ? int(rack->chains.size()) : 0;
    const bool detailed = theme::lookTestHolds(u"mixerStrip.style=detailed");
    // Both lists grow and shrink together, so one index serves the chain, its fader and its knob.
    while (chainFaders.size() < n) {
        const int k = int(chainFaders.size());
        auto* fader = new MixerFader(this);
        fader->setToolTip(QStringLiteral("Chain level (double-click for 0 dB)"));
        // The press starts a new gesture before any gain change arrives, so one drag keeps one id
        // throughout.
        connect(fader, &MixerFader::pressed, this, [this, k] { ++levelTouch[k % 8]; });
        connect(fader, &MixerFader::gainChanged, this, [this, k](float g) {
            if (placing)
                return;
            apply(QStringLiteral("Rack Chain Level"), levelMergeId(k), [k, g](MixerRack& r) { return setLevel(r, k, g); });
        });
        auto* knob = new PanKnobWidget(this);
        knob->installEventFilter(this);
        // Lets eventFilter tell which chain's knob was pressed or turned.
        knob->setProperty("rackChain", k);
        connect(knob, &PanKnobWidget::panChanged, this, [this, k](float p) {
            if (placing)
                return;
            apply(QStringLiteral("Rack Chain Pan"), panMergeId(k), [k, p](MixerRack& r) { return setPan(r, k, p); });
        });
        chainFaders.append(fader);
        chainPanKnobs.append(knob);
    }
    // Widgets go from the end only, so the chain number captured by the others stays right. After
    // a middle chain is removed, the widgets behind it take over the next chain's values below.
    while (chainFaders.size() > n) {
        delete chainFaders.takeLast();
        delete chainPanKnobs.takeLast();
    }
    // Covers the value writes below; the handlers return early while it is set.
    placing = true;
    const Layout L = computeLayout(rack);
    for (int i = 0; i < n; ++i) {
        MixerFader* f = chainFaders[i];
        f->setLook(detailed);
        // Lets the fader shrink to the layout's height on a low page.
        f->setMinimumHeight(0);
        f->setGeometry(L.chains[i].faderRect);
        f->setGain(rack->chains[i].gain);
        f->show();
        PanKnobWidget* k = chainPanKnobs[i];
        k->setDetailed(detailed);
        k->setGeometry(L.chains[i].panKnobRect);
        {
            const QSignalBlocker block(k);
            k->setPan(rack->chains[i].pan);
        }
        // Pan belongs to Parallel and Bands only; paintEvent uses the same test for the text
        // beside the knob.
        k->setVisible(rack->mode == 0 || rack->mode == 1);
    }
    if (rack) {
        // The knob is 52 wide, so -26 centres it, and -40 ends it 12 below the middle, clear of
        // the mix text painted from 18 on.
        mixKnob->setGeometry(L.mixColumn.center().x() - 26, L.mixColumn.center().y() - 40, 52, 52);
        mixKnob->setValue(double(rack->mix) * 100.0);
        mixKnob->show();
    } else {
        mixKnob->hide();
    }
    placing = false;
}

// Starts a new gesture for the knobs. A filter runs before the widget handles the event, so the
// change that follows already carries the new id; each wheel event therefore counts as its own
// gesture. The event is passed on.
bool Page::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel) {
        const QVariant chain = watched->property("rackChain");
        if (chain.isValid())
            ++panTouch[chain.toInt() % 8];
        else if (watched == mixKnob)
            ++mixTouch;
    }
    return QWidget::eventFilter(watched, event);
}

QColor Page::chainColour(int chain, bool audible) const
{
    // Eight hues, repeating from the ninth chain on; the index must not be negative.
    static const int hues[] = { 215, 20, 160, 280, 45, 330, 190, 100 };
    QColor c = QColor::fromHsl(hues[chain % 8], 150, isLightTheme() ? 120 : 160);
    if (!audible)
        c.setAlphaF(0.3f);
    return c;
}

void Page::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.fillRect(rect(), pal[R::workspaceBg]);
    MixerRack* rack = currentRack();
    // Stored at each paint, so hover and clicks are tested against what is on screen.
    hitCache = computeLayout(rack);
    const Layout& L = hitCache;

    p.fillRect(L.header, pal[R::panelBgAlt]);
    p.fillRect(QRect(0, 43, width(), 1), pal[R::borderSubtle]);
    p.setRenderHint(QPainter::Antialiasing);
    {
        const double x = 14, y = 15, w = 18, h = 14;
        p.setPen(QPen(pal[R::textSecondary], 1.4, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        path.moveTo(x, y + h / 2);
        path.lineTo(x + 0.25 * w, y + h / 2);
        path.cubicTo(x + 0.45 * w, y + h / 2, x + 0.45 * w, y + 1, x + 0.62 * w, y + 1);
        path.moveTo(x + 0.25 * w, y + h / 2);
        path.cubicTo(x + 0.45 * w, y + h / 2, x + 0.45 * w, y + h - 1, x + 0.62 * w, y + h - 1);
        path.moveTo(x + 0.25 * w, y + h / 2);
        path.lineTo(x + 0.62 * w, y + h / 2);
        p.drawPath(path);
        p.setPen(Qt::NoPen);
        p.setBrush(pal[R::textSecondary]);
        for (const double cy : { y + 1, y + h / 2, y + h - 1 })
            p.drawRoundedRect(QRectF(x + 0.66 * w, cy - 1.6, 3.2, 3.2), 1, 1);
    }
    p.setFont(pageFont(14, 500));
    p.setPen(pal[R::textBright]);
    p.drawText(L.title, Qt::AlignLeft | Qt::AlignVCenter, hooks.title ? hooks.title() : QStringLiteral("Effect Rack"));
    p.setFont(pageFont(12, 400));
    p.setPen(pal[R::textSecondary]);
    p.drawText(QRect(L.title.right() + 12, 0, 400, 44), Qt::AlignLeft | Qt::AlignVCenter, hooks.subtitle ? hooks.subtitle() : QString());

    if (rack) {
        // The union of the four buttons gives the shared background, widened by 2 pixels on each
        // side.
        QRect well = L.modeButtons[0];
        for (const QRect& b : L.modeButtons)
            well = well.united(b);
        p.setPen(Qt::NoPen);
        p.setBrush(pal[R::fieldBg]);
        p.drawRoundedRect(well.adjusted(-2, -2, 2, 2), 7, 7);
        for (int m = 0; m < 4; ++m) {
            const bool active = rack->mode == m;
            if (active || hoverCode == 10 + m) {
                p.setBrush(active ? pal[R::buttonActiveBg] : pal[R::hoverBg]);
                p.drawRoundedRect(L.modeButtons[m], 5, 5);
            }
            p.setPen(active ? pal[R::textBright] : pal[R::textSecondary]);
            p.drawText(L.modeButtons[m], Qt::AlignCenter, modeName(m));
            p.setPen(Qt::NoPen);
        }
        // The same condition as in mousePressEvent; change both together, or the button looks
        // usable when it is not.
        const bool inert = rack->chains.size() >= 8 || rack->mode == 2 || rack->mode == 3;
        p.setPen(inert ? pal[R::textMuted] : hoverCode == 2 ? pal[R::textBright] : pal[R::textSecondary]);
        p.drawText(L.addChainButton, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("+ Chain"));
    }
    {
        const QPointF c = QRectF(L.closeButton).center();
        p.setPen(QPen(hoverCode == 1 ? pal[R::textBright] : pal[R::textMuted], 1.4));
        p.drawLine(c + QPointF(-5, -5), c + QPointF(5, 5));
        p.drawLine(c + QPointF(5, -5), c + QPointF(-5, 5));
    }
    // The close button is already painted by now and is tested before the rack on a press, so the
    // page can still be closed.
    if (!rack) {
        p.setFont(pageFont(12, 400));
        p.setPen(pal[R::textMuted]);
        p.drawText(L.body, Qt::AlignCenter, QStringLiteral("This rack is gone"));
        return;
    }
    // Keeps a dragged card from being painted over the header. The clip stays on until the end of
    // the paint.
    p.setClipRect(L.body);
    const double y0 = QRectF(L.inputColumn).center().y();
    const double inX = QRectF(L.inputColumn).center().x(), outX = QRectF(L.outputColumn).center().x();
    // The curves are painted in a pass of their own before the columns, so a line to a later chain
    // passes behind the earlier ones.
    for (int i = 0; i < L.chains.size(); ++i) {
        const QRect& col = L.chains[i].column;
        p.setPen(QPen(chainColour(i, chainAudible(*rack, i)), 2));
        p.setBrush(Qt::NoBrush);
        QPainterPath in;
        in.moveTo(L.inputColumn.left() + 6, y0);
        // Both control points share the column's middle x, so the curve leaves and arrives
        // horizontally.
        in.cubicTo(inX, y0, inX, col.top() + 18, col.left() - 6, col.top() + 18);
        QPainterPath out;
        out.moveTo(col.right() + 6, col.top() + 18);
        out.cubicTo(outX, col.top() + 18, outX, y0, L.outputColumn.right() - 6, y0);
        p.drawPath(in);
        p.drawPath(out);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(pal[R::textSecondary]);
    p.drawEllipse(QPointF(L.inputColumn.left() + 6, y0), 4.5, 4.5);
    p.drawEllipse(QPointF(L.outputColumn.right() - 6, y0), 4.5, 4.5);
    p.setFont(pageFont(12, 400));
    p.setPen(pal[R::textMuted]);
    p.drawText(QRectF(L.inputColumn.left(), y0 + 8, 60, 18), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("in"));

    for (int i = 0; i < L.chains.size(); ++i) {
        const ChainGeometry& g = L.chains[i];
        const MixerRackChain& chain = rack->chains[i];
        const bool audible = chainAudible(*rack, i);
        p.setPen(dragging && dropChain == i ? QPen(pal[R::accent], 1.2) : QPen(Qt::NoPen));
        p.setBrush(pal[R::surfaceRaised]);
        p.drawRoundedRect(QRectF(g.column).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        // Takes the full colour and sets its own alpha, so a silent chain's bar is a little
        // stronger than its curve.
        QColor bar = chainColour(i, true);
        if (!audible)
            bar.setAlphaF(0.35f);
        p.setPen(Qt::NoPen);
        p.setBrush(bar);
        p.drawRoundedRect(QRectF(g.column.left(), g.column.top(), g.column.width(), 3), 1.5, 1.5);
        p.setFont(pageFont(13, 500));
        p.setPen(audible ? pal[R::textBright] : pal[R::textMuted]);
        p.drawText(g.nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(pageFont(13, 500)).elidedText(chainName(*rack, i), Qt::ElideRight, g.nameRect.width()));
        for (const bool solo : { false, true }) {
            const bool on = solo ? chain.solo : chain.mute;
            const QRect r = solo ? g.soloRect : g.muteRect;
            p.setPen(Qt::NoPen);
            p.setBrush(on ? pal[solo ? R::soloFill : R::muteFill] : pal[R::buttonBg]);
            p.drawRoundedRect(r, 3, 3);
            p.setFont(pageFont(10, 600));
            p.setPen(on ? pal[R::textOnAccent] : pal[R::textSecondary]);
            p.drawText(r, Qt::AlignCenter, solo ? QStringLiteral("S") : QStringLiteral("M"));
        }
        if (rack->mode == 0 || rack->mode == 1) {
            p.setFont(pageFont(11, 400));
            p.setPen(pal[R::textMuted]);
            p.drawText(QRect(g.panKnobRect.right() + 8, g.panKnobRect.top(), 60, g.panKnobRect.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, panReadout(chain.pan));
        }
        for (int j = 0; j < g.effectRects.size(); ++j) {
            // The rectangles were made from this same rack at the start of the paint, so j fits
            // the list of inserts.
            const MixerInsert& e = chain.inserts[j];
            // The dragged card leaves its slot empty and is painted under the pointer at the end.
            if (dragging && e.pluginId == dragPluginId)
                continue;
            const QRect c = g.effectRects[j];
            const bool hovered = hoverCode == 1000 * i + 200 + j;
            p.setPen(Qt::NoPen);
            p.setBrush(hovered ? pal[R::buttonHover] : pal[R::buttonBg]);
            p.drawRoundedRect(c, 6, 6);
            p.setFont(pageFont(11, 400));
            p.setPen(pal[R::textMuted]);
            p.drawText(QRect(c.left() + 6, c.top(), 16, c.height()), Qt::AlignRight | Qt::AlignVCenter, QString::number(j + 1));
            // The dot lies within the left 38 pixels of the card, the part where a press toggles
            // bypass.
            const QPointF dot(c.left() + 30, QRectF(c).center().y() + 0.5);
            if (e.bypassed) {
                p.setPen(QPen(pal[R::textMuted], 1));
                p.setBrush(Qt::NoBrush);
            } else {
                p.setPen(Qt::NoPen);
                p.setBrush(pal[R::ledActive]);
            }
            p.drawEllipse(dot, 3.5, 3.5);
            p.setFont(pageFont(12, 400));
            p.setPen(e.bypassed ? pal[R::textMuted] : pal[R::textStandard]);
            // Gives up 40 pixels on the left for number and dot and 24 on the right for the menu
            // dots, matching the press zones.
            const QRect nameBox(c.left() + 40, c.top(), c.width() - 64, c.height());
            p.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(pageFont(12, 400)).elidedText(e.name, Qt::ElideRight, nameBox.width()));
            p.setPen(hovered ? pal[R::textSecondary] : pal[R::textMuted]);
            p.drawText(QRect(c.right() - 22, c.top(), 18, c.height()), Qt::AlignCenter, QStringLiteral("..."));
        }
        if (dragging && dropChain == i) {
            // A drop index equal to the number of cards has no card to point at, so the line goes
            // above the add slot. The 2 pixel line fits into the gap of 5.
            const int top = dropIndex < g.effectRects.size() ? g.effectRects[dropIndex].top() : g.addEffectRect.top();
            p.fillRect(QRect(g.addEffectRect.left(), top - 3, g.addEffectRect.width(), 2), pal[R::accent]);
        }
        const bool addHover = hoverCode == 1000 * i + 105;
        QPen dash(addHover ? pal[R::textSecondary] : pal[R::border], 1);
        dash.setStyle(Qt::DashLine);
        p.setPen(dash);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(g.addEffectRect).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setFont(pageFont(12, 400));
        p.setPen(addHover ? pal[R::textBright] : pal[R::textMuted]);
        p.drawText(g.addEffectRect, Qt::AlignCenter, QStringLiteral("+ Effect"));
        p.setFont(pageFont(10, 400));
        p.setPen(pal[R::textSecondary]);
        p.drawText(QRect(g.faderRect.left() - 6, g.faderRect.bottom() + 4, g.faderRect.width() + 12, 16), Qt::AlignCenter,
                   levelReadout(chain.gain));
    }
    p.setFont(pageFont(12, 400));
    p.setPen(pal[R::textSecondary]);
    p.drawText(QRect(L.mixColumn.left(), L.mixColumn.center().y() + 18, L.mixColumn.width(), 18), Qt::AlignCenter,
               QStringLiteral("Mix %1%").arg(std::lround(double(rack->mix) * 100.0)));
    if (dragging && dragPluginId != 0) {
        // Subtracting grabOffset keeps the pointer over the same spot of the card where it was
        // pressed.
        const QRectF ghost(dragPos - grabOffset, QSizeF(184, 30));
        p.setPen(QPen(pal[R::accent], 1.2));
        p.setBrush(pal[R::surfaceRaised]);
        p.drawRoundedRect(ghost.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        p.setPen(pal[R::textBright]);
        p.drawText(ghost.adjusted(12, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter, dragName);
    }
}

void Page::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A wider page has less to scroll, so the old position may be out of range. It has to be
    // corrected before the controls are placed, as their positions depend on it.
    scrollX = std::clamp(scrollX, 0, maxScroll());
    placeControls();
}

void Page::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placeControls();
}

// No move event comes after the pointer has left, so the highlight has to be cleared here.
void Page::leaveEvent(QEvent*)
{
    if (hoverCode != 0) {
        hoverCode = 0;
        update();
    }
}

void Page::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressPos = event->position().toPoint();
    // The rack may have changed since the last paint, so the geometry is renewed before the press
    // is tested against it.
    hitCache = computeLayout(currentRack());
    const int code = hitTest(pressPos);
    if (code == 1) {
        if (hooks.closePage)
            hooks.closePage();
        return;
    }
    MixerRack* rack = currentRack();
    if (!rack)
        return;
    if (code == 2) {
        if (rack->chains.size() >= 8 || rack->mode == 2 || rack->mode == 3)
            return;
        apply(QStringLiteral("Add Rack Chain"), 0, [](MixerRack& r) { return addChain(r); });
        return;
    }
    if (code >= 10 && code <= 13) {
        const int m = code - 10;
        apply(QStringLiteral("Rack Mode: %1").arg(modeName(m)), 0, [m](MixerRack& r) { return setMode(r, m); });
        return;
    }
    // What remains below 100 is the title, which answers only to a double click, and empty space.
    if (code < 100)
        return;
    // 1202 gives chain 1 and part 202, which is card 2.
    const int k = code / 1000, part = code % 1000;
    if (k >= rack->chains.size())
        return;
    if (part == 101) {
        apply(QStringLiteral("Mute Rack Chain"), 0, [k](MixerRack& r) { return toggleMute(r, k); });
    } else if (part == 102) {
        apply(QStringLiteral("Solo Rack Chain"), 0, [k](MixerRack& r) { return toggleSolo(r, k); });
    } else if (part == 105) {
        if (hooks.addEffect)
            hooks.addEffect(k);
    } else if (part >= 200) {
        const int j = part - 200;
        if (j >= rack->chains[k].inserts.size())
            return;
        const QRect card = hitCache.chains[k].effectRects[j];
        const MixerInsert& e = rack->chains[k].inserts[j];
        // A card has three zones: the left 38 pixels toggle bypass, the right edge opens the menu,
        // and the part between may start a drag.
        if (pressPos.x() < card.left() + 38) {
            const int id = e.pluginId;
            apply(QStringLiteral("Bypass Effect"), 0, [k, id](MixerRack& r) { return toggleEffectBypass(r, k, id); });
        } else if (pressPos.x() > card.right() - 24) {
            cardMenu(k, j, mapToGlobal(pressPos));
        } else {
            // Only arms the drag; mouseMoveEvent starts it once the pointer has travelled. Id and
            // name are copied, so they do not depend on the rack staying the same.
            dragPluginId = e.pluginId;
            dragName = e.name;
            grabOffset = pressPos - card.topLeft();
            dragging = false;
        }
    }
}

// Without an armed card it only follows the hover; with one it starts the drag and finds the drop
// position.
void Page::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    if (dragPluginId == 0) {
        const int code = hitTest(pos);
        if (code != hoverCode) {
            hoverCode = code;
            update();
        }
        return;
    }
    if (!dragging) {
        // The distance is the sum of both axes: 2 and 2 is still a click, 3 and 2 starts the drag.
        if ((pos - pressPos).manhattanLength() > 4)
            dragging = true;
        else
            return;
    }
    dragPos = pos;
    // Cleared on each move, so dragging outside the columns leaves no target and a release there
    // moves nothing.
    dropChain = -1;
    dropIndex = 0;
    for (int k = 0; k < hitCache.chains.size(); ++k) {
        const ChainGeometry& g = hitCache.chains[k];
        // Widening by 5 on each side closes the gap of 10 between columns, so there is no dead
        // strip between two chains.
        if (!g.column.adjusted(-5, -5, 5, 5).contains(pos))
            continue;
        dropChain = k;
        dropIndex = int(g.effectRects.size());
        // The first card whose middle lies below the pointer marks the gap. With middles at 144
        // and 179, a pointer at 160 gives 1. The dragged card is counted too, which is the
        // numbering moveEffect expects.
        for (int j = 0; j < g.effectRects.size(); ++j)
            if (g.effectRects[j].center().y() > pos.y()) {
                dropIndex = j;
                break;
            }
    }
    update();
}

void Page::mouseReleaseEvent(QMouseEvent*)
{
    if (dragPluginId == 0)
        return;
    // The drag state is copied and cleared before apply, so whatever the edit sets off finds no
    // drag in progress.
    const int id = dragPluginId, chain = dropChain, index = dropIndex;
    const bool started = dragging;
    dragPluginId = 0;
    dragging = false;
    dropChain = -1;
    // A press released without travelling just disarms the card.
    if (started && chain >= 0)
        apply(QStringLiteral("Move Effect"), 0, [id, chain, index](MixerRack& r) { return moveEffect(r, id, chain, index); });
    update();
}

void Page::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int code = hitTest(pos);
    if (code == 3) {
        if (hooks.renameRack)
            hooks.renameRack();
        return;
    }
    MixerRack* rack = currentRack();
    if (!rack || code < 100)
        return;
    const int k = code / 1000, part = code % 1000;
    // hitTest answers from the stored geometry, so the chain is checked against the current rack
    // before use, and the card below likewise.
    if (k >= rack->chains.size())
        return;
    if (part == 100) {
        renameChain(k);
    } else if (part >= 200 && part - 200 < rack->chains[k].inserts.size()) {
        if (hooks.openEditor)
            hooks.openEditor(rack->chains[k].inserts[part - 200].pluginId);
    }
}

void Page::wheelEvent(QWheelEvent* event)
{
    // Accepted even at either end, so an enclosing scroll area does not start to move instead.
    event->accept();
    const QPoint px = event->pixelDelta();
    int step = 0;
    if (!px.isNull()) {
        // The page scrolls sideways only, so a vertical amount is used when there is no horizontal
        // one.
        step = px.x() != 0 ? px.x() : px.y();
    } else {
        const QPoint a = event->angleDelta();
        // An angle of 120 becomes 60 pixels; -120 gives step -60 and so scrolls 60 further to the
        // right.
        step = int(std::lround((a.x() != 0 ? a.x() : a.y()) / 2.0));
    }
    const int next = std::clamp(scrollX - step, 0, maxScroll());
    if (next != scrollX) {
        scrollX = next;
        placeControls();
        update();
    }
}

void Page::contextMenuEvent(QContextMenuEvent* event)
{
    MixerRack* rack = currentRack();
    if (!rack)
        return;
    const int code = hitTest(event->pos());
    if (code < 100)
        return;
    const int k = code / 1000, part = code % 1000;
    if (k >= rack->chains.size())
        return;
    if (part >= 200) {
        cardMenu(k, part - 200, event->globalPos());
        return;
    }
    QMenu menu(this);
    QPointer<Page> self(this);
    // k is captured by value and the hook is looked up only when the entry is chosen.
    menu.addAction(QStringLiteral("Add Effect..."), this, [self, k] {
        if (self && self->hooks.addEffect)
            self->hooks.addEffect(k);
    });
    menu.addAction(QStringLiteral("Rename Chain..."), this, [self, k] {
        if (self)
            self->renameChain(k);
    });
    menu.addAction(QStringLiteral("Reset Level and Pan"), this, [self, k] {
        if (self)
            self->apply(QStringLiteral("Reset Rack Chain"), 0, [k](MixerRack& r) { return resetChain(r, k); });
    });
    menu.addSeparator();
    QAction* remove = menu.addAction(QStringLiteral("Remove Chain"), this, [self, k] {
        if (self)
            self->apply(QStringLiteral("Remove Rack Chain"), 0, [k](MixerRack& r) { return removeChain(r, k); });
    });
    const bool hasEffects = !rack->chains[k].inserts.isEmpty();
    // removeChain refuses only a chain with effects; that one chain remains, and that Mid / Side
    // and Left / Right keep their pair, is ensured here.
    remove->setEnabled(!hasEffects && rack->chains.size() >= 2 && (rack->mode == 0 || rack->mode == 1));
    if (hasEffects)
        remove->setToolTip(QStringLiteral("Remove its effects first"));
    menu.exec(event->globalPos());
}

void Page::cardMenu(int k, int j, QPoint globalPos)
{
    MixerRack* rack = currentRack();
    // Callers may pass a card number from stored geometry, so both indexes are checked against the
    // current rack.
    if (!rack || k < 0 || k >= rack->chains.size() || j < 0 || j >= rack->chains[k].inserts.size())
        return;
    const MixerInsert e = rack->chains[k].inserts[j];
    // The actions carry the id rather than the card number, so they still find the effect if its
    // position changes while the menu is open.
    const int id = e.pluginId;
    QMenu menu(this);
    QPointer<Page> self(this);
    menu.addAction(QStringLiteral("Open Editor"), this, [self, id] {
        if (self && self->hooks.openEditor)
            self->hooks.openEditor(id);
    });
    // The label is fixed when the menu is built, while the action simply toggles.
    menu.addAction(e.bypassed ? QStringLiteral("Enable") : QStringLiteral("Bypass"), this, [self, k, id] {
        if (self)
            self->apply(QStringLiteral("Bypass Effect"), 0, [k, id](MixerRack& r) { return toggleEffectBypass(r, k, id); });
    });
    QMenu* move = menu.addMenu(QStringLiteral("Move to Chain"));
    for (int c = 0; c < rack->chains.size(); ++c) {
        QAction* a = move->addAction(chainName(*rack, c), this, [self, id, c] {
            if (self)
                self->apply(QStringLiteral("Move Effect"), 0, [id, c](MixerRack& r) { return moveToChain(r, id, c); });
        });
        // The effect's own chain is listed too, so the entries keep the rack's order, but it
        // cannot be chosen.
        a->setEnabled(c != k);
    }
    menu.addSeparator();
    menu.addAction(QStringLiteral("Remove"), this, [self, id] {
        // Like adding, removing goes straight to a hook and not through apply.
        if (self && self->hooks.removeEffect)
            self->hooks.removeEffect(id);
    });
    menu.exec(globalPos);
}

void Page::renameChain(int k)
{
    MixerRack* rack = currentRack();
    if (!rack || k < 0 || k >= rack->chains.size())
        return;
    // The stored name, not the numbered one, so the field starts empty for an unnamed chain.
    const QString current = rack->chains[k].name;
    uisheet::detail::InputSheet sheet(this, QStringLiteral("Rename Chain"), QStringLiteral("Name"), SheetIconKind::Edit);
    auto* edit = new QLineEdit(current);
    edit->selectAll();
    sheet.addEditor(edit);
    QPointer<Page> self(this);
    // exec runs its own event loop, so the page may be gone by the time it returns; self is then
    // null and no member may be touched.
    if (sheet.exec() != QDialog::Accepted || !self)
        return;
    // Surrounding spaces are dropped, so a name of spaces alone becomes empty and the chain shows
    // its number again.
    const QString text = edit->text().trimmed();
    // Needed because renameChainTo would report an edit even for the same name.
    if (text == current)
        return;
    apply(QStringLiteral("Rename Rack Chain"), 0, [k, text](MixerRack& r) { return renameChainTo(r, k, text); });
}

} // namespace rackpage
