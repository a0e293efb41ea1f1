#pragma once
// The pad sampler's panel: 16 pad slots kept in step with the engine's pads,
// kit files and saved kits, slicing a loop onto pads, slice files and the pad
// operations. The look (pads, screen, encoders) is built in its own widgets;
// this class holds the data side and answers the panel's texts through
// `statusMessage`. Questions and file dialogs go through replaceable askers so
// nothing blocks in tests. [[ gui_thread ]]

#include "ui/editors/padsampler/PadSlot.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QPoint>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace padlook {
class ControllerPill;
class Display;
class Encoder;
class Key;
class KitScreen;
class KitShelf;
class RecordButton;
class Segment;
class Well;
}

class PadButton;
class QGridLayout;
class QKeyEvent;
class QMenu;
class QTimer;
class SliceStripWidget;

class PadSamplerPanel : public QWidget
{
    Q_OBJECT
public:
    explicit PadSamplerPanel(QWidget* parent = nullptr);
    ~PadSamplerPanel() override;

    // Askers: a Yes/No question (true = Yes), a line of text (nullopt = Cancel), a file to open.
    std::function<bool(const QString& title, const QString& text, bool defaultYes)> askQuestion;
    std::function<std::optional<QString>(const QString& title, const QString& body, const QString& proposed)> askText;
    std::function<QString(const QString& title, const QString& folder, const QString& filter)> askOpenFile;

    const QList<PadSlot>& padSlots() const { return pads; }
    int padLayoutChoice() const { return padLayout; }
    int visiblePadCount() const { return visiblePads; }
    QString kitName() const { return savedKitName; }
    bool isKitUnchanged() const { return kitUnchanged; }
    const QStringList& savedKitNames() const { return savedKits; }
    /** "Custom kit", "No kit" or the kit's name, as the kit screen shows it. */
    QString kitNameText() const;
    void setTrackNames(const QStringList& names) { trackNames = names; }

    // Pads and the engine.
    bool loadSampleOntoPad(int pad, const QString& path, std::int64_t sliceStart, std::int64_t sliceEnd,
                           const QString& name);
    void pushPadParams(int pad);
    void editSelectedPad(const std::function<void(PadSlot&)>& change);
    /** Selects a pad as a click on it does. */
    void selectPad(int pad) { onPadSelected(pad); }
    int selectedPadIndex() const { return selectedPad; }
    void applyKit(const QList<PadSlot>& kit, int layout);
    void resetPads();
    /** Fixes the pad count as the chooser does: 0 "Auto", 8 or 16. */
    void setPadLayout(int layout);
    /** Resolves the shown pad count from the layout and the connected controller. */
    void updateVisiblePadCount();
    void rebuildPadGrid();
    void refreshPadButton(int pad);
    void refreshDisplay();
    morvellan::PadKitState padKitState() const { return padKitStateFromSlots(pads, padLayout); }
    void applyPadKitState(const morvellan::PadKitState& kit) { applyKit(padSlotsFromKitState(kit), kit.layoutOverride); }

    // Kit files and saved kits.
    static bool saveKitFile(const QString& path, const QList<PadSlot>& kit, int layout, QString* error = nullptr);
    static bool loadKitFile(const QString& path, QList<PadSlot>& kit, int& layout, QStringList* missing = nullptr,
                            QString* error = nullptr);
    bool loadKitFromFile(const QString& path, QString* error = nullptr);
    void saveKitAs();
    void loadSavedKit(const QString& name);
    void deleteSavedKit(const QString& name);
    void chooseKitFile();
    void refreshSavedKits();
    void refreshKitName();

    // Built-in drum machine kits.
    bool loadDrumMachineKit(int index, bool ask);
    /** The kit screen's arrows: the next or previous kit (from no kit: +1 "808", -1 "Percussion"). */
    bool stepDrumKit(int step);
    int drumKit() const { return drumKitIndex; }
    padlook::KitShelf* kitShelf() const { return shelf; }

    // Pad operations.
    void clearPad(int pad);
    void clearAllPads();
    void swapPads(int a, int b);
    void reloadPad(int pad);
    void setPadOutput(int pad, int channel);
    int sliceLoopOntoPads(const QString& path, bool replace);
    QString sampleFileForNote(int note, QString* name = nullptr, int* padOut = nullptr);
    /** The slice strip's drag of a region: writes the region as a file and drags its URL out. */
    void onSliceRegionDragRequested(int pad, std::int64_t startFrame, std::int64_t endFrame);
    /** The file a region drag carries (written, noted in the asset bin); empty when there is nothing to drag. */
    QString prepareSliceDrag(int pad, std::int64_t startFrame, std::int64_t endFrame);
    QString padSampleFile(int pad);
    QString collectSliceRanges(std::vector<std::pair<std::int64_t, std::int64_t>>& ranges) const;
    // Menus: filled into the given menu (the show functions run them at a point).
    void fillOutputMenu(QMenu* menu, int pad);
    void fillPadMenu(QMenu* menu, int pad);
    void fillKitMenu(QMenu* menu);
    void fillSavedKitMenu(QMenu* menu, const QString& name);
    void onPadContextMenu(int pad, const QPoint& globalPos);
    void showKitMenu(const QPoint& globalPos);
    void showSavedKitMenu(const QString& name, const QPoint& globalPos);
    void openLoadDialog(int pad);

    // Playing: computer keys (true when the event was used), held keys, the tick's work.
    bool handlePadKey(QKeyEvent* event);
    void releaseHeldKeys();
    void refreshSliceStrip();

    // MIDI: notes from the main window's drain, learn, auto-map, controllers and the input menu.
    void handleMidiNote(int status, int note, int velocity);
    void beginMidiLearn(int pad);
    void armAutoMap(bool on);
    bool isAutoMapping() const { return autoMapPos >= 0; }
    /** A pad waits for a MIDI note (learn or auto-map): notes then go nowhere else. */
    bool isLearningNotes() const { return autoMapPos >= 0 || learnPad >= 0; }
    int learningPad() const { return autoMapPos >= 0 ? autoMapPos : learnPad; }
    void detectControllers();
    void refreshControllerPill();
    void fillMidiInputMenu(QMenu* menu);
    void showMidiInputMenu(const QPoint& globalPos);
    QString controllerName() const { return controller; }
    int chosenInputPort() const { return chosenInput; }

    // Recording.
    void setRecordArmed(bool armed);
    void toggleRecordArmed() { setRecordArmed(!recordArmed); }
    bool isRecordArmed() const { return recordArmed; }
    /** 1 outside the pad list, 0 for a muted pad, else its gain. */
    double padGain(int pad) const;

    // Widgets (tests and the main window look at them).
    PadButton* padButton(int pad) const { return pad >= 0 && pad < buttons.size() ? buttons[pad] : nullptr; }
    padlook::Display* screen() const { return display; }
    SliceStripWidget* sliceStrip() const { return strip; }
    padlook::ControllerPill* controllerPill() const { return pill; }
    padlook::KitScreen* kitScreen() const { return kitScreenWidget; }
    padlook::RecordButton* recordButton() const { return recordButtonWidget; }
    padlook::Segment* padCountChooser() const { return layoutChooser; }
    padlook::Encoder* encoder(int i) const { return i >= 0 && i < int(encoders.size()) ? encoders[i] : nullptr; }
    padlook::Key* key(const QString& label) const;
    /** The 16 ms tick timer. */
    QTimer* tickTimer() const { return tick; }
    /** The mono waveform the strip and the screen show for a file (empty when not cached). */
    std::shared_ptr<const std::vector<float>> cachedWave(const QString& path) const;
    int waveDecodes() const { return waveDecodeCount; }

    /** How often the slice strip was rebuilt (it is rebuilt once per batch). */
    int sliceStripRebuilds() const { return stripRebuilds; }

public slots:
    void onTick();
    void onSliceRegionClicked(int padIndex);
    void onPadPressed(int index, int velocity);
    void onPadReleased(int index);
    void onPadSelected(int index);
    void onPadFilesDropped(int index, const QStringList& paths);

signals:
    void padHitRecorded(int midiNote, int velocity);
    void recordArmChanged(bool armed);
    void kitChanged();
    void sampleAssigned(const QString& path);
    void statusMessage(const QString& text);
    void padEffectRequested(int channel, const QPoint& globalPos);
    void sliceExportRequested(const QString& sourcePath, const std::vector<std::pair<std::int64_t, std::int64_t>>& ranges,
                              bool toTimeline);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void changeEvent(QEvent*) override;
    void dragEnterEvent(QDragEnterEvent*) override;
    void dropEvent(QDropEvent*) override;

private:
    void buildWidgets();
    void buildControls(QWidget* column);
    void startMidiInput();
    void beginBatch();
    void endBatch();
    void setLearnMark(int pad, bool on);
    QColor themeAccent() const;
    PadSlot defaultSlot(int pad) const;
    int loadedPadCount() const;

    QList<PadSlot> pads;
    int selectedPad = 0;
    int padLayout = 0;
    int visiblePads = 16;
    QString savedKitName;
    int drumKitIndex = -1;
    bool kitUnchanged = false;
    bool loadingDrumKit = false;
    bool constructed = false;
    /** Emits `statusMessage`; during construction it waits for the event loop, when the owner has connected. */
    void post(const QString& text);
    int batchDepth = 0;
    bool stripRefreshPending = false;
    int stripRebuilds = 0;
    QStringList trackNames;
    QStringList savedKits;
    std::map<int, std::pair<QString, QString>> sliceFiles; // pad -> {source key, path}
    padlook::KitShelf* shelf = nullptr;

    // Widgets.
    QList<PadButton*> buttons;
    padlook::Well* well = nullptr;
    QGridLayout* grid = nullptr;
    SliceStripWidget* strip = nullptr;
    QWidget* stripContainer = nullptr;
    padlook::ControllerPill* pill = nullptr;
    padlook::Segment* layoutChooser = nullptr;
    padlook::KitScreen* kitScreenWidget = nullptr;
    padlook::RecordButton* recordButtonWidget = nullptr;
    padlook::Display* display = nullptr;
    std::vector<padlook::Encoder*> encoders; // gain, pan, pitch, attack, release, velocity
    QList<padlook::Key*> keys;
    QPixmap backdrop;
    double backdropDpr = 0.0;

    // Playing and the tick.
    QHash<int, int> heldKeys; // key code -> pad
    struct WaveEntry {
        std::int64_t modified = 0;
        std::int64_t size = 0;
        std::shared_ptr<const std::vector<float>> mono;
    };
    QHash<QString, WaveEntry> waveCache;
    int waveDecodeCount = 0;
    QTimer* tick = nullptr;
    QElapsedTimer clock;
    bool pillLed = false;

    // MIDI.
    int learnPad = -1;
    int autoMapPos = -1;
    QSet<int> autoMapNotes;
    QString lastHitText;
    bool lastHitUnmapped = false;
    int chosenInput = -1;
    QString controller;

    bool recordArmed = false;
};

/** One pad of a kit file and back; reading starts from a default pad and takes each key only in its own type. */
QJsonObject padKitWritePad(const PadSlot& pad);
PadSlot padKitReadPad(const QJsonObject& object);

/** The kits folder (application data + "/Pad Kits"), created on demand. */
QString padKitsFolder();
/** kits folder + "/" + name + ".mvkit". */
QString savedKitFile(const QString& name);
/** Base names of the kit files in the kits folder, sorted case-sensitively. */
QStringList listSavedKits();
/** Why a name cannot be a kit's file name (empty when it can): separators, control characters,
    a leading dot or "..". */
QString kitNameProblem(const QString& name);
