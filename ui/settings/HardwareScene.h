#pragma once

// The 3-D model of a device: simple solids (boxes and cylinders) built from
// the device's flat layout, with painted label images. Plain values; the
// device view builds one whenever its layout changes and hands it to its
// renderer. Heights are millimetres, footprints layout units (0.47 mm each).

#include <QColor>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

class QFont;
class QPainter;

namespace hwpage {

/** The kind of a control of a layout. A kind above Learned gets no solid and no drawing. */
enum ControlKind : int {
    Fader = 0,
    Knob = 1,
    Button = 2,
    Input = 3,
    Display = 4,
    Pad = 5,
    WhiteKey = 6,
    BlackKey = 7,
    Jack = 8,
    Spot = 9,
    Learned = 10,
};

/** One physical control on a device's flat plan. */
struct Control
{
    int kind = Button;
    QRectF rect; // footprint, layout units
    QString label;
    QString group;
    int midiStatus = -1; // 144 note, 176 controller, 224 pitch bend
    int midiNumber = -1; // note or controller number (the channel for pitch bend)
    QColor color;        // invalid: the drawing chooses
    QString hint;
    int glyph = 0; // a transport symbol printed instead of the label
    bool round = false;
    int channel = -1;  // from a saved binding
    int mapState = 0;  // 0 built in, 1 bound, 2 not mapped yet
    bool wheel = false; // a fader that springs back
    bool strip = false; // the wheel is a touch strip
};

/** The flat plan of one device; the list order gives each control its index. */
struct Layout
{
    QSizeF size {-1, -1};
    QList<Control> controls;
    double speakerInches = 0.0; // 0 or less means 5
    int micCode = -1;           // ones: 0 dynamic, 1 condenser, 2 ribbon; +10 for USB
};

/** One solid of a device model. */
struct Part3D
{
    int shape = 0; // 0 box, 1 cylinder
    QRectF rect;   // footprint, layout units
    float base = 0.0f;
    float height = 4.0f;
    float bevel = 1.2f;
    QColor color {40, 42, 46};
    float metallic = 0.0f;
    float roughness = 0.5f;
    float clearCoat = 0.0f;
    int ridges = 0;
    float ridgeDepth = 0.04f;
    float taper = 0.0f;
    QImage label; // printed on the top face (the front when upright)
    int control = -1;
    int motion = 0; // 0 fixed, 1 slides, 2 turns
    float travel = 0.0f;
    bool upright = false;
    double uprightDepth = 0.0;
};

/** The model of one device. */
struct Built3D
{
    float mmPerUnit = 0.47f;
    QRectF bounds;
    QList<Part3D> parts;
    QList<float> controlTops;   // per layout control: top of its main solid, mm
    QList<QRectF> controlRects; // per layout control: the outline on highlight
};

using AddPart = std::function<Part3D&(int shape, const QRectF& rect, float base, float height, float bevel,
                                      const QColor& color, float metallic, float roughness, float clearCoat,
                                      int control)>;

/** A transparent label image for a footprint, 8 pixels per layout unit; the
    painter draws in (0, 0, width, height) of the footprint. */
QImage paintLabel(const QRectF& rect, const std::function<void(QPainter&, const QRectF&)>& paint);
QImage paintLabelSized(const QSizeF& size, double pixelsPerUnit,
                       const std::function<void(QPainter&, const QRectF&)>& paint);

/** The model of a device of `kind` laid out as `layout`. */
Built3D buildScene(const Layout& layout, int kind);

/** Text printed on a surface button: labels of 10 characters or more show their first one. */
QString buttonText(const QString& label);

// Label painters; each draws into the footprint rect it is given.
void paintBigKnobCap(QPainter& p, const QRectF& r);
void paintComboSocketFace(QPainter& p, const QRectF& r);
void paintKeyboardScreen(QPainter& p, const QRectF& r);
void paintWooferCone(QPainter& p, const QRectF& r);
void paintMicGrille(QPainter& p, const QRectF& r);
void paintScrewHead(QPainter& p, const QRectF& r);
void paintStripLine(QPainter& p, const QRectF& r);

/** A transport symbol ('^', ']', '_', '[', '\\', 'V') of size s centred on `at`; others draw nothing. */
void drawGlyph(QPainter& p, int glyph, const QPointF& at, double s, const QColor& colour, const QColor& second);

/** Crisp small text `size` layout units high, elided at the right to the rect's width. */
void paintPanelText(QPainter& p, const QFont& font, const QRectF& rect, const QString& text, double size,
                    const QColor& colour, Qt::Alignment alignment);
/** The printed top plate of an audio interface; knob, jack and spot may be null. */
void paintInterfacePanel(QPainter& p, const QRectF& panel, const QList<QRectF>& inputs, const QStringList& captions,
                         const QColor& ink, const QRectF& knob, const QColor& second, const QRectF& jack,
                         const QRectF& spot, const QRectF& light);
/** The wheel captions printed on a keyboard's case. */
void paintKeyboardPanel(QPainter& p, const Layout& layout);
/** Pixels per unit of an interface's plate print: 4096 over the longer side, 3 to 9. */
double interfacePrintDensity(const QSizeF& plate);

/** Cabinet measures of a speaker, mm, from its woofer size (0 or less: 5 inches). */
struct SpeakerSize
{
    double inches = 5, width = 0, height = 0, depth = 0, cone = 0, bevel = 0;
};
SpeakerSize speakerSize(double inches);

/** Body and grille of a microphone from its code (ones: kind, +10 USB). */
struct MicShape
{
    bool usb = false, dynamic = false, ribbon = false;
    double bodyRadius = 0, bodyHeight = 0, grilleRadius = 0, grilleHeight = 0;
    QColor bodyColor, grilleColor;
};
MicShape micShape(int code);

void buildKeyboard(Built3D& built, const Layout& layout, const AddPart& addPart);
void buildAudioInterface(Built3D& built, const Layout& layout, const AddPart& addPart);
void buildSpeakers(Built3D& built, const Layout& layout, const AddPart& addPart);
void buildMic(Built3D& built, const Layout& layout, const AddPart& addPart);

} // namespace hwpage
