#pragma once
// A mixer channel strip: its name, fader, meter and peak readout, pan and
// width knobs, Mute / Solo / Arm, effect count, role and what plays it,
// shown from its record (which it does not own), in the classic glass look or
// the detailed flat look. A press, a double click or a wheel turn (more than
// 700 ms after the last) on its fader, pan or width control opens an edit
// gesture; edits under one gesture id merge into one undo step. The strip
// stores a toggled mute or solo, or a new volume, in its record before it
// emits; everything else it only asks for.

#include "ui/kit/KitClock.h"
#include "ui/mixer/MixerStripState.h"
#include "ui/mixer/StripControls.h"
#include "ui/mixer/StripMeters.h"

#include "plugins/scan/PluginCatalogue.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QGraphicsDropShadowEffect;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QVBoxLayout;

struct ChannelParams
{
    float volume = 1.0f;
    float pan = 0.0f;
    float width = 1.0f;
};

/** The process-wide edit gesture counter of all strips. [[ gui_thread ]] */
extern std::uint64_t mixerGestureCounter;

struct ClipChoice
{
    QString path;
    QString name;
};

struct InstrumentChoice
{
    int pluginId = 0;
    QString name;
};

/** The lower-cased suffix is wav, mp3, flac, ogg, aif or aiff. */
bool isStripAudioFile(const QString& path);

class MixerStrip : public QWidget
{
    Q_OBJECT
public:
    /** A bare strip (gesture bookkeeping only). */
    explicit MixerStrip(QWidget* parent = nullptr);
    /** A strip showing its record. */
    MixerStrip(MixerStripState* record, QWidget* parent);
    ~MixerStrip() override;

    /** Takes the next process-wide gesture id and the record's values. */
    void beginEditGesture();
    void beginGesture() { beginEditGesture(); }
    /** Watches a fader (kind 0), pan (1) or width (2) control. */
    void watchControl(QWidget* control, int kind);
    /** A parameter changed from `before` to `after`; reported with the gesture id. */
    void parameterChanged(int kind, float before, float after);

    bool eventFilter(QObject* watched, QEvent* event) override;

    void setRecord(MixerStripState* record) { state = record; }
    MixerStripState* stripRecord() const { return state; }
    int channelIndex() const { return state ? state->trackId : -1; }
    int trackId() const { return channelIndex(); }

    void refreshFromState();
    void updateFxCount();
    void setMuteSolo(bool muted, bool soloed);
    void showMuteSolo(bool muted, bool soloed);
    void setArmed(bool armed);
    void setSelected(bool selected);
    void setRole(int role);
    void setVcaOffsetDb(double db);
    void setSourceInfo(const QString& sourceText, bool inUse, const QString& outputText);
    void setRouteClips(const QList<ClipChoice>& clips) { clipChoices = clips; }
    void setRouteInstruments(const QList<InstrumentChoice>& list) { instrumentChoices = list; }
    void showAutomatedGain(float gain);
    void showAutomatedPan(float pan);
    void endAutomatedDisplay();
    void driveGain(float gain);
    void onMeterTick(float levelL, float levelR, float holdL, float holdR, bool clipped);
    void alignMeterToFader();
    /** The fader travel in screen coordinates; empty when hidden or too short. */
    QRect faderTravelRect() const;
    void refreshButtonIcons();
    void applyLook();
    /** The pan reaction: stores the pan, reports the edit (unless syncing) and asks for selection. */
    void onPanKnobMoved(float pan);

    /** "- -" / "-inf" below -60 dB, else the number (signed in the detailed look). */
    QString gainText(double db) const;
    QString panCaptionText() const;
    static int effectCount(const QList<MixerInsert>& inserts);

    int channel = 0;
    ChannelParams* record = nullptr;
    MixerStripState* state = nullptr;
    std::int64_t gestureId = 0; // 0: none open
    float startVolume = 1.0f, startPan = 0.0f, startWidth = 1.0f;
    qint64 lastWheelMs = -1;
    bool refreshingFromModel = false; // the syncing flag
    kit::Clock clock;
    QPointer<QWidget> fader, panKnob, widthKnob;

    std::function<QColor(int)> trackColourHook;
    std::function<void(int, QMenu*)> stripMenuHook;
    QList<ClipChoice> clipChoices;
    QList<InstrumentChoice> instrumentChoices;

    bool armed = false;
    bool selected = false;
    bool hovered = false;
    bool dropTarget = false;
    int role = 0;
    int laneKind = 0;
    double vcaOffsetDb = 0.0;
    bool volumeAutomated = false;
    bool panAutomated = false;
    bool detailed = false;
    bool widthCaptionShown = false;
    std::uint32_t widthCaptionToken = 0;
    int cachedFxCount = -1;
    QString sourceText;
    QString outputText;
    bool inUse = true;
    bool masterClipLatched = false;

    MixerFader* faderWidget = nullptr;
    PeakMeterWidget* meterWidget = nullptr;
    MixerPeakReadout* peakReadout = nullptr;
    PanKnobWidget* panWidget = nullptr;
    WidthKnobWidget* widthWidget = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* roleLabel = nullptr;
    QLabel* fxLabel = nullptr;
    QLabel* insertsLabel = nullptr; // the FX label
    QLabel* valueLabel = nullptr;
    QLabel* panCaption = nullptr;
    QLabel* vcaLabel = nullptr;     // the role label
    QLabel* sourceLabel = nullptr;
    QLineEdit* renameEditor = nullptr;
    QToolButton* selectArrow = nullptr;
    QToolButton* muteButton = nullptr;
    QToolButton* soloButton = nullptr;
    QToolButton* armButton = nullptr;
    QGraphicsDropShadowEffect* muteHalo = nullptr;
    QGraphicsDropShadowEffect* soloHalo = nullptr;
    QWidget* stripLines = nullptr;
    QWidget* stripOut = nullptr;
    QVBoxLayout* mainLayout = nullptr;
    QHBoxLayout* valueRow = nullptr;
    QHBoxLayout* buttonRow = nullptr;
    bool lookBuilt = false;

signals:
    void selectRequested(int channelIndex);
    void muteToggled(int channelIndex, bool muted);
    void soloToggled(int channelIndex, bool soloed);
    void volumeChanged(int channelIndex, float volume);
    void panChanged(int channelIndex, float pan);
    void widthChanged(int channelIndex, float width);
    void paramEdited(int channelIndex, int param, float before, float after, qulonglong gesture);
    void muteSoloEdited(int channelIndex, bool solo, bool on);
    void armToggleRequested(int channelIndex, bool armed);
    void clipLatchClearRequested(int channelIndex);
    void outputMenuRequested(int channelIndex);
    void inputClipRequested(int channelIndex, const QString& clipPath, const QString& clipName);
    void inputInstrumentRequested(int channelIndex, const PluginDescriptor& instrument);
    void inputInstrumentInstanceRequested(int channelIndex, int pluginId, const QString& name);
    void renameRequested(int channelIndex, const QString& name);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

public:
    void showRoutingMenu(QMenu& menu);
    /** The routing menu's build seam: fills the menu the context menu runs. */
    void buildRoutingMenu(QMenu& menu);
    void commitRename();
    void startRename();
    void clearMasterClip();

private:
    void buildUi();
    void onGainChanged(float gain);
    void onWidthChanged(float width);
    void updateNameLabel();
    void updatePanCaption();
    void updateRoleLabel();
    void updateStateGlow();
    void refreshValueLabel();
    void clearMeterLatch();
    bool paintCap(QToolButton* button, int kind);
    void paintClassic(QPainter& p);
    void paintDetailed(QPainter& p, const QRect& exposed);
    QColor detailedBodyColour() const;
};
