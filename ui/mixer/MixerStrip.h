#pragma once
// A mixer channel strip: its name, fader, pan and width knobs, Mute / Solo /
// Arm and what plays it, shown from its record (which it does not own). A
// press, a double click or a wheel turn (more than 700 ms after the last) on
// its fader, pan or width control opens an edit gesture; edits under one
// gesture id merge into one undo step. The strip stores a toggled mute or
// solo, or a new volume, in its record before it emits.

#include "ui/kit/KitClock.h"
#include "ui/mixer/MixerStripState.h"

#include "plugins/scan/PluginCatalogue.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QLabel;
class QMenu;
class QToolButton;

struct ChannelParams
{
    float volume = 1.0f;
    float pan = 0.0f;
    float width = 1.0f;
};

/** The volume fader: linear gain 0..4 on a square-root travel. */
class MixerFader : public QWidget
{
    Q_OBJECT
public:
    explicit MixerFader(QWidget* parent = nullptr);
    void setGain(float gain);
    float gain() const { return m_gain; }
    /** The fader's travel in its own coordinates (half a cap in from each end). */
    QRect travel() const;
    int capWidth = 30;
    int capHeight = 30;

signals:
    void gainChanged(float gain);
    void pressed();

protected:
    QSize sizeHint() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float gainAt(int y) const;
    float m_gain = 1.0f;
    bool m_dragging = false;
};

/** A knob turned by vertical drags; double-click resets it. */
class StripKnob : public QWidget
{
    Q_OBJECT
public:
    StripKnob(float minimum, float maximum, float reset, QWidget* parent);
    void setValue(float v);
    float value() const { return m_value; }

signals:
    void valueChanged(float value);

protected:
    QSize sizeHint() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    float m_min, m_max, m_reset, m_value;
    int m_pressY = 0;
    float m_pressValue = 0.0f;
};

class PanKnobWidget : public StripKnob
{
    Q_OBJECT
public:
    explicit PanKnobWidget(QWidget* parent = nullptr);
};

class WidthKnobWidget : public StripKnob
{
    Q_OBJECT
public:
    explicit WidthKnobWidget(QWidget* parent = nullptr);
};

/** The dB scale beside the strips, aligned with the first strip's fader travel. */
class DbScaleRulerWidget : public QWidget
{
public:
    explicit DbScaleRulerWidget(QWidget* parent = nullptr);
    void setTravel(int top, int bottom);
    int travelTop = -1;
    int travelBottom = -1;

protected:
    QSize sizeHint() const override;
    void paintEvent(QPaintEvent* event) override;
};

class MixerStrip : public QWidget
{
    Q_OBJECT
public:
    /** A bare strip (gesture bookkeeping only). */
    explicit MixerStrip(QWidget* parent = nullptr);
    /** A strip showing its record. */
    MixerStrip(MixerStripState* record, QWidget* parent);

    /** Takes the next process-wide gesture id and the record's values. */
    void beginEditGesture();
    void beginGesture() { beginEditGesture(); }
    /** Watches a fader (kind 0), pan (1) or width (2) control. */
    void watchControl(QWidget* control, int kind);
    /** A parameter changed from `before` to `after`; reported with the gesture id. */
    void parameterChanged(int kind, float before, float after);

    bool eventFilter(QObject* watched, QEvent* event) override;

    // Display (re-read from the record).
    void setRecord(MixerStripState* record) { state = record; }
    MixerStripState* stripRecord() const { return state; }
    int trackId() const { return state ? state->trackId : -1; }
    void syncFromState();
    void syncInserts();
    void setMuteSolo(bool muted, bool soloed);
    void showMuteSolo(bool muted, bool soloed);
    void setArmed(bool armed);
    void setSelected(bool selected);
    void setLaneKind(int kind);
    void setVcaOffset(double db);
    void setBadge(const QString& text, int kind, const QString& routeHint);
    void setInputSources(const QList<QPair<QString, QString>>& sources) { inputSources = sources; }
    void setAvailableInstruments(const QList<QPair<std::int32_t, QString>>& list) { availableInstruments = list; }
    void setColorProvider(std::function<QColor(int)> provider);
    void setMenuHook(std::function<void(QMenu*, int)> hook) { menuHook = std::move(hook); }
    void showAutomatedVolume(float linear);
    void showAutomatedPan(float pan);
    void clearAutomatedDisplay();
    void setMeterLevels(float peakL, float peakR, float holdL, float holdR, bool clip);
    void alignMeterToFader();
    /** The fader travel in screen coordinates; invalid when hidden or too short. */
    QRect faderTravelRect() const;
    void restyle();
    void refreshIcons() {}
    void onPanKnobMoved(float pan);

    int channel = 0;
    ChannelParams* record = nullptr;
    MixerStripState* state = nullptr;
    std::int64_t gestureId = 0; // 0: none open
    float startVolume = 0.0f, startPan = 0.0f, startWidth = 0.0f;
    qint64 lastWheelMs = -1;
    bool refreshingFromModel = false;
    kit::Clock clock;
    QPointer<QWidget> fader, panKnob, widthKnob;

    bool armed = false;
    bool selected = false;
    int laneKind = 0;
    double vcaOffsetDb = 0.0;
    bool volumeAutomated = false;
    bool panAutomated = false;
    QString badgeText;
    int badgeKind = 0;
    QString routeHint;
    float meter[4] = {};
    bool meterClip = false;
    QList<QPair<QString, QString>> inputSources;
    QList<QPair<std::int32_t, QString>> availableInstruments;
    std::function<QColor(int)> colorProvider;
    std::function<void(QMenu*, int)> menuHook;

    MixerFader* faderWidget = nullptr;
    PanKnobWidget* panWidget = nullptr;
    WidthKnobWidget* widthWidget = nullptr;
    QLabel* nameLabel = nullptr;
    QLabel* sourceLabel = nullptr;
    QLabel* valueLabel = nullptr;
    QLabel* insertsLabel = nullptr;
    QLabel* vcaLabel = nullptr;
    QToolButton* muteButton = nullptr;
    QToolButton* soloButton = nullptr;
    QToolButton* armButton = nullptr;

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
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void buildUi();
};
