#pragma once

// The transport display of the top strip: the tempo with its inline editor,
// the time signature, the metronome switch, the playhead as time or as bars
// and, at the right, the monitor panel. Every value comes in through its
// operations and every edit leaves through a signal.

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class HoverButton;
class LCDWaveformOverview;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;
struct LcdSkin;

/** The readout family: the theme's display family, the interface override, else "Inter". */
QString lcdReadoutFamily();
/** The readout font: light, at `pointSize`, tabular figures where the font can. */
QFont lcdReadoutFont(double pointSize, bool tabular, bool wellLook);

class AudioLCDDisplay : public QWidget
{
    Q_OBJECT
public:
    /** A position as the display shows it, each part counted from 1. */
    struct BarPosition {
        std::int64_t bar = 1;
        int beat = 1;
        int sixteenth = 1;
        bool operator==(const BarPosition&) const = default;
    };
    using BarPositionProvider = std::function<BarPosition(double seconds)>;

    explicit AudioLCDDisplay(QWidget* parent = nullptr);
    ~AudioLCDDisplay() override;

    void setTempo(double bpm);
    void setPlayheadTempo(double bpm);
    void setMetronomeOn(bool on);
    /** Shows "n/d" and returns the pips, the numerator clamped to 1..16. */
    int setMeter(int numerator, int denominator);
    void setCurrentBeat(int beat);
    /** Whether the pattern player runs (pattern mode). */
    void setPatternMode(bool on) { patternMode = on; }
    void setShowsBars(bool bars);
    void setBarPositionProvider(BarPositionProvider provider);
    /** The provider's answer, or bar 1, beat 1, sixteenth 1 without one. */
    BarPosition barPositionAt(double seconds) const { return m_provider ? m_provider(seconds) : BarPosition {}; }
    void refreshTheme();
    LCDWaveformOverview* overview() const { return m_overview; }
    void pushScopeFrame(const std::vector<float>& samples);
    /** Replaces the tempo or the time readout's skin runs. */
    void setSkinRuns(bool tempo, const QString& bigText, const QString& smallText);
    /** Draws the skin's well over `rect`; false when the display draws its own. */
    bool paintLcdWellSkin(QPainter& painter, const QRectF& rect);

    // State, read by the main window and the tests.
    bool plainCaptions = false;
    bool wellLook = false;
    int beatsPerBar = 4;
    int currentBeat = 0;
    int beatOverride = 0;
    QString barCaption;
    double tempo = 120.0;
    double playheadTempo = -1.0;
    bool metronomeOn = false;
    bool showsBars = false;
    double timeSeconds = 0.0;
    bool patternMode = false;

    QLabel* tempoValue() const { return m_tempoValue; }
    QLabel* timeValue() const { return m_timeValue; }
    QLabel* modeCaption() const { return m_modeCaption; }
    QLabel* meterLabel() const { return m_meterLabel; }
    QLabel* bigMeterLabel() const { return m_meterBig; }
    QLineEdit* tempoEditor() const { return m_tempoEdit; }
    HoverButton* metronomeButton() const { return m_metronome; }
    QWidget* leftScreen() const { return m_leftScreen; }
    std::shared_ptr<LcdSkin> skinCache() const { return m_skin; }
    /** Whether the last paint of the readout drew the skin's glyphs. */
    bool readoutDrewSkin(bool tempo) const { return tempo ? m_tempoSkinned : m_timeSkinned; }
    /** The text of the mode caption for the look and mode in force. */
    QString modeCaptionText() const;
    /** The tempo readout's rectangle in the left screen. */
    QRect tempoHitRect() const;
    void layoutReadouts();

signals:
    void tempoChanged(double bpm);
    void metronomeToggled(bool enabled);
    void tempoContextMenuRequested(QPoint globalPos);
    void timeSignatureMenuRequested(QPoint globalPos);

public slots:
    void setTimeSecondsSlot(double seconds);
    void toggleMetronome();
    void commitTempoEdit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool barsInForce() const { return showsBars && m_provider; }
    double bigSize() const { return wellLook ? 30.0 : 28.0; }
    double smallSize() const { return wellLook ? 14.0 : 15.0; }
    void applyLcdStyle(bool force);
    void refreshTempoText();
    void updateMetronomeIcon();
    void updateBarCaption();
    void openTempoEditor();
    void cancelTempoEdit();
    bool paintSkinDigits(QLabel* label, bool tempo);
    QFont captionFont() const;

    QHBoxLayout* m_outer = nullptr;
    QWidget* m_leftScreen = nullptr;
    QVBoxLayout* m_leftLayout = nullptr;
    QHBoxLayout* m_readoutRow = nullptr;
    QVBoxLayout* m_timeColumn = nullptr;
    QHBoxLayout* m_captionRow = nullptr;
    QVBoxLayout* m_monitorColumn = nullptr;
    QLabel* m_tempoValue = nullptr;
    QLabel* m_meterBig = nullptr;
    HoverButton* m_metronome = nullptr;
    QLabel* m_modeCaption = nullptr;
    QLabel* m_timeValue = nullptr;
    QLabel* m_tempoCaption = nullptr;
    QLabel* m_meterLabel = nullptr;
    QLabel* m_positionCaption = nullptr;
    QLineEdit* m_tempoEdit = nullptr;
    LCDWaveformOverview* m_overview = nullptr;
    BarPositionProvider m_provider;
    std::shared_ptr<LcdSkin> m_skin;
    bool m_styled = false;
    bool m_tempoSkinned = false;
    bool m_timeSkinned = false;
};
