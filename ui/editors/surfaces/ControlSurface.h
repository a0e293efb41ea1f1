#pragma once
// Hardware control surfaces of the Mackie Control family (eight-strip fader
// boxes, single-fader units) driving the mixer and the transport.
//
// ControlSurface is one program-wide object holding a Device per recognised
// MIDI input port. Everything runs on the GUI thread inside the main window's
// MIDI drain: it hands a surface port's messages to Device::handleInput,
// calls detectModel when the port list or the surface settings change, and
// Device::syncFeedback after each drain. Devices never touch the mixer: they
// read and change it through Actions. The MIDI ports are reached through
// SurfacePorts (the midiio layer unless a test installs its own).
//
// The class also holds the widget kit's painting helpers for knobs and fader
// caps, which share the name.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <bitset>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QColor;
class QPainter;
class QRectF;

/** The MIDI ports as the surfaces use them. [[ gui_thread ]] */
class SurfacePorts
{
public:
    virtual ~SurfacePorts() = default;
    virtual int inputPortCount() = 0;
    virtual QString inputPortRawName(int index) = 0;  // device name, at most 127 bytes
    virtual int outputPortCount() = 0;
    virtual QString outputPortName(int index) = 0;    // at most 63 bytes
    virtual bool isOutputPortOpen(int index) = 0;
    virtual bool openOutputPort(int index) = 0;
    virtual void ensureOutputOpen() = 0;
    virtual void sendShortMessage(int port, int status, int data1, int data2) = 0;
    virtual void markSurfacePort(int port, bool on) = 0; // its notes never start pad voices
    virtual std::uint32_t inputOpenGeneration() = 0;
    virtual bool isInputRunning() = 0;
};

struct ControlSurface
{
    /** A small knob in rect at position 0..1, sweeping from 12 o'clock. */
    static void paintKnob(QPainter& painter, const QRectF& rect, double position, const QColor& body,
                          const QColor& sweep, const QColor& pointer, bool hot, double halfRangeDegrees);
    /** A shaded fader cap with grip lines and an accent centre line. */
    static void paintFaderCap(QPainter& painter, const QRectF& rect, const QColor& body, const QColor& accent,
                              bool hovered);

    /** A control's message: status 0x90 note, 0xB0 controller, 0xE0 pitch bend (below 0 unbound),
        note or controller number, channel 0..15 or -1 for any. */
    struct Binding {
        std::int32_t status = -1;
        std::int32_t number = -1;
        std::int32_t channel = -1;
        bool operator==(const Binding&) const = default;
    };

    enum ButtonKind {
        Rewind, Forward, Stop, Play, Record, Loop, Click, Marker, BankLeft, BankRight,
        ChannelLeft, ChannelRight, Shift, Undo, Save
    };

    /** One incoming message: status is the high nibble only. */
    struct Message {
        std::uint8_t status = 0;
        std::uint8_t channel = 0;
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;
    };

    /** What a surface reaches of the program; an absent function makes its step do nothing. */
    struct Actions {
        std::function<QList<std::int32_t>()> tracks; // the tracks strips show, in strip order
        std::function<std::int32_t()> selectedTrack; // -1 when none
        std::function<void(std::int32_t)> selectTrack;
        std::function<float(std::int32_t)> gainOf;   // linear
        std::function<void(std::int32_t, float)> setGain;
        std::function<float(std::int32_t)> panOf;    // -1..1
        std::function<void(std::int32_t, float)> setPan;
        std::function<bool(std::int32_t)> isMuted;
        std::function<bool(std::int32_t)> isSoloed;
        std::function<bool(std::int32_t)> isArmed;
        std::function<void(std::int32_t)> toggleMute;
        std::function<void(std::int32_t)> toggleSolo;
        std::function<void(std::int32_t)> toggleArm;
        std::function<bool()> isPlaying;
        std::function<bool()> isRecording;
        std::function<bool()> isLooping;
        std::function<bool()> isClickOn;
        std::function<void(const QString&)> triggerAction;
        std::function<double()> position; // seconds
        std::function<void(double)> seek;
        std::function<double()> seekStep; // one Rewind or Forward press, seconds
    };

    /** Milliseconds of a monotonic clock. */
    using Clock = std::function<std::int64_t()>;

    class Device
    {
    public:
        Device(const QString& name, int inputPort, int outputPort);

        /** Reads the user's bindings from "hardware/map/" + the device's settings name. */
        void loadMap();
        /** The first of `names` with a user binding of status 0 or above, else `fallback`. */
        Binding mappedControl(const QStringList& names, const Binding& fallback) const;
        /** A strip control's binding: "Fader 3" for strip 2 of an eight-strip unit. */
        Binding stripBinding(const QString& role, int strip, const Binding& fallback) const;
        /** A button's binding, by default the Mackie Control note on any channel. */
        Binding buttonBinding(int kind) const;
        /** The track a strip shows, or -1. */
        std::int32_t trackForStrip(int strip, const Actions& actions) const;

        void handleInput(const Message& message, const Actions& actions);
        /** Moves motor faders and sends LEDs and rings that changed. */
        void syncFeedback(const Actions& actions);
        /** Sends a note-on LED (127 lit, 0 dark) for a note binding when its state changed. */
        void setLed(const Binding& binding, bool lit);
        /** To the send hook when set, else to the output port. */
        void send(int status, int data1, int data2);

        /** The bindings a strip control falls back to. */
        Binding faderBinding(int strip) const;
        Binding touchBinding(int strip) const;
        Binding encoderBinding(int strip) const;
        Binding soloBinding(int strip) const;
        Binding muteBinding(int strip) const;
        Binding armBinding(int strip) const;
        Binding selectBinding(int strip) const;

        QString name;
        int inputPort = -1;
        int outputPort = -1;
        int stripCount = 8;
        int bank = 0;
        bool shift = false;
        QHash<QString, Binding> userBindings;
        std::bitset<8> touched;
        QHash<int, bool> ledState;
        QHash<int, int> ringState;
        std::vector<int> lastFaderValue; // 14-bit; -1 = none yet
        std::vector<std::int32_t> lastTrack; // -2 at start
        Clock clock;
        std::int64_t lastFaderMove = -1000;
        std::function<void(int status, int data1, int data2)> sendHook;
    };

    /** The program's surfaces. [[ gui_thread ]] */
    static ControlSurface& instance();

    /** Rebuilds the devices from the MIDI ports. */
    void detectModel();
    /** Whether the port or surface-settings generation moved since the last detection
        and no input re-open is running. */
    bool needsDetection();
    /** Switches off every lit LED of every device whose output is open. */
    void lightsOff();

    /** The ports in use: the midiio layer unless replaced; null restores it. */
    static SurfacePorts& ports();
    static void setPorts(SurfacePorts* ports);
    /** The clock new devices take (tests); empty restores the steady clock. */
    static void setClock(Clock clock);

    std::vector<std::unique_ptr<Device>> devices;
    std::int32_t portGeneration = -1;
    std::uint32_t settingsGeneration = 0;
};

/** 1 for single-fader units, else 8, by the port's name. */
int surfaceKindForName(const QString& portName);

/** The "hardware/surface/" switch of a port (kept under the hardware page's key part of
    its name, which leaves out the ALSA address), default on. */
bool controlSurfaceEnabled(const QString& portName);

/** The hardware page's count of surface switches and map changes. [[ gui_thread ]] */
std::uint32_t surfaceSettingsGeneration();

/** One button of a device: transport actions, seeking, banks, Shift, undo and save. */
void surfaceButtonPressed(ControlSurface::Device& device, int kind, const ControlSurface::Actions& actions);
/** Moves the bank by `step` (clamped to the track list); a single-strip unit moves the selection. */
void surfaceBankBy(const QList<std::int32_t>& tracks, ControlSurface::Device& device, int step,
                   const ControlSurface::Actions& actions);
