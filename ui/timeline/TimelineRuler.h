#pragma once
// The ruler above the arrangement: bars, markers, tempo and metre changes, the
// punch points and the playhead mark. Here: its construction and the pieces the
// ruler and the main window call (renaming a marker in place, the tempo shape,
// the punch hit test, following the playhead, flashing moved bar numbers).
// [[ gui_thread ]]

#include "ui/timeline/TimelineMarker.h"

#include <QFont>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <functional>

class QVariantAnimation;
class TimelineView;

/** The in-place editor of a marker's name: Escape finishes without keeping the
    text, Return, Enter and losing focus keep it. Finishes at most once. */
class MarkerNameEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit MarkerNameEdit(QWidget* parent = nullptr);
    /** Called with commit = true or false; taken out before it runs. */
    std::function<void(bool commit)> onFinished;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void finish(bool commit);
};

class TimelineRuler : public QWidget
{
    Q_OBJECT
public:
    TimelineRuler(TimelineView* view, QWidget* parent = nullptr);

    /** 80 px with the song-tempo row shown and song-tempo points, else 36. */
    void refreshHeight();
    void setTempoShape(int markerId, int shape, double bend, const QString& undoText);
    void beginMarkerRename(int markerId, const TimelineMarkers& before, const QString& undoText);
    void finishMarkerRename(bool commit);
    MarkerNameEdit* renameEdit() const { return m_edit; }
    /** 0 none, 1 punch-in, 2 punch-out. */
    int hitPunchMarker(double x) const;
    void followPlayhead();
    double playheadViewX() const;
    void flashBars(const QList<qint64>& bars);
    double flashProgress() const { return m_flash; }
    const QList<qint64>& flashedBars() const { return m_flashBars; }
    /** The horizontal scroll value the ruler draws at. */
    int scrollValue() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<TimelineView> m_view;
    QFont m_small;
    QFont m_large;
    double m_markX = -1.0;
    int m_markWidth = 16;
    QPointer<MarkerNameEdit> m_edit;
    int m_renameId = 0;
    TimelineMarkers m_renameBefore;
    QString m_renameText;
    QList<qint64> m_flashBars;
    double m_flash = 0.0;
    QVariantAnimation* m_flashAnimation = nullptr;
};
