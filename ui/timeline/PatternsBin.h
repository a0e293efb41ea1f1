#pragma once
// The patterns bin of the left sidebar: one row per pattern in pattern order
// (text the name, Qt::UserRole the id). Rows drag onto the timeline and are
// reordered by dragging inside the list; the reorder is the window's, asked
// for after the drop returns. [[ gui_thread ]]

#include <QListWidget>

#include <functional>

class QMenu;
class QMimeData;

class PatternBinList : public QListWidget
{
    Q_OBJECT
public:
    static constexpr const char* kPatternIdType = "application/x-morvellan-pattern-id";
    static constexpr const char* kPatternStepsType = "application/x-morvellan-pattern-steps";

    /** What the list asks of the window; unset calls do nothing. */
    struct Calls
    {
        std::function<void(const QString& patternId, int row)> movePattern;
        /** The pattern's length in sixteenth steps. */
        std::function<int(const QString& patternId)> patternSteps;
        std::function<void()> showSamplesTab;
    };

    explicit PatternBinList(QWidget* parent = nullptr);
    void setCalls(Calls calls) { m_calls = std::move(calls); }
    const Calls& calls() const { return m_calls; }

    /** The row an internal drag at a viewport point goes before. */
    int dropRowAt(const QPoint& point) const;
    bool isInternalPatternDrag(const QDropEvent* event) const;
    /** What a drag of the pattern carries: its id, and its steps when above 0. */
    static QMimeData* patternDragData(const QString& patternId, int steps);
    int dropRow() const { return m_dropRow; }
    /** Replaces the drag source test (scripted drags have none); unset: the event's source. */
    static std::function<const QObject*(const QDropEvent*)>& dragSourceOf();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    Calls m_calls;
    int m_dropRow = -1;
};

namespace patternbin {

/** What the pattern menu's entries do; unset entries do nothing. */
struct MenuCalls
{
    std::function<void()> openInPianoRoll, rename, duplicate, selectPlacements, remove;
};

/** The pattern's menu: its name as a title, then the entries; "Select All %1 Placements"
    only for more than one placement. The caller owns the menu. */
QMenu* buildMenu(const QString& name, int placements, const MenuCalls& calls, QWidget* parent);

/** "Selected %1 placement%2 of "%3"". */
QString placementsSelectedText(int count, const QString& name);

} // namespace patternbin
