#pragma once

// The Hardware / Devices page: the list of devices, the picture of the
// selected one (the user's photo, a 3-D model or a flat drawing) and its side
// panel. A 33 ms tick feeds incoming MIDI to the devices, which learn their
// controls from it. GUI thread only.

#include "ui/settings/HardwareNames.h"
#include "ui/settings/HardwareLayouts.h"
#include "ui/settings/HardwareScene.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QPolygonF>
#include <QRectF>
#include <QSet>
#include <QWidget>

#include <functional>
#include <memory>

class QHBoxLayout;
class QMenu;
class QPushButton;
class QTimer;

namespace hwpage {

/** The 3-D renderer of the device view. */
class Renderer
{
public:
    virtual ~Renderer() = default;
    /** The engine and the view exist. */
    virtual bool usable() const = 0;
    /** "OpenGL", "Vulkan", "Metal", "other" or "none". */
    virtual QString backendName() const = 0;
    virtual void setScene(const Built3D& built) = 0;
    /** The orbit in degrees: azimuth, and elevation above the plate (90 looks straight down). */
    virtual void setCamera(double azimuth, double elevation, QSize viewSize) = 0;
    virtual bool frameDue() const = 0;
    virtual QImage render(int budgetMs) = 0;
    /** How many controls have a projected outline (those below the count). */
    virtual int projectedCount() const { return 0; }
    /** A control's outline in the rendered picture's pixels (the view's size). */
    virtual QPolygonF outline(int control) const { return {}; }
    /** Lights a control's solids (0 off to 1 fully lit). */
    virtual void setLevel(int control, double level, const QColor& colour) {}
    /** Moves a control's solids to a value from 0 to 1 (faders slide, knobs turn). */
    virtual void setValue(int control, double value) {}
    /** A layout point at an elevation (mm) in render-target pixels; (0, 0) when it cannot say. */
    virtual QPointF project(const QPointF& layoutPoint, float elevationMm) const { return {}; }
    /** A layout rect's corners (top-left, top-right, bottom-right, bottom-left) in render-target pixels. */
    virtual QPolygonF projectRect(const QRectF& rect, float elevationMm) const
    {
        return QPolygonF({project(rect.topLeft(), elevationMm), project(rect.topRight(), elevationMm),
                          project(rect.bottomRight(), elevationMm), project(rect.bottomLeft(), elevationMm)});
    }
    /** GPU and read-back time of the last frame, ms. */
    virtual double lastFrameMs() const { return 0.0; }
};

/** Makes the view's renderer; by default one that cannot start. The program
    installs filament's (hw3d::installRenderer), which starts only under a display. */
std::function<std::unique_ptr<Renderer>()>& rendererFactory();

/** Appends "hardware 3d: " + text to the file named by MORVELLAN_HW_3D_LOG. */
void logHardware3D(const QString& text);

void paintDeviceBody(QPainter& painter, const QRectF& rect, double radius);
void paintDeviceButton(QPainter& painter, const QRectF& rect, const QColor& colour, double level, const QString& label);
void paintDeviceKnob(QPainter& painter, const QRectF& rect, double angle, const QColor& colour, double level);
/** The flat picture of headphones in a rect. */
void drawHeadphones(QPainter& painter, const QRectF& rect);

/** A label over the device picture, joined to its control by a leader line. */
struct Callout
{
    QString title;
    QString detail;
    QPointF anchor; // widget coordinates
    bool active = false;
};

/** "%1 · %2 kHz · %3 samples · %4 ms from mic to headphones" for the stream in use. */
QString inUseCaption(const QString& status, int sampleRate, int blockFrames, double roundTripMs);

/** The readout line of a touch: "Fader 1 · 50%", "Pad 3 · note C1 · velocity 100", "Play · let go". */
QString touchReadout(const Control& control, int kind, int data1, int data2);

class ModelView : public QWidget
{
    Q_OBJECT
public:
    explicit ModelView(QWidget* parent = nullptr);
    ~ModelView() override;

    void setDevice(Device* device);
    void refreshControls();
    /** Moves, lights and holds the controls a message drives; keeps the readout of the last. */
    void feedMidi(int status, int channel, int number, int value);
    /** Whether a message (kind without channel bits, channel 0-15, first data byte) drives control i. */
    bool drives(int i, int status, int channel, int data1) const;
    bool decayActivity();
    bool ensure3D();
    void kickFrameTimer();
    void frameTick();
    int hitTest(const QPointF& point);
    /** Brings flatImage up to date: whole after a new layout or size, else only the controls that changed. */
    void drawFlatDevice();
    /** The flat picture without its controls (layout units). */
    void drawFlatBody(QPainter& painter);
    /** What a control's flat drawing depends on besides the layout. */
    struct FlatLook
    {
        double glow = -1.0;
        double value = -1.0; // -1: no stored value
        QString text;        // a display's text
        bool operator==(const FlatLook&) const = default;
    };
    FlatLook flatLook(int i) const;
    /** Draws control i of the layout in the flat picture (layout units). */
    void drawControl(QPainter& painter, int i);
    /** The laptop of the computer's own sound; points control 0 at the drawn grille. */
    void drawComputer(QPainter& painter, const QRectF& rect);
    /** How lit control i is: the hover's 0.35 or its activity, the larger. */
    double glowOf(int i) const;
    /** Hands the renderer the glows and values that changed since the last call. */
    void syncScene3D();
    /** The resting or last value of a fader or knob, 0 to 1. */
    double controlValue(int i) const;
    /** The flat drawing's transform from layout units to the widget. */
    QTransform plateTransform() const;

    /** Where the 3-D picture goes: under the 52-pixel title band. */
    QRectF modelArea() const;
    /** The renderer's target size: the model area in device pixels. */
    QSize renderSize() const;
    /** A render-target point in widget coordinates. */
    QPointF renderToWidget(const QPointF& p) const;
    /** A control's outline on the 3-D picture, widget coordinates: faders at their value, grown by 1.5. */
    QPolygonF controlOutline3D(int i) const;
    /** The layout's four corners at elevation 0 on the 3-D picture, widget coordinates. */
    QPolygonF modelOutline3D() const;
    /** Where control k's callout leader ends on the 3-D picture; (0, 0) when k has no model entry. */
    QPointF controlAnchor3D(int k) const;
    /** The 3-D path of a paint: the first frame timed (and benched on request), the frame, outline and callouts. */
    void paint3D(QPainter& painter);
    /** Builds, marks, limits and draws the callouts; `anchor` gives a control's point on the picture. */
    void paintCallouts(QPainter& painter, const std::function<QPointF(int)>& anchor);
    /** Lights the callout of control i and points it there. */
    void markCallout(int i, const std::function<QPointF(int)>& anchor);
    /** Places one column of callouts (indices into `callouts`) and draws it. */
    void layoutCalloutColumn(QPainter& painter, QList<int> column, bool leftSide);
    /** Whether the last touch was less than 4000 ms ago. */
    bool recentlyTouched() const;
    /** The line under the device's name: the override, the photo, the stream in use, the last touch or a hint. */
    QString caption() const;

    /** Once a renderer failed, no view of the process tries 3-D again. */
    static bool& unavailable3D();

    Device* device = nullptr;
    QPixmap photo;
    std::unique_ptr<Renderer> renderer;
    bool sceneDirty = false;
    Built3D built;
    Layout layout;
    QHash<int, double> activity; // per control: how lit a message left it, 0 to 1
    QSet<int> held;             // controls held down (keys, pads); their glow does not fade
    bool hasPads = false;       // the layout has pads
    bool hasKeys = false;       // the layout has white keys
    QHash<int, double> sentGlow;  // glow last handed to the renderer
    QHash<int, double> sentValue; // fader or knob value last handed to the renderer
    QHash<int, double> values; // per control: its last position, 0 to 1
    int touchedIndex = -1;     // the control the last message drove
    QString touchReadout;      // what the last touch did
    QString captionOverride;   // shown in place of the caption when set
    qint64 touchedAt = 0;      // clock time of the last touch, ms
    QElapsedTimer clock;
    QList<Callout> callouts;   // of the last paint, after limiting
    QList<QRectF> calloutBoxes; // their boxes, in the same order
    QImage flatImage;
    QImage flatBase;           // the flat body alone, as flatImage's background
    QImage backdrop;           // the background gradient and floor grid at the widget's size
    QList<FlatLook> flatDrawn; // per control: the look flatImage shows
    bool flatDirty = true;
    int hoverIndex = -1;
    int learnIndex = -1;
    QString learnPrompt;
    double azimuth = -8.0;
    double tilt = 34.0;
    bool dragging = false;
    QTimer* animation = nullptr;
    int idleTicks = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPointF pressPos;
    double pressAzimuth = 0.0;
    double pressTilt = 0.0;
    QImage m_frame;
};

/** The rows of devices on the left of the page: what is plugged in, then the
    user's own gear. Shows the page's list; owns no devices. */
class DeviceList : public QWidget
{
    Q_OBJECT
public:
    explicit DeviceList(QWidget* parent = nullptr);
    ~DeviceList() override;

    /** Shows the page's list (not owned); drops the row pictures. */
    void setDevices(QList<Device>* list);
    /** The first row containing the point, -1 for none. */
    int rowAt(const QPointF& point) const;
    /** A row's small picture: the photo or the flat drawing, 54 x 36 at two pixels per point. */
    QPixmap rowPicture(int row);
    /** One tick of the activity dots' fade. */
    void fadeActivity();
    QRectF rowRect(int row) const;

    std::function<void(int)> onSelect;
    QList<Device>* devices = nullptr;
    QHash<int, QPixmap> pictureCache;
    QHash<int, double> activity; // per row: how recently MIDI came from it, 0 to 1
    int selectedRow = 0;
    int hoverRow = -1;
    int setupStart = -1; // the first row of the user's own gear, -1 none

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

/** A rounded panel of the action row: a title, a muted line under it and a row of widgets. */
class Card : public QWidget
{
    Q_OBJECT
public:
    Card(const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    ~Card() override;

    QSize minimumSizeHint() const override;

    QString title;
    QString subtitle;
    int minWidth = 0;          // the title's advance at 13 px, plus 30
    QHBoxLayout* row = nullptr; // callers add their widgets, then a stretch

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** A push button of a card's row, with a pointing-hand cursor. */
QPushButton* makeCardButton(const QString& text);

/** "hardware/surface/" + key part: whether a fader controller controls the program. */
void setListening(const QString& deviceName, bool on);
bool isListening(const QString& deviceName);

class Page : public QWidget
{
    Q_OBJECT
public:
    struct Hooks
    {
        std::function<void()> openAudioSettings;
        std::function<void()> openMidiSettings;
    };

    explicit Page(Hooks hooks, QWidget* parent = nullptr);
    ~Page() override;

    void poll();
    void refreshDevices();
    /** Shows device `index` (-1 none) and rebuilds the action row; the shown device again does nothing. */
    void select(int index);
    void addGear(const QString& entry);
    void removeGear(int index);
    void setPhoto(bool choose);
    /** Forgets the selected device's mapping, added controls and seen messages. */
    void startOver();
    /** Fills the action row for the selected device and what the page is doing. */
    void rebuildActions();
    /** The fact cards of speakers or a microphone. */
    void addGearFacts(const Device& d);
    void startAdding();
    void cancelAdding();
    /** The first control of the shown layout with exactly this label, -1 none. */
    int controlIndex(const QString& label) const;
    /** Asks for the shown device's faders, knobs and buttons one by one. */
    void startMapping();
    /** Prompts for the current step, or ends the walk-through past the last. */
    void showStep();
    void stopMapping();
    /** Binds a message of the shown device to the control the walk-through asks for. */
    void learnFromMessage(int status, int channel, int number, int value);

    Hooks hooks;
    DeviceList* deviceList = nullptr;
    ModelView* view = nullptr;
    QWidget* actionRow = nullptr;       // the cards under the view
    QHBoxLayout* actionLayout = nullptr;
    QList<Device> devices;
    int selected = -1;
    std::uint32_t midiCursor = 0;       // MIDI input messages already read
    int portGeneration = 0;             // MIDI input openings at the last refresh
    QString outputLabel;                // audio output at the last refresh
    int inputChannels = -1;             // live input channels at the last refresh
    int tickCount = 0;                  // ticks since the last device check, 0 to 29
    QStringList steps;                  // labels of the controls the walk-through asks for
    int step = -1;                      // the walk-through's current step, -1 none
    bool adding = false;                // waiting for a message that becomes a new control
    bool sheetOpen = false;             // a naming sheet is open; the tick reads no MIDI
    QElapsedTimer sinceLearn;           // restarted by every learned step
    QTimer* timer = nullptr;
    /** Takes the message as the control being added and asks for its name (queued). */
    void captureCustomControl(int status, int channel, int number, int value);
    /** Asks for the captured control's name and adds it to the device it came from. */
    void nameCustomControl(const ControlBinding& binding, const QString& suggestion, const QString& deviceName);
};

/** The menu of catalogue speakers and microphones by maker, and the two "Other" entries; owned by the page. */
QMenu* buildGearMenu(Page& page);
/** Runs the gear menu just above the anchor (the button under the device list). */
void showGearMenu(Page& page, QWidget* anchor);
/** Asks for a microphone's name and kind and adds it to the gear list. */
void askMicrophone(Page& page);
/** Asks for the name of speakers that are not in the catalogue and adds them. */
void askSpeakerName(Page& page);

} // namespace hwpage
