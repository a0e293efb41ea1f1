#pragma once
// The modal dialog that edits one note's velocity (with pp to ff shortcuts),
// mute, slide, articulation and, for a note of the built-in sampler, where it
// starts in its sample. The caller reads the widgets after Apply.

#include "model/PatternState.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class ClipWaveformCanvas;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace noteattrs {

class DynamicChip;
class LevelBar;
class RegionOverlay;
class StripScrollBar;
class SwitchRow;

class Dialog : public QDialog
{
public:
    struct Source {
        QString title;
        QString subtitle;
        double noteSeconds = 0.0;
        std::shared_ptr<const std::vector<std::int16_t>> samples;
        std::uint32_t channels = 1;
        std::uint32_t framesPerPeak = 0;
        std::vector<float> peaks;
        double sampleSeconds = 0.0; // above 0 exactly for the built-in sampler
        QColor colour;
        QList<std::pair<int, QString>> articulations;
    };

    /** The five dynamic marks and their velocities, pp to ff. */
    static const QList<std::pair<QString, int>>& marks();
    /** "2.500 s": whole seconds, then the milliseconds truncated. */
    static QString startText(double seconds);
    /** The information line, or empty when chance and repeats are the plain ones. */
    static QString infoText(double chance, int repeats);

    Dialog(const morvellan::Note& note, const Source& source, QWidget* parent = nullptr);

    /** The note with the widgets' values (what Apply hands back). */
    morvellan::Note result() const;
    void showStart(double seconds);

    std::function<void(double)> onPreview;
    std::function<void()> onPreviewStop;

    morvellan::Note note;
    LevelBar* levelBar = nullptr;
    QList<DynamicChip*> chips;
    SwitchRow* muteSwitch = nullptr;
    SwitchRow* slideSwitch = nullptr;
    QComboBox* articulationBox = nullptr;
    QLabel* infoLabel = nullptr;
    QLabel* startLabel = nullptr;
    ClipWaveformCanvas* waveform = nullptr;
    RegionOverlay* regionOverlay = nullptr;
    StripScrollBar* stripScrollBar = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void addDivider(QVBoxLayout* column);
};

} // namespace noteattrs
