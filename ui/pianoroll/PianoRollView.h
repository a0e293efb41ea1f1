#pragma once
// The piano roll, as far as the main window's hooks reach it: MIDI effects,
// the instrument check and the articulations.

#include <QWidget>

#include <cstdint>
#include <functional>

class QComboBox;
namespace artic { struct Map; }

class PianoRollView : public QWidget
{
    Q_OBJECT
public:
    explicit PianoRollView(QWidget* parent = nullptr);

    void installMidiFxHooks(std::function<void()> applyMidiFx, std::function<bool()> hasActiveMidiFx);
    void installInstrumentCheck(std::function<bool(int)> isInstrumentLoaded);
    /** Stores the three hooks and rebuilds the articulation combo box at once. */
    void installArticulationHooks(std::function<const artic::Map*(int)> articulationMapFor,
                                  std::function<void()> openArticulationSetup, std::function<bool()> hasInstrument);
    /** Refills the articulation combo box from articulationMapFor. */
    void rebuildArticulationCombo();

    std::function<void()> applyMidiFx;
    std::function<bool()> hasActiveMidiFx;
    std::function<bool(int)> isInstrumentLoaded;
    std::function<const artic::Map*(int)> articulationMapFor;
    std::function<void()> openArticulationSetup;
    std::function<bool()> hasInstrument;

    std::int32_t instrumentId = 0; // the effective instrument of the clip shown
    bool songTime = false;         // the roll runs in song time, not the pattern's
    double loopStartSteps = 0.0;   // the roll's loop, in sixteenths
    double loopEndSteps = 0.0;
    bool loopOn = false;
    QComboBox* articulationCombo = nullptr;

signals:
    void zoomChanged();
    void loopRegionChanged();
    void scaleChanged();
    void songKeyRequested(int root, int mode);
    void noteStructuralChange();
    void pluginSelectionChanged();
    void sampleSelectionChanged();

protected:
    /** The keyboard down the left and the step grid beside it. */
    void paintEvent(QPaintEvent* event) override;
};
