#pragma once
// The effect rack page: one rack drawn as a signal flow (input, a column per
// chain with name, mute / solo, pan, level and effect cards, output and the
// rack's Mix) under a header with the title, the mode buttons, "+ Chain" and
// close. The page never keeps the rack: it reads it through a hook and
// changes it only through the edit hook, which records each change for undo.

#include "ui/mixer/MixerStripState.h"

#include <QList>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>
#include <functional>

class MixerFader;
class PanKnobWidget;
class TransportKnob;

namespace rackpage {

struct Hooks
{
    std::function<MixerRack*()> rack;
    std::function<QString()> title;
    std::function<QString()> subtitle;
    std::function<void(const QString& label, int mergeId, const std::function<bool(MixerRack&)>& change)> applyEdit;
    std::function<void(int chain)> addEffect;
    std::function<void(int pluginId)> openEditor;
    std::function<void(int pluginId)> removeEffect;
    std::function<void()> renameRack;
    std::function<void()> closePage;
};

struct ChainGeometry
{
    QRect column, nameRect, muteRect, soloRect, panKnobRect, faderRect, addEffectRect;
    QList<QRect> effectRects;
};

struct Layout
{
    QRect header, title;
    std::array<QRect, 4> modeButtons;
    QRect addChainButton, closeButton, body, inputColumn, outputColumn, mixColumn;
    QList<ChainGeometry> chains;
};

/** "Parallel", "Bands", "Mid / Side", "Left / Right". */
QString modeName(int mode);
/** A chain is heard unless muted or another chain is soloed. */
bool chainAudible(const MixerRack& rack, int chain);
/** "Centre", or "35 L" / "35 R". */
QString panReadout(float pan);
/** "-inf" at 0.001 and below, else dB with one decimal ("0.0" near zero). */
QString levelReadout(float gain);

// The rack changes; each returns whether anything is to be recorded.
bool addChain(MixerRack& rack);
bool setMode(MixerRack& rack, int mode);
bool toggleMute(MixerRack& rack, int chain);
bool toggleSolo(MixerRack& rack, int chain);
bool resetChain(MixerRack& rack, int chain);
bool removeChain(MixerRack& rack, int chain);
bool renameChainTo(MixerRack& rack, int chain, const QString& name);
bool setLevel(MixerRack& rack, int chain, float gain);
bool setPan(MixerRack& rack, int chain, float pan);
bool setMix(MixerRack& rack, float mix);
bool toggleEffectBypass(MixerRack& rack, int chain, int pluginId);
bool moveEffect(MixerRack& rack, int pluginId, int targetChain, int targetIndex);
bool moveToChain(MixerRack& rack, int pluginId, int targetChain);

class Page : public QWidget
{
public:
    Page(Hooks hooks, QWidget* parent = nullptr);

    void placeControls();
    Layout computeLayout(const MixerRack* rack) const;
    int hitTest(QPoint p) const;
    void cardMenu(int chain, int effect, QPoint globalPos);
    void renameChain(int chain);
    int maxScroll() const;
    /** Merge ids of the continuous edits. */
    int levelMergeId(int chain) const;
    int panMergeId(int chain) const;
    int mixMergeId() const;

    QList<MixerFader*> chainFaders;
    QList<PanKnobWidget*> chainPanKnobs;
    TransportKnob* mixKnob = nullptr;
    std::array<int, 8> levelTouch {};
    std::array<int, 8> panTouch {};
    int mixTouch = 0;
    bool placing = false;
    Hooks hooks;
    Layout hitCache;
    int hoverCode = 0;
    int scrollX = 0;
    QPoint pressPos;
    int dragPluginId = 0;
    QString dragName;
    QPoint grabOffset;
    QPoint dragPos;
    bool dragging = false;
    int dropChain = -1;
    int dropIndex = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    MixerRack* currentRack() const;
    void apply(const QString& label, int mergeId, const std::function<bool(MixerRack&)>& change);
    QColor chainColour(int chain, bool audible) const;
};

} // namespace rackpage
