#pragma once
/*
 * mvde::DynEqEditor: the editor of the eight-band dynamic equaliser. One
 * widget per plug-in instance, living on the host's GUI thread. Everything is
 * painted; six transparent zone widgets lie over the painted controls so the
 * host can tell which parameter is under the mouse (mvpParamId/mvpParamName).
 *
 * Regions for a widget of w x h: header (0, 0, w, 46); graph G
 * (0, 46, w - 40, h - 70); meter column right of G; axis strip below G.
 * Every costly layer (background, curves, spectrum picture, panel back and
 * face) is a pixmap at device resolution rebuilt only when its key changes.
 * Values cross from the audio side only as relaxed atomic words.
 */

#include "mvp/dynamiceq/DynEqParameters.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <array>
#include <vector>

class QMenu;
class QPainter;
class QTimer;

namespace mvde {

class DynEqPlugin;
class ZoneWidget;

inline constexpr int kCurvePoints = 501;
inline constexpr double kPanelWidth = 360;
inline constexpr double kPanelHeight = 136;
inline constexpr int kZoneCount = 6;

class DynEqEditor final : public QWidget {
public:
    DynEqEditor(DynEqPlugin* plugin, QWidget* parent);
    ~DynEqEditor() override;

    QSize sizeHint() const override { return { 1040, 620 }; }
    QSize minimumSizeHint() const override { return { 760, 440 }; }

    /** The plug-in is going: forget it and stop the frame clock. */
    void detachPlugin();
    /** The plug-in loaded a state: drop a selection that is now off, replace the zones. */
    void stateLoaded();

    // Parameters (table defaults while detached; indices above 88 read 0).
    float readParam(int index) const;
    float bandParam(int band, int k) const { return readParam(band * kFieldsPerBand + k); }
    int bandType(int band) const;
    bool bandOn(int band) const;
    bool bandDynamic(int band) const;
    bool isCutBand(int band) const;
    /** The editor's only write path: clamp, round stepped rows, hand to the plug-in, repaint. */
    void setParamFromEditor(int index, float value);

    // Scales, from the current size.
    QRectF graphRect() const;
    double freqToX(double f) const;
    double xToFreq(double x) const;
    double gainToY(double g) const;
    double yToGain(double y) const;

    // Bands, presets and placement.
    QPointF bandHandlePos(int band) const;
    QPointF restingHandlePos(int band) const;
    QPointF rangeHandlePos(int band) const;
    float liveGainDb(int band) const;
    int hitTestBand(QPointF p) const;
    QRectF bandPanelRect() const;
    int addBandAt(QPointF p);
    void applyPreset(int index);
    int findMatchingPreset(int count, int hint) const;
    void selectBand(int band);
    void updateZones();
    int selected() const { return selectedBand; }

    // Animation clocks (t in seconds of the editor's clock).
    QPointF panelShiftAt(double t) const;
    double bandBirthFactor(int band, double t) const;
    bool animationsRunning(double t) const;
    double now() const;

    // Header and menus.
    struct HeaderRects {
        QRectF output, prev, name, next;
    };
    HeaderRects headerRects() const;
    void stepPreset(int step);
    void showPresetMenu(const QPoint& globalPos);
    void showBandMenu(int band, const QPoint& globalPos);
    /** The band menu, parented to the editor (the caller runs and deletes it); null for an off band. */
    QMenu* buildBandMenu(int band);
    QMenu* buildPresetMenu();
    QString shownPresetName() const;

    // Frame loop.
    void frameTick();
    bool updateMeters(double dt, double now);
    double headerSlideValue() const { return headerSlide; }
    double headerSlideGoal() const { return headerSlideTarget; }

    // Texts of the display and the header.
    static QString formatFrequency(double f);
    /** "%+.1fdB", a magnitude below 0.05 written as 0. */
    static QString formatGainDb(double g);
    /** "%+.1f", a magnitude below 0.05 written as 0. */
    static QString formatSigned(double g);
    /** The right-hand text of the display's first line for a band in this state. */
    static QString displayStatusText(bool dynamic, bool cut, double liveGain, double range, int slope);
    QString panelFaceKey() const;
    /** Colour of segment i (0 at the bottom) of a band's dynamics meter. */
    static QColor dynamicsSegmentColour(int band, int segment, double levelDb, double thresholdDb, bool dynamic);

    // Layers (brought up to date on demand; public for the tests and benchmark).
    void renderBackground();
    void rebuildCurves();
    void renderCurvesLayer(double t);
    void renderPanelBack();
    void paintBandPanel();
    void rebuildSpectrumImage();
    double zoom() const;

    const QPixmap& panelBack() const { return panelBackPixmap; }
    const QPixmap& panelFace() const { return panelPixmap; }
    const std::array<float, kCurvePoints>& spectrumLevels() const { return spectrumDb; }
    const QImage& spectrumPicture() const { return spectrumImage; }
    int spectrumPictureTopRow() const { return spectrumTopRow; }
    bool spectrumShown() const { return spectrumValid; }
    int quietTicks() const { return silentTicks; }
    const float* totalResponse() const { return totalCurve.data(); }
    float meterLevel(int ch) const { return meterLevelDb[ch]; }
    float meterHold(int ch) const { return meterHoldDb[ch]; }
    float inputPeak() const { return inputPeakDb; }
    QWidget* zone(int i) const;

    // Zone events, forwarded by the zone widgets (positions in editor coordinates).
    void zonePress(int zone, QMouseEvent* e, QPointF pos);
    void zoneMove(int zone, QMouseEvent* e, QPointF pos);
    void zoneRelease(int zone);
    void zoneDoubleClick(int zone);
    void zoneWheel(int zone, QWheelEvent* e);

protected:
    bool event(QEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void leaveEvent(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    struct CurveKey {
        double v[8];
    };

    void computeBandCurve(const double* key, double gain, float* dest) const;
    void paintHandles(QPainter& p, double t);
    void paintBandPanelLayer(QPainter& p, double t);
    void paintDynamicsMeter(QPainter& p, QPointF panelTopLeft);
    void paintHeader(QPainter& p);
    void paintOutputMeter(QPainter& p);
    void updatePanelBookkeeping(double t);
    bool rangeHandleHit(int band, QPointF p) const;
    QRectF meterColumn() const;

    DynEqPlugin* plugin;
    QTimer* frameTimer = nullptr;
    int selectedBand = -1;
    int hoverBand = -1;

    int dragMode = 0;
    int dragBand = -1;
    int dragZone = 0;
    double lastMouseX = 0, lastMouseY = 0;
    float dragStartValue = 0;
    bool hoverPresetPrev = false, hoverPresetNext = false, hoverPresetName = false;

    ZoneWidget* zones[kZoneCount] {};

    QPixmap backgroundPixmap;
    double backgroundZoom = 0;
    QSize backgroundSize;
    QPixmap panelBackPixmap;
    double panelBackZoom = 0;

    std::array<double, kCurvePoints> pointFreqs {};
    std::array<float, kCurvePoints> spectrumDb {};
    bool spectrumValid = false;
    int silentTicks = 0;
    QImage spectrumImage;
    bool spectrumImageValid = false;
    int spectrumTopRow = 0;
    std::vector<float> spectrumColumnTop;

    std::array<std::array<float, kCurvePoints>, kBandCount> bandCurves {};
    std::array<std::array<float, kCurvePoints>, kBandCount> liveCurves {};
    std::array<std::array<float, kCurvePoints>, kBandCount> rangeCurves {};
    std::array<float, kCurvePoints> totalCurve {};
    std::array<CurveKey, kBandCount> curveKeys {};
    std::array<bool, kBandCount> curveValid {};
    std::array<float, kBandCount> liveGainShown {};
    float lastOutputGain = 0;
    unsigned curvesVersion = 0;
    QPixmap curvesPixmap;
    std::vector<double> curvesKey;
    QPixmap panelPixmap;
    QString panelKey;

    double headerSlide = 0, headerSlideTarget = 0;
    QRectF panelRect;
    QPointF panelShift;
    double panelMoveStart = -1, panelShowStart = -1;
    std::array<double, kBandCount> bandBornAt {};
    int lastMeterChangeCount = -1;
    std::array<float, kParamCount> paramCache {};

    float meterLevelDb[2] { -120, -120 };
    float meterHoldDb[2] { -120, -120 };
    double meterHoldAt[2] { 0, 0 };
    float inputPeakDb = -120;

    QElapsedTimer clock;
    double lastTickAt = 0;
};

} // namespace mvde
