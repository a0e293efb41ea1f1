#pragma once
// The export dialog: one form whose rows follow the destination, the scope and
// the file type, a one-line summary of what will be written and the Export
// button. This is the part of the dialog the timeline needs: its rows and its
// refresh; the export flows themselves live with the window.
// [[ gui_thread ]]

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TimelineView;
namespace videoexport { struct Plan; }

namespace exportui {

/** What the dialog reads of the song and the window. */
struct ExportContext {
    double songSeconds = 0.0;
    int stemChannels = 0;
    /** A pattern's length in seconds from its name. */
    std::function<double(const QString&)> patternSeconds;
    /** Present when project formats can be written. */
    std::function<bool(int destination, const QString& path)> projectExport;
    /** The timeline has a video clip showing its picture (taken when the dialog opens). */
    bool hasVideo = false;
    /** Fills a video plan for a number of seconds (the timeline's plan builder). */
    std::function<void(videoexport::Plan&, double)> videoPlanSource;
    QStringList patterns;
    /** The (instrument value, name) pairs of a pattern's instruments, one MIDI track each; may be missing. */
    std::function<QList<QPair<int, QString>>(const QString& pattern)> patternInstruments;
};

namespace detail {

/** "m:ss" of the seconds rounded to the nearest whole second. */
QString formatDuration(double seconds);

class ExportDialog : public QDialog
{
    Q_OBJECT
public:
    enum Destination { AudioFile = 0, Stems = 1, FlStudio = 2, DawProject = 3, Midi = 4, Reaper = 6, Live = 7,
                       Video = 8 };

    ExportDialog(ExportContext context, int destination, QWidget* parent = nullptr);

    /** Rebuilds the scope list for a destination, then refreshes. */
    void setDestination(int destination);
    int destination() const { return m_destination; }
    /** Recomputes row visibility, enabled states, combo items, the summary and the Export button. */
    void refresh();
    /** Refills the "Instrument" choices for the current pattern, keeping the chosen value when it stays. */
    void refillInstrumentChoices();
    QString midiScopeText(int scope) const;
    /** The plan builder of a timeline: fills nothing once the timeline is gone. */
    static std::function<void(videoexport::Plan&, double)> videoPlanSource(TimelineView* timeline);
    /** The video flag and the plan builder, taken from the timeline as the dialog opens. */
    static void takeVideoFrom(TimelineView* timeline, ExportContext& context);

    /** The row of a field is shown. */
    bool rowShown(QWidget* field) const;

    /** The engine's running rate in Hz (the engine's own by default). */
    std::function<int()> engineRate;

    QFormLayout* form = nullptr;
    QComboBox* what = nullptr;
    QComboBox* pattern = nullptr;
    QSpinBox* repeats = nullptr;
    QComboBox* instrument = nullptr;
    QComboBox* fileType = nullptr;
    QComboBox* bitDepth = nullptr;
    QComboBox* sampleRate = nullptr;
    QComboBox* bitrate = nullptr;
    QDoubleSpinBox* tail = nullptr;
    QCheckBox* dither = nullptr;
    QLineEdit* fileName = nullptr;
    QLineEdit* folder = nullptr;
    QLabel* summary = nullptr;
    QPushButton* exportButton = nullptr;

private:
    void setItemEnabled(QComboBox* combo, int index, bool on);
    bool itemEnabled(QComboBox* combo, int index) const;

    ExportContext m_context;
    int m_destination = AudioFile;
};

} // namespace detail
} // namespace exportui
