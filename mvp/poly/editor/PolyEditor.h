#pragma once
/*
 * mpoly::PolyEditor: MorvPoly's editor, one fixed 1600 x 812 widget
 * ("MorvPolyRoot") made by the plug-in under the host's parent.
 *
 * - Top bar y 0..48, panel body y 48..756, bottom bar y 756..812. Panel
 *   tables are in picture pixels: (x, y) sits at (x / 2, y / 2 + 48).
 * - It never touches the engine: edits go through the plug-in's parameters
 *   (and are reported to the host), gestures through the plug-in's editor
 *   ring, and every display frame reads back what the audio side did.
 * - Note-offs and all-notes-off never drop: when the ring is full they wait
 *   in a pending list the frame tick posts first; note-ons may drop.
 * - It owns the sound library record (favourites and saved sounds).
 * GUI thread only.
 */

#include "mvp/poly/PresetStore.h"

#include <QImage>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <random>
#include <vector>

class QMenu;
class QTimer;

namespace mpoly {

class BottomBar;
class ButtonCtl;
class KeyboardCtl;
class PolyPlugin;
class PresetBrowser;
class Scrim;
class SliderCtl;
class TopBar;
class WheelCtl;

class PolyEditor final : public QWidget {
public:
    PolyEditor(PolyPlugin* plugin, QWidget* parent);
    ~PolyEditor() override;

    QSize sizeHint() const override { return { 1600, 812 }; }

    PolyPlugin* plugin() const { return plugin_; }
    /** The plug-in is going: forget it and stop the timers. */
    void detachPlugin();

    // Controls
    const std::vector<SliderCtl*>& sliders() const { return sliders_; }
    const std::vector<ButtonCtl*>& buttons() const { return buttons_; }
    WheelCtl* wheel(int i) const { return wheels_[std::size_t(i)]; }
    KeyboardCtl* keyboard() const { return keyboard_; }
    TopBar* topBar() const { return topBar_; }
    BottomBar* bottomBar() const { return bottomBar_; }
    PresetBrowser* browser() const { return drawer_; }

    // The preset drawer
    void openDrawer(bool focusName);
    void closeDrawer();
    double drawerOpen() const { return drawerOpen_; }
    double drawerTarget() const { return drawerTo_; }
    bool drawerFull() const { return drawerFull_; }
    double drawerFullAmount() const { return drawerFullAmount_; }
    /** Switches the drawer between side and full size (animated, stored). */
    void setDrawerFull(bool full);
    bool auditionOnChoose() const { return auditionOnChoose_; }
    void setAuditionOnChoose(bool on);

    /** A picture by name at the editor's scale (cached). */
    const QPixmap& picture(const QString& name);
    /** The hit mask of a key (its pressed picture at full size). */
    const QImage& keyMask(int note);

    // Sound
    float value(int index) const;
    void setParameterFromEditor(int index, float value);
    void syncFromPlugin();
    void applySound(const SoundValues& values, bool keepPerformance);
    void loadFactoryPreset(int row);
    void randomSound();
    void stepSound(int delta);
    void auditionChord();
    QString currentSoundName() const;
    int matchedFactory() const { return library_.matchedFactory; }
    int matchedMySound() const { return library_.matchedMySound; }
    SoundLibrary& library() { return library_; }
    SoundValues snapshotValues() const;
    void selectCompareSlot(int slot);
    void copyToOtherSlot();
    int compareCurrent() const { return compareCurrent_; }
    bool compareFilled(int slot) const { return compareFilled_[std::size_t(slot)]; }
    const SoundValues& compareSlot(int slot) const { return compareSlots_[std::size_t(slot)]; }
    /** Seeds the random-sound generator (tests). */
    void seedRandom(std::uint32_t seed) { random_.seed(seed); }

    // Performance
    void pressKey(int note, double editorY);
    void setOctave(int octave);
    int octave() const { return octave_; }
    void setHold(bool on);
    bool hold() const { return hold_; }
    void toggleFixedVelocity();
    bool fixedVelocity() const { return fixedVelocity_; }
    void panic();
    /** Posts an editor event; offs wait when the ring is full, ons drop. */
    void postEvent(int kind, int note, float value);
    int pendingEvents() const { return int(pending_.size()); }

    // Display and menus
    void setReadoutControl(int id);
    int readoutControl() const { return readoutControl_; }
    QString readoutText() const;
    /** The context menu (null without a plug-in); the caller owns it. */
    QMenu* buildContextMenu();
    QMenu* buildBendRangeMenu();
    void showContextMenu(QPoint global);
    void showBendRangeMenu(QPoint global);
    void refreshTopBar();
    void refreshBottomBar();
    std::uint8_t voiceLamps() const { return voiceLamps_; }

    // Ticks
    void frameTick();
    void editorAnimationTick();
    double introProgress() const { return introProgress_; }
    void layoutPanels();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void rematch(bool storeInPlugin);
    void followSliders();
    void loadBodyPicture();
    bool flushPending();
    void startAnimation();

    PolyPlugin* plugin_;
    QTimer* frameTimer_;
    QTimer* animationTimer_;
    QTimer* auditionTimer_;
    std::vector<SliderCtl*> sliders_;
    std::vector<ButtonCtl*> buttons_;
    std::array<WheelCtl*, 2> wheels_ {};
    KeyboardCtl* keyboard_ = nullptr;
    TopBar* topBar_ = nullptr;
    BottomBar* bottomBar_ = nullptr;
    PresetBrowser* drawer_ = nullptr;
    Scrim* scrim_ = nullptr;
    QPixmap bodyPicture_;
    double bodyScale_ = 0;
    std::vector<std::pair<QString, QPixmap>> pictureCache_;
    std::vector<std::pair<int, QImage>> keyMasks_;
    SoundValues shownValues_ {};
    SoundLibrary library_;
    int readoutControl_ = -1;
    std::uint8_t voiceLamps_ = 0;
    std::array<SoundValues, 2> compareSlots_ {};
    std::array<bool, 2> compareFilled_ {};
    int compareCurrent_ = 0;
    bool auditionOnChoose_ = false;
    int octave_ = 0;
    bool hold_ = false;
    bool fixedVelocity_ = false;
    double introStart_ = -1, introProgress_ = 1;
    double drawerOpen_ = 0, drawerFrom_ = 0, drawerTo_ = 0, drawerStart_ = -1;
    bool drawerFull_ = false;
    double drawerFullAmount_ = 0, drawerFullFrom_ = 0, drawerFullStart_ = -1;
    std::mt19937 random_;
    struct Pending {
        int kind;
        int note;
    };
    std::vector<Pending> pending_;
};

} // namespace mpoly
