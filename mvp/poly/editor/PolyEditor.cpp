/*
 * Runs the synth's editor window: it builds the controls, bars and preset drawer, and carries
 * edits and notes between them and the plugin. Edits go through setParameterFromEditor or, for
 * whole sounds, applySound; changes made elsewhere are found by frameTick, which compares the
 * plugin with shownValues_ and calls syncFromPlugin. Notes pass through postEvent, which queues
 * refused releases for a later try. A second timer drives the intro and the drawer, whose state
 * layoutPanels turns into geometry. After detachPlugin the window may live on without a plugin, so
 * plugin_ is tested before use.
 */
#include "mvp/poly/editor/PolyEditor.h"

#include "mvp/kit/EditorKit.h"
#include "mvp/poly/FactorySounds.h"
#include "mvp/poly/PolyPlugin.h"
#include "mvp/poly/editor/Bars.h"
#include "mvp/poly/editor/EditorClock.h"
#include "mvp/poly/editor/EditorFonts.h"
#include "mvp/poly/editor/PanelArt.h"
#include "mvp/poly/editor/PanelControls.h"
#include "mvp/poly/editor/PanelLayout.h"
#include "mvp/poly/editor/PresetBrowser.h"
#include "mvp/poly/editor/ValueTexts.h"

#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QSettings>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mpoly {

namespace {

// A C major chord with its root doubled an octave below. The same list serves for pressing and
// releasing, so the two match.
constexpr int kAuditionNotes[4] = { 48, 60, 64, 67 };
constexpr int kBendChoices[7] = { 1, 2, 3, 5, 7, 12, 24 };

QRect displayHitRect()
{
    // The strip grown by 4 pixels on each side. It is the area for clicks and the wheel and also
    // the one repainted when the readout changes, so the text must stay inside it.
    return displayRect().toAlignedRect().adjusted(-4, -4, 4, 4);
}

double easeOutOvershoot(double a)
{
    // Runs from 0 at a = 0 to 1 at a = 1, passing the target on the way: the peak is about 1.049
    // near a = 0.64. A bar sliding 48 pixels thus goes some 2 pixels too far and settles back.
    const double b = a - 1;
    return 1 + 2.15 * b * b * b + 1.15 * b * b;
}

} // namespace

// Dims the body under the open drawer and casts its shadow; a press closes it.
class Scrim final : public QWidget {
public:
    // layoutPanels sets opacity (0 to 1) and edge, the drawer's right border. The scrim starts at
    // x = 0 of the editor, so edge needs no conversion before the 28-pixel shadow is drawn from
    // it.
    explicit Scrim(PolyEditor* editor)
        : QWidget(editor)
        , editor_(editor)
    {
    }
    double opacity = 0;
    int edge = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(6, 4, 8, int(std::floor(150 * opacity))));
        QLinearGradient g(edge, 0, edge + 28, 0);
        g.setColorAt(0, QColor(0, 0, 0, int(150 * opacity)));
        g.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRect(edge, 0, 28, height()), g);
    }
    void mousePressEvent(QMouseEvent*) override { editor_->closeDrawer(); }

private:
    PolyEditor* editor_;
};

PolyEditor::PolyEditor(PolyPlugin* plugin, QWidget* parent)
    : QWidget(parent)
    , plugin_(plugin)
    , frameTimer_(new QTimer(this))
    , animationTimer_(new QTimer(this))
    , auditionTimer_(new QTimer(this))
    , random_(std::random_device {}())
{
    setObjectName(QStringLiteral("MorvPolyRoot"));
    setFixedSize(1600, 812);
    // Qt no longer clears the background, so paintEvent has to fill the whole exposed area itself.
    setAttribute(Qt::WA_OpaquePaintEvent);

    QSettings settings;
    octave_ = std::clamp(settings.value("MorvPoly/octave", 0).toInt(), -2, 2);
    drawerFull_ = settings.value("MorvPoly/browserFull", false).toBool();
    fixedVelocity_ = settings.value("MorvPoly/fixedVelocity", false).toBool();
    auditionOnChoose_ = settings.value("MorvPoly/auditionOnChoose", false).toBool();
    library_.plugin = plugin_;
    PresetStore::loadFavourites(library_);
    PresetStore::reloadUserSounds(library_);

    // Later siblings lie on top in Qt, so the order of creation is the stacking order: keyboard
    // and controls, then the scrim over them, the drawer over the scrim, and the bars above the
    // drawer.
    keyboard_ = new KeyboardCtl(this);
    for (int row = 0; row < kPanelRows; ++row) {
        if (panelRows()[std::size_t(row)].kind == PanelRow::Button)
            buttons_.push_back(new ButtonCtl(this, row));
        else
            sliders_.push_back(new SliderCtl(this, row));
    }
    wheels_ = { new WheelCtl(this, 0), new WheelCtl(this, 1) };
    scrim_ = new Scrim(this);
    drawer_ = new PresetBrowser(this);
    topBar_ = new TopBar(this);
    bottomBar_ = new BottomBar(this);
    scrim_->hide();
    drawer_->hide();
    drawerFullAmount_ = drawerFull_ ? 1 : 0;
    drawer_->setFullMode(drawerFull_);
    library_.soundsSaved = [this] {
        topBar_->update();
        drawer_->setAuditionLamp(auditionOnChoose_);
        drawer_->rebuildList();
        drawer_->update();
    };

    auditionTimer_->setSingleShot(true);
    connect(auditionTimer_, &QTimer::timeout, this, [this] {
        if (plugin_)
            for (int n : kAuditionNotes)
                postEvent(UiEvent::Note, n, -1.f);
    });

    // NaN equals nothing, so a value not yet read from the plugin counts as changed in frameTick.
    // syncFromPlugin then fills the array; it reaches into the controls, bars and drawer and so
    // must come after their creation.
    shownValues_.fill(std::numeric_limits<float>::quiet_NaN());
    syncFromPlugin();
    compareFilled_ = { false, false };

    frameTimer_->setTimerType(Qt::PreciseTimer);
    connect(frameTimer_, &QTimer::timeout, this, [this] { frameTick(); });
    mvpui::linkRepaintToHostPulse(frameTimer_, this);
    animationTimer_->setTimerType(Qt::PreciseTimer);
    connect(animationTimer_, &QTimer::timeout, this, [this] { editorAnimationTick(); });
    // Puts the bars at their resting place for this first layout. showEvent sets the progress back
    // to 0 to play the intro.
    introProgress_ = 1;
    layoutPanels();
}

PolyEditor::~PolyEditor()
{
    // plugin_ is null here after detachPlugin, and then the plugin is not called.
    if (plugin_) {
        plugin_->setEditorOpen(false);
        plugin_->editorDestroyed(this);
    }
}

void PolyEditor::detachPlugin()
{
    // The plugin is told while the pointer still holds. Both copies of the pointer are then
    // cleared and the timers stopped, so no tick runs without a plugin.
    if (plugin_)
        plugin_->setEditorOpen(false);
    plugin_ = nullptr;
    library_.plugin = nullptr;
    frameTimer_->stop();
    animationTimer_->stop();
    auditionTimer_->stop();
}

float PolyEditor::value(int index) const
{
    // Without a plugin the controls show default values, and an index out of range gives 0. With
    // one, the index is passed on unchecked.
    if (plugin_)
        return plugin_->getParameter(index);
    return index >= 0 && index < kParamCount ? defaultValues()[std::size_t(index)] : 0.f;
}

// --- pictures ----------------------------------------------------------------

void PolyEditor::loadBodyPicture()
{
    const double s = mvpui::readEditorZoom(this);
    if (!bodyPicture_.isNull() && s == bodyScale_)
        return;
    // The cached pictures were scaled for the old zoom and are dropped with it. At zoom 1.5 the
    // body becomes 2400 by 1062 pixels, and the pixel ratio of 1.5 makes it draw as 1600 by 708
    // logical units.
    bodyScale_ = s;
    pictureCache_.clear();
    const QImage body = panelPicture(QStringLiteral("poly_body"));
    QPixmap pm = QPixmap::fromImage(body.scaled(int(std::lround(1600 * s)), int(std::lround(708 * s)),
                                                Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    pm.setDevicePixelRatio(s);
    bodyPicture_ = pm;
}

const QPixmap& PolyEditor::picture(const QString& name)
{
    // Comes first because a change of zoom empties the cache searched below. For the same reason
    // the returned reference should be used at once and not kept.
    loadBodyPicture();
    for (const auto& [n, pm] : pictureCache_)
        if (n == name)
            return pm;
    const QImage img = panelPicture(name);
    QPixmap pm;
    // Pictures are twice the logical size: one 40 pixels wide becomes 30 at zoom 1.5 and draws 20
    // units wide. A picture that isn't found is cached as a null pixmap, so it isn't looked up
    // again.
    if (!img.isNull()) {
        const double s = bodyScale_;
        pm = QPixmap::fromImage(img.scaled(std::max(1, int(std::lround(img.width() * 0.5 * s))),
                                           std::max(1, int(std::lround(img.height() * 0.5 * s))),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        pm.setDevicePixelRatio(s);
    }
    pictureCache_.emplace_back(name, pm);
    return pictureCache_.back().second;
}

const QImage& PolyEditor::keyMask(int note)
{
    // Masks are kept at full picture size, so unlike pictureCache_ this cache outlives a change of
    // zoom.
    for (const auto& [n, img] : keyMasks_)
        if (n == note)
            return img;
    keyMasks_.emplace_back(note, panelPicture(QStringLiteral("key_%1").arg(note)));
    return keyMasks_.back().second;
}

// --- sound -------------------------------------------------------------------

SoundValues PolyEditor::snapshotValues() const
{
    SoundValues v = defaultValues();
    if (plugin_)
        for (int i = 0; i < kParamCount; ++i)
            v[std::size_t(i)] = plugin_->getParameter(i);
    return v;
}

void PolyEditor::rematch(bool storeInPlugin)
{
    // A factory match wins: the user's own sounds are searched only when there is none. At most
    // one of the two indices is therefore set, and both at -1 means a custom sound. With
    // storeInPlugin the plugin gets the factory result, -1 included.
    library_.matchedFactory = PresetStore::matchFactoryPreset(library_);
    library_.matchedMySound = library_.matchedFactory == -1 ? PresetStore::matchMySound(library_) : -1;
    if (storeInPlugin && plugin_)
        plugin_->setFactorySound(library_.matchedFactory);
}

void PolyEditor::setParameterFromEditor(int index, float v)
{
    if (!plugin_)
        return;
    plugin_->setParameter(index, v);
    // The host gets the value read back from the plugin, not v, so it hears what was really
    // stored.
    if (plugin_->host())
        plugin_->host()->parameterTouched(index, plugin_->getParameter(index));
    // Recorded as already shown; otherwise the next frameTick would take this edit for an outside
    // change and run a full sync.
    if (index >= 0 && index < kParamCount)
        shownValues_[std::size_t(index)] = plugin_->getParameter(index);
    const int factory = library_.matchedFactory, mine = library_.matchedMySound;
    rematch(true);
    update(displayHitRect());
    if (factory != library_.matchedFactory || mine != library_.matchedMySound) {
        topBar_->update();
        drawer_->update();
    }
    if (index == BendRange)
        refreshBottomBar();
}

void PolyEditor::syncFromPlugin()
{
    if (!plugin_)
        return;
    for (int i = 0; i < kParamCount; ++i)
        shownValues_[std::size_t(i)] = plugin_->getParameter(i);
    // Caps under the mouse or in mid glide are left alone, or the sync would pull them away from
    // the gesture or end the glide with a jump.
    for (SliderCtl* s : sliders_)
        if (!s->animating() && !s->dragging())
            s->setDisplayValue(valueToPosition(s->parameter(), shownValues_[std::size_t(s->parameter())]));
    for (ButtonCtl* b : buttons_)
        b->setOn(shownValues_[std::size_t(b->parameter())] >= 0.5f);
    const int factory = library_.matchedFactory, mine = library_.matchedMySound;
    // Passes false because this function only reads: the plugin's stored factory sound stays as it
    // is.
    rematch(false);
    update(displayHitRect());
    refreshTopBar();
    refreshBottomBar();
    drawer_->setAuditionLamp(auditionOnChoose_);
    // The drawer shows the library and which sound plays, not the live values:
    // it is redrawn only when the playing sound changed.
    if (factory != library_.matchedFactory || mine != library_.matchedMySound) {
        drawer_->rebuildList();
        drawer_->update();
    }
}

void PolyEditor::followSliders()
{
    for (SliderCtl* s : sliders_)
        if (!s->dragging())
            s->followTo(valueToPosition(s->parameter(), value(s->parameter())));
}

void PolyEditor::applySound(const SoundValues& values, bool keepPerformance)
{
    if (!plugin_)
        return;
    for (int i = 0; i < kParamCount; ++i) {
        // Bend range and tuning belong to the player's setup, so changing sounds leaves them as
        // they are when keepPerformance is set.
        if (keepPerformance && (i == BendRange || i == Tune))
            continue;
        plugin_->setParameter(i, values[std::size_t(i)]);
        if (plugin_->host())
            plugin_->host()->parameterTouched(i, plugin_->getParameter(i));
    }
    // The glides must start before the sync. syncFromPlugin skips animating sliders, while in the
    // other order it would set the caps to their new places at once and leave nothing to glide.
    followSliders();
    syncFromPlugin();
    plugin_->setFactorySound(library_.matchedFactory);
}

void PolyEditor::loadFactoryPreset(int row)
{
    if (!plugin_ || row < 0 || row >= kFactorySoundCount)
        return;
    applySound(factorySoundValues(row), true);
    // Stores the row that was picked over whatever the value match in applySound came to.
    plugin_->setFactorySound(row);
    auditionChord();
}

void PolyEditor::auditionChord()
{
    if (!auditionOnChoose_ || !plugin_)
        return;
    // The last chord may still be sounding, so its timer is stopped and its notes released before
    // the new one is struck. A negative value means release. The timer lets go of the new chord
    // after 700 ms.
    auditionTimer_->stop();
    for (int n : kAuditionNotes)
        postEvent(UiEvent::Note, n, -1.f);
    for (int n : kAuditionNotes)
        postEvent(UiEvent::Note, n, 0.78f);
    auditionTimer_->start(700);
}

void PolyEditor::randomSound()
{
    if (!plugin_)
        return;
    // Starts from a random factory sound, leaving out row 0, which the context menu loads as the
    // initial sound.
    SoundValues v = factorySoundValues(std::uniform_int_distribution<int>(1, kFactorySoundCount - 1)(random_));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::normal_distribution<double> spread(0.0, 0.17);
    const auto& table = parameterTable();
    for (int i = 0; i < kParamCount; ++i) {
        // These keep the base sound's value. BendRange and Tune are skipped again in applySound,
        // so the player's own settings survive.
        if (i == Voices || i == BendRange || i == Arp || i == ArpHold || i == Volume || i == Tune)
            continue;
        const auto& row = table[std::size_t(i)];
        if (row.stepped) {
            // A stepped parameter is redrawn in 22 of 100 cases, evenly over its range, and may
            // land on the value it had.
            if (unit(random_) < 0.22)
                v[std::size_t(i)] = float(std::uniform_int_distribution<int>(int(row.min), int(row.max))(random_));
        } else {
            // The shift is made in slider position, not in the parameter's own unit, so it means
            // the same travel for each fader. A draw of 0.1 moves 0.5 to 0.6, while 0.95 stops at
            // 1.
            const double p = std::clamp(valueToPosition(i, v[std::size_t(i)]) + spread(random_), 0.0, 1.0);
            v[std::size_t(i)] = positionToValue(i, float(p));
        }
    }
    // The checks from here on keep the result audible: the cutoff isn't too low, the oscillators
    // have some level, oscillator 1 has a waveform on, and envelope 2 doesn't fall away at once
    // through low sustain and short decay.
    if (valueToPosition(Cutoff, v[Cutoff]) < 0.32f)
        v[Cutoff] = positionToValue(Cutoff, 0.32f);
    if (v[Osc1Level] + v[Osc2Level] + v[SubLevel] < 0.35f)
        v[Osc1Level] = 0.6f;
    if (v[Osc1Saw] + v[Osc1Pulse] + v[Osc1Triangle] < 0.5f)
        v[Osc1Saw] = 1.f;
    if (v[Env2Sustain] < 0.15f && v[Env2Decay] < 0.25f)
        v[Env2Decay] = 0.6f;
    applySound(v, true);
    auditionChord();
}

void PolyEditor::stepSound(int delta)
{
    // Factory sounds and the user's sounds form one ring, with the user's starting at
    // kFactorySoundCount.
    const int n = kFactorySoundCount + int(library_.mySounds.size());
    int p = -1;
    if (library_.matchedFactory != -1)
        p = library_.matchedFactory;
    else if (library_.matchedMySound != -1)
        p = kFactorySoundCount + library_.matchedMySound;
    int next;
    if (p >= 0) {
        // The remainder of a negative number is negative in C++, hence the added n. With n = 100,
        // stepping back from 0 gives -1, then 99.
        next = ((p + delta) % n + n) % n;
    } else if (delta > 0) {
        loadFactoryPreset(0);
        return;
    } else {
        // With no matching sound, stepping back enters the ring at its end, as stepping forward
        // enters it at row 0.
        next = n - 1;
    }
    if (next < kFactorySoundCount) {
        loadFactoryPreset(next);
    } else if (plugin_ && std::size_t(next - kFactorySoundCount) < library_.mySounds.size()) {
        applySound(library_.mySounds[std::size_t(next - kFactorySoundCount)].values, true);
        auditionChord();
    }
    if (drawer_->isVisible())
        drawer_->scrollToCurrent();
}

QString PolyEditor::currentSoundName() const
{
    // openDrawer compares the result with the text "Custom" to leave the name field empty, so the
    // two places must use the same word.
    if (library_.matchedFactory >= 0)
        return QString::fromUtf8(factorySounds()[std::size_t(library_.matchedFactory)].name);
    if (library_.matchedMySound >= 0 && std::size_t(library_.matchedMySound) < library_.mySounds.size())
        return library_.mySounds[std::size_t(library_.matchedMySound)].name;
    return QStringLiteral("Custom");
}

void PolyEditor::selectCompareSlot(int slot)
{
    if (plugin_ && slot != compareCurrent_ && (slot == 0 || slot == 1)) {
        // The live sound is stored in its slot on leaving, before anything is overwritten. A slot
        // visited for the first time takes over the live sound, so that switch changes nothing you
        // hear.
        compareSlots_[std::size_t(compareCurrent_)] = snapshotValues();
        compareFilled_[std::size_t(compareCurrent_)] = true;
        if (compareFilled_[std::size_t(slot)]) {
            applySound(compareSlots_[std::size_t(slot)], true);
        } else {
            compareSlots_[std::size_t(slot)] = snapshotValues();
            compareFilled_[std::size_t(slot)] = true;
        }
        compareCurrent_ = slot;
    }
    refreshTopBar();
}

void PolyEditor::copyToOtherSlot()
{
    // Copies the live values, because the current slot's stored copy dates from the last time it
    // was left.
    const int other = 1 - compareCurrent_;
    compareSlots_[std::size_t(other)] = snapshotValues();
    compareFilled_[std::size_t(other)] = true;
}

// --- performance ---------------------------------------------------------------

bool PolyEditor::flushPending()
{
    // Sends the oldest first and stops at the first refusal, leaving that entry in front for the
    // next try. The queue holds releases only, so no value is stored with them. Callers must have
    // checked plugin_.
    while (!pending_.empty()) {
        const Pending& p = pending_.front();
        if (!plugin_->postUiEvent(UiEvent::Kind(p.kind), p.note, -1.f))
            return false;
        pending_.erase(pending_.begin());
    }
    return true;
}

void PolyEditor::postEvent(int kind, int note, float v)
{
    if (!plugin_)
        return;
    // A release that is lost would leave a note sounding, so releases may wait in the queue, up to
    // 1024 of them. Other events are dropped when refused.
    const bool release = (kind == UiEvent::Note && v < 0.f) || kind == UiEvent::AllNotesOff;
    // Releases keep their order behind ones still waiting; a note-on never
    // overtakes them (it is dropped while any wait).
    if (flushPending() && plugin_->postUiEvent(UiEvent::Kind(kind), note, v))
        return;
    if (release && pending_.size() < 1024)
        pending_.push_back({ kind, note });
}

void PolyEditor::pressKey(int note, double y)
{
    if (!plugin_)
        return;
    // The mouse holds one note at a time, so sliding to another key releases the old one first. A
    // note of -1 just releases.
    const int held = keyboard_->heldNote();
    if (held >= 0)
        postEvent(UiEvent::Note, held, -1.f);
    keyboard_->setHeldNote(note);
    if (note >= 0) {
        float velocity = 0.8f;
        if (!fixedVelocity_) {
            for (const KeyRow& k : keyRows()) {
                // note has the octave shift applied and the key table doesn't. With octave_ at 1,
                // note 60 is found as key 48.
                if (k.note != note - 12 * octave_)
                    continue;
                const double h = k.rect.bottom() - k.rect.top() > 1 ? k.rect.bottom() - k.rect.top() : 1;
                // Pressing lower on the key plays louder, from 0.45 at its top to 1.0 at its
                // bottom. On a white key y = 600 is picture row 1104, or 177 of 357 pixels down,
                // which gives a velocity of about 0.72.
                velocity = float(std::clamp(((y - 48) * 2 - k.rect.top()) / h * 0.55 + 0.45, 0.3, 1.0));
            }
        }
        postEvent(UiEvent::Note, note, velocity);
    }
    keyboard_->refresh();
}

void PolyEditor::setOctave(int n)
{
    n = std::clamp(n, -2, 2);
    if (n == octave_)
        return;
    // The held key is let go while the old octave still applies, so that no held note is carried
    // into the new key mapping.
    pressKey(-1, 0);
    octave_ = n;
    QSettings().setValue("MorvPoly/octave", octave_);
    refreshBottomBar();
    keyboard_->refresh();
}

void PolyEditor::setHold(bool on)
{
    hold_ = on;
    if (plugin_)
        postEvent(UiEvent::Hold, 0, on ? 1.f : 0.f);
    refreshBottomBar();
}

void PolyEditor::toggleFixedVelocity()
{
    fixedVelocity_ = !fixedVelocity_;
    QSettings().setValue("MorvPoly/fixedVelocity", fixedVelocity_);
    refreshBottomBar();
}

void PolyEditor::panic()
{
    // Mouse note and hold go first and the general release last. The chord timer is stopped
    // because that release covers its notes too.
    pressKey(-1, 0);
    if (hold_) {
        hold_ = false;
        if (plugin_)
            postEvent(UiEvent::Hold, 0, 0.f);
        refreshBottomBar();
    }
    auditionTimer_->stop();
    if (plugin_)
        postEvent(UiEvent::AllNotesOff, 0, 0.f);
}

// --- display and menus ---------------------------------------------------------

void PolyEditor::setReadoutControl(int id)
{
    // Ids 0 to 71 are panel rows, 1000 and 1001 the two wheels. Other ids make readoutText fall
    // back to the sound's name.
    if (id == readoutControl_)
        return;
    readoutControl_ = id;
    update(displayHitRect());
}

QString PolyEditor::readoutText() const
{
    if (readoutControl_ == 1000) {
        const float v = wheels_[0]->value();
        // Negative numbers bring their own sign, so just the plus is added: 0.5 reads "BEND
        // +0.50".
        return QStringLiteral("BEND %1%2").arg(v >= 0 ? QStringLiteral("+") : QString()).arg(double(v), 0, 'f', 2);
    }
    if (readoutControl_ == 1001)
        return QStringLiteral("MOD %1%").arg(std::lround(wheels_[1]->value() * 100.0));
    if (readoutControl_ >= 0 && readoutControl_ < kPanelRows && plugin_) {
        const PanelRow& r = panelRows()[std::size_t(readoutControl_)];
        return QStringLiteral("%1 %2").arg(QString::fromLatin1(r.label), formatParameterValue(r.parameter, value(r.parameter)));
    }
    if (library_.matchedFactory >= 0)
        return QStringLiteral("%1 %2")
            .arg(library_.matchedFactory + 1, 2, 10, QLatin1Char('0'))
            .arg(QString::fromUtf8(factorySounds()[std::size_t(library_.matchedFactory)].name).toUpper());
    if (library_.matchedMySound >= 0 && std::size_t(library_.matchedMySound) < library_.mySounds.size())
        return QStringLiteral("U %1").arg(library_.mySounds[std::size_t(library_.matchedMySound)].name.toUpper());
    return QStringLiteral("-- CUSTOM");
}

QMenu* PolyEditor::buildBendRangeMenu()
{
    if (!plugin_)
        return nullptr;
    // The menu has no parent; whoever calls this deletes it. If the current range is not among the
    // choices, no entry is ticked.
    auto* menu = new QMenu(QStringLiteral("Bend Range"));
    const int current = int(roundHalfAway(value(BendRange)));
    for (int st : kBendChoices) {
        QAction* a = menu->addAction(st == 1 ? QStringLiteral("1 semitone") : QStringLiteral("%1 semitones").arg(st));
        a->setCheckable(true);
        a->setChecked(st == current);
        a->setData(st);
        connect(a, &QAction::triggered, this, [this, st] { setParameterFromEditor(BendRange, float(st)); });
    }
    return menu;
}

QMenu* PolyEditor::buildContextMenu()
{
    if (!plugin_)
        return nullptr;
    auto* menu = new QMenu();
    QMenu* bend = buildBendRangeMenu();
    // addMenu doesn't take ownership, so the submenu is made a child to be deleted with its
    // parent. The flags are passed along because setParent would otherwise reset them and the
    // submenu would lose its popup window type.
    bend->setParent(menu, bend->windowFlags());
    menu->addMenu(bend);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Browse Presets")), &QAction::triggered, this, [this] { openDrawer(false); });
    connect(menu->addAction(QStringLiteral("Random Sound")), &QAction::triggered, this, [this] { randomSound(); });
    connect(menu->addAction(QStringLiteral("Start from Init")), &QAction::triggered, this, [this] { loadFactoryPreset(0); });
    return menu;
}

void PolyEditor::showContextMenu(QPoint global)
{
    if (QMenu* menu = buildContextMenu()) {
        menu->exec(global);
        delete menu;
    }
}

void PolyEditor::showBendRangeMenu(QPoint global)
{
    if (QMenu* menu = buildBendRangeMenu()) {
        // Raised by its own height so that it opens upwards from the given point.
        menu->exec(QPoint(global.x(), global.y() - menu->sizeHint().height()));
        delete menu;
    }
}

void PolyEditor::openDrawer(bool focusName)
{
    // The slide starts from the present opening, so reversing it halfway causes no jump.
    drawerFrom_ = drawerOpen_;
    drawerTo_ = 1;
    drawerStart_ = nowMs();
    drawer_->setAuditionLamp(auditionOnChoose_);
    drawer_->rebuildList();
    drawer_->update();
    drawer_->show();
    scrim_->show();
    // Raised from bottom to top, which puts the bars above the drawer again.
    scrim_->raise();
    drawer_->raise();
    topBar_->raise();
    bottomBar_->raise();
    drawer_->scrollToCurrent();
    if (focusName) {
        const QString name = currentSoundName();
        drawer_->nameField()->setText(name == QLatin1String("Custom") ? QString() : name);
        drawer_->nameField()->setFocus();
        drawer_->nameField()->selectAll();
    } else {
        drawer_->setFocus();
    }
    refreshTopBar();
    startAnimation();
}

void PolyEditor::closeDrawer()
{
    // Already closed or closing; going on would restart the slide. Hiding the widgets is left to
    // editorAnimationTick, once the drawer is out of sight.
    if (drawerTo_ == 0)
        return;
    drawerFrom_ = drawerOpen_;
    drawerTo_ = 0;
    drawerStart_ = nowMs();
    refreshTopBar();
    startAnimation();
}

void PolyEditor::setDrawerFull(bool full)
{
    drawerFull_ = full;
    QSettings().setValue("MorvPoly/browserFull", full);
    // Full mode goes on before the drawer widens but off only after it has narrowed, in
    // editorAnimationTick, so the full layout stays in place while the width changes.
    if (full)
        drawer_->setFullMode(true);
    drawerFullFrom_ = drawerFullAmount_;
    drawerFullStart_ = nowMs();
    startAnimation();
}

void PolyEditor::setAuditionOnChoose(bool on)
{
    auditionOnChoose_ = on;
    QSettings().setValue("MorvPoly/auditionOnChoose", on);
}

void PolyEditor::refreshTopBar()
{
    // Follows the target and not the present position, so the button changes as soon as the slide
    // begins.
    topBar_->button("presets")->setActive(drawerTo_ > 0.5);
    topBar_->button("a")->setActive(compareCurrent_ == 0);
    topBar_->button("b")->setActive(compareCurrent_ == 1);
    topBar_->button("copy")->setText(compareCurrent_ == 1 ? QStringLiteral("Copy B to A") : QStringLiteral("Copy A to B"));
    topBar_->layoutButtons();
    topBar_->update();
}

void PolyEditor::refreshBottomBar()
{
    bottomBar_->button("hold")->setActive(hold_);
    bottomBar_->button("fixed")->setActive(fixedVelocity_);
    const int bend = plugin_ ? int(roundHalfAway(plugin_->getParameter(BendRange))) : 2;
    bottomBar_->button("bend")->setText(QStringLiteral("Bend %1").arg(bend));
    bottomBar_->layoutButtons();
    bottomBar_->update();
}

// --- ticks ---------------------------------------------------------------------

void PolyEditor::frameTick()
{
    if (!plugin_ || !isVisible())
        return;
    if (!pending_.empty())
        flushPending();
    for (int i = 0; i < kParamCount; ++i)
        if (!(plugin_->getParameter(i) == shownValues_[std::size_t(i)])) {
            // One difference is enough, since the sync reads all parameters again.
            syncFromPlugin();
            break;
        }
    const std::uint32_t voices = plugin_->activeVoices();
    // Sixteen voices share eight lamps, voice k + 8 with voice k. With voices 2 and 9 sounding,
    // the bits 0x204 fold to 0x06 and light lamps 1 and 2.
    const auto lamps = std::uint8_t((voices | (voices >> 8)) & 0xffu);
    if (lamps != voiceLamps_) {
        for (int k = 0; k < kLampCount; ++k)
            if ((lamps ^ voiceLamps_) & (1u << k))
                update(QRectF(1063.5 + 11 * k, 134.5, k < 4 ? 16 : 16.5, 14.5).toAlignedRect().adjusted(-2, -2, 2, 2));
        voiceLamps_ = lamps;
    }
    keyboard_->refresh();
    // A wheel being dragged or springing back keeps its own value.
    if (!wheels_[0]->busy())
        wheels_[0]->setDisplayValue(plugin_->bendShown());
    if (!wheels_[1]->busy())
        wheels_[1]->setDisplayValue(plugin_->modShown());
    bottomBar_->refreshMeters();
}

void PolyEditor::startAnimation()
{
    if (!animationTimer_->isActive())
        mvpui::linkRepaintToHostPulse(animationTimer_, this);
}

void PolyEditor::editorAnimationTick()
{
    // A negative start time marks an animation as idle. The intro, the drawer's width and its
    // slide run independently and may overlap.
    const double now = nowMs();
    if (introStart_ >= 0) {
        introProgress_ = std::clamp((now - introStart_) / 620.0, 0.0, 1.0);
        if (introProgress_ >= 1)
            introStart_ = -1;
    }
    if (drawerFullStart_ >= 0) {
        const double t = std::clamp((now - drawerFullStart_) / 320.0, 0.0, 1.0);
        const double target = drawerFull_ ? 1 : 0;
        drawerFullAmount_ = drawerFullFrom_ + (target - drawerFullFrom_) * (1 - std::pow(1 - t, 3));
        if (t >= 1) {
            drawerFullAmount_ = target;
            drawerFullStart_ = -1;
            if (!drawerFull_)
                drawer_->setFullMode(false);
        }
    }
    if (drawerStart_ >= 0) {
        const bool opening = drawerFrom_ < drawerTo_;
        const double t = std::clamp((now - drawerStart_) / (opening ? 300.0 : 220.0), 0.0, 1.0);
        // Opening starts fast and slows down, closing does the reverse: at half time an opening
        // drawer has covered 0.875 of its way, a closing one 0.25.
        const double e = opening ? 1 - std::pow(1 - t, 3) : t * t;
        drawerOpen_ = drawerFrom_ + (drawerTo_ - drawerFrom_) * e;
        if (t < 1) {
            layoutPanels();
            // Leaves before the stop test below, so the timer can't be stopped during a slide.
            return;
        }
        drawerOpen_ = drawerTo_;
        drawerStart_ = -1;
        if (drawerTo_ <= 0) {
            drawer_->hide();
            scrim_->hide();
            setFocus();
        }
    }
    layoutPanels();
    if (introStart_ < 0 && drawerFullStart_ < 0)
        animationTimer_->stop();
}

void PolyEditor::layoutPanels()
{
    // The bars are staggered: the top one moves during progress 0 to 0.82, the bottom one from
    // 0.16 to 0.98, with both at rest by 1.
    const double a = std::clamp(introProgress_ / 0.82, 0.0, 1.0);
    topBar_->setGeometry(0, int(std::lround((1 - easeOutOvershoot(a)) * -48)), 1600, 48);
    const double b = std::clamp((introProgress_ - 0.16) / 0.82, 0.0, 1.0);
    bottomBar_->setGeometry(0, int(std::lround((1 - easeOutOvershoot(b)) * 56 + 756)), 1600, 56);
    const int w = int(std::lround(drawerFullAmount_ * 1180 + 420));
    // Width runs from 420 to 1600. A closed drawer lies wholly left of the window; half open at
    // width 420 it has x = -210, and the shadow starts at 210.
    const int x = int(std::lround(-w * (1 - drawerOpen_)));
    drawer_->setGeometry(x, 48, w, 708);
    scrim_->setGeometry(0, 48, 1600, 708);
    scrim_->opacity = drawerOpen_;
    scrim_->edge = x + w;
    scrim_->update();
}

void PolyEditor::showEvent(QShowEvent* e)
{
    QWidget::showEvent(e);
    if (plugin_)
        plugin_->setEditorOpen(true);
    mvpui::linkRepaintToHostPulse(frameTimer_, this);
    introProgress_ = 0;
    introStart_ = nowMs();
    bool ok = false;
    // With this variable set to a number, the intro stands still at that progress, as the negative
    // start time keeps the tick from moving it.
    const double at = qEnvironmentVariable("MORVPOLY_INTRO_AT").toDouble(&ok);
    if (ok) {
        introProgress_ = std::clamp(at, 0.0, 1.0);
        introStart_ = -1;
    }
    if (qEnvironmentVariableIsSet("MORVPOLY_BROWSER_FULL")) {
        drawerFull_ = qEnvironmentVariable("MORVPOLY_BROWSER_FULL").toInt() != 0;
        drawerFullAmount_ = drawerFull_ ? 1 : 0;
        drawer_->setFullMode(drawerFull_);
    }
    const double drawerAt = qEnvironmentVariable("MORVPOLY_DRAWER_AT").toDouble(&ok);
    if (ok) {
        // Sets the opening directly without a start time, so the drawer stands at this position
        // with no slide.
        drawerOpen_ = std::clamp(drawerAt, 0.0, 1.0);
        drawerTo_ = 1;
        drawer_->setAuditionLamp(auditionOnChoose_);
        drawer_->rebuildList();
        drawer_->update();
        drawer_->show();
        scrim_->show();
        drawer_->raise();
        topBar_->raise();
        bottomBar_->raise();
    }
    layoutPanels();
    startAnimation();
}

void PolyEditor::hideEvent(QHideEvent* e)
{
    QWidget::hideEvent(e);
    if (plugin_)
        plugin_->setEditorOpen(false);
}

// --- events --------------------------------------------------------------------

void PolyEditor::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton && displayHitRect().contains(e->position().toPoint())) {
        openDrawer(false);
        return;
    }
    if (e->button() == Qt::RightButton) {
        showContextMenu(e->globalPosition().toPoint());
        return;
    }
    QWidget::mousePressEvent(e);
}

void PolyEditor::wheelEvent(QWheelEvent* e)
{
    if (displayHitRect().contains(e->position().toPoint())) {
        // Turning the wheel down goes to the next sound, up to the previous one.
        stepSound(e->angleDelta().y() <= 0 ? 1 : -1);
        e->accept();
        return;
    }
    QWidget::wheelEvent(e);
}

void PolyEditor::paintEvent(QPaintEvent* e)
{
    QPainter p(this);
    loadBodyPicture();
    const QRect exposed = e->rect();
    const QRect body(0, 48, 1600, 708);
    // Together the three strips cover the full height, 48 + 708 + 56 = 812, as the opaque
    // attribute demands.
    for (const QRect& region : { body, QRect(0, 0, 1600, 48), QRect(0, 756, 1600, 56) })
        p.fillRect(region & exposed, QColor(0x0b, 0x09, 0x0d));
    const QRect part = exposed & body;
    if (!part.isEmpty()) {
        // The source is in the pixmap's device pixels and the body starts at y = 48. At scale 2,
        // window row 148 is read from row 200.
        const QRectF source(QRectF(part.translated(0, -48)).topLeft() * bodyScale_, QSizeF(part.size()) * bodyScale_);
        p.drawPixmap(QRectF(part), bodyPicture_, source);
    }
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < kLampCount; ++i)
        if (voiceLamps_ & (1u << i)) {
            const QRectF r = cornersToLogical(lampRect(i));
            if (r.adjusted(-2, -2, 2, 2).intersects(exposed))
                p.drawPixmap(r.topLeft(), picture(QStringLiteral("lamp_%1").arg(i)));
        }
    if (displayHitRect().intersects(exposed)) {
        const QRectF d = displayRect();
        const QString text = readoutText();
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setClipRect(d.adjusted(2, 1, -2, -1));
        QFont f = digitFont(this, d.height() * 0.62, 800);
        const double w = QFontMetricsF(f).horizontalAdvance(text);
        if (w > d.width() - 8)
            f.setPixelSize(std::max(1, int(f.pixelSize() * (d.width() - 8) / w)));
        p.setFont(f);
        QColor glow(0xff, 0x2e, 0x16, 60);
        p.setPen(glow);
        // Four faint copies, each one unit off, make the glow; the solid text has to be drawn
        // after them.
        for (const QPointF off : { QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1) })
            p.drawText(d.translated(off), Qt::AlignCenter, text);
        p.setPen(QColor(0xff, 0x2e, 0x16));
        p.drawText(d, Qt::AlignCenter, text);
    }
}

} // namespace mpoly
