#pragma once
// The ruler above the arrangement: bar numbers and ticks, the loop and punch
// strips, the marker band with tempo and metre changes, the optional tempo
// row and the playhead head. It owns no song data: it reads the view at paint
// time and every edit goes back through the view, as one undo step where the
// song changes. TimelineRuler.cpp paints, TimelineRuler_Band.cpp draws and
// hit-tests the band and the tempo row, TimelineRuler_Gestures.cpp holds the
// pointer, the menus and the dialogs. [[ gui_thread ]]

#include "ui/timeline/SongMarkers.h"
#include "ui/timeline/TimelineMarker.h"

#include <QFont>
#include <QHash>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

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

/** The song tempo's lock message. */
QString tempoLockMessage();
/** The message for a typed time signature out of range. */
QString badTimeSignatureMessage();

namespace playheadptr {
struct EdgeReveal;
}

class TimelineRuler : public QWidget
{
    Q_OBJECT
public:
    TimelineRuler(TimelineView* view, QWidget* parent = nullptr);
    ~TimelineRuler() override;

    struct MarkerTab
    {
        int id = 0;
        QRectF rect;
        double x = 0.0;
    };

    /** 80 px with the tempo row shown and a tempo change, else 36. */
    void refreshHeight();
    void setTempoShape(int markerId, int shape, double bend, const QString& undoText);
    void beginMarkerRename(int markerId, const TimelineMarkers& before, const QString& undoText);
    void finishMarkerRename(bool commit);
    MarkerNameEdit* renameEdit() const { return m_edit; }
    /** 0 none, 1 punch-in, 2 punch-out. */
    int hitPunchMarker(double x) const;
    int punchEdgeAt(double x) const { return hitPunchMarker(x); }
    /** 0 none, 1 start edge, 2 end edge, 3 inside. */
    int loopHitAt(double x) const;
    void followPlayhead();
    double playheadViewX() const;
    void flashBars(const QList<qint64>& bars);
    double flashProgress() const { return m_flash; }
    const QList<qint64>& flashedBars() const { return m_flashBars; }
    /** The horizontal scroll value the ruler draws at. */
    int scrollValue() const;

    // Coordinates.
    double secondsAtX(double x, bool snap) const;
    double xForBeats(double beats) const;
    double xForSeconds(double seconds) const;
    double beatsAtSeconds(double seconds) const;

    // The band and the tempo row.
    QList<MarkerTab> markerTabs() const;
    static QString markerTabLabel(const TimelineMarker& marker);
    QColor markerColour(const TimelineMarker& marker) const;
    QRectF songTempoBadgeRect() const;
    QString songTempoBadgeText() const;
    /** Marker id of the tab under the point, -1 for the badge, 0 for nothing. */
    int tabAt(const QPointF& pos) const;
    int tempoPointAt(const QPointF& pos) const;
    bool inTempoRow(const QPointF& pos) const;
    QString emptyBandHint() const;

    // Edits.
    void addMarkerAtPlayhead();
    bool isLockedTempoChange(int markerId) const;
    void showTempoLockMessage();
    void editTempoAt(int markerId, double beats);
    void editTimeSignatureAt(int markerId, double beats);
    /** Reads "n/d" and applies it; false when the text was refused. */
    bool applyTimeSignatureText(int markerId, double beats, const QString& text);
    void showMarkerMenu(const QPoint& globalPos, double pressX, int markerId);
    void showSongTempoMenu(const QPoint& globalPos, int markerId);
    void showRegionMenu(const QPoint& globalPos, double seconds);

    /** The background renders so far (tests and benchmarks). */
    int backgroundRenders() const { return m_backgroundRenders; }
    const QSet<int>& labelledBars() const { return m_labelled; }
    bool hoveringBand() const { return m_hoverBand; }
    bool scrubbing() const { return m_scrubbing; }
    /** Whether the last paint cut the playhead's head at the left edge (the edge reveal's state). */
    bool playheadCutAtEdge() const;

    /** Window services; empty ones do nothing. */
    std::function<void(const QString&)> statusFlash;
    std::function<void()> pauseForScrub;
    std::function<void()> resumeAfterScrub;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void renderBackground();
    void paintLoopStrip(QPainter& p);
    void paintPunchStrip(QPainter& p);
    void paintMarkerBand(QPainter& p);
    void paintEmptyBandHint(QPainter& p);
    void paintTempoRamps(QPainter& p);
    void paintTempoRow(QPainter& p);
    void startScrub(double x);
    void pressMarker(int id, const QPointF& pos);
    void dropBackground() { m_backgroundKey = QVariant(); }
    void addMarkerWithRename(double beats);
    void removeFromMarker(int id, bool tempo, const QString& undoText);
    void setCurveAmount(int id);
    void setMarkerColour(int id, const QColor& colour);
    void deleteMarker(int id);
    // Per-paint reads kept until the markers or the maps change.
    const std::vector<TempoPoint>& tempoPoints() const;
    TempoRange cachedTempoRange(double p) const;
    int labelWidth(const QString& label) const;
    QString elidedLabel(const QString& label, int room) const;

    bool m_lockShown = false;
    QFont m_small;
    int m_pressedId = 0;
    bool m_dragStarted = false;
    QPointF m_pressPos;
    double m_grabOffset = 0.0;
    TimelineMarkers m_beforeDrag;
    QPointer<MarkerNameEdit> m_edit;
    int m_renameId = 0;
    TimelineMarkers m_renameBefore;
    QString m_renameText;
    bool m_hoverBand = false;
    int m_punchEdge = 0;
    bool m_drawingPunch = false;
    double m_punchAnchor = 0.0;
    double m_loopGrab = 0.0;
    double m_loopLength = 0.0;
    int m_loopDrag = 0;
    bool m_drawingLoop = false;
    double m_loopAnchor = 0.0;
    bool m_rightPressed = false;
    bool m_rightDragging = false;
    double m_rightAnchor = 0.0;
    QPoint m_rightPos;
    QPoint m_rightGlobal;
    double m_rightSeconds = 0.0;
    QPointer<TimelineView> m_view;
    QFont m_large;
    int m_headSize = 16;
    std::unique_ptr<playheadptr::EdgeReveal> m_reveal; // told on every paint when the head is cut at the left
    bool m_scrubbing = false;
    QPixmap m_background;
    QVariant m_backgroundKey;
    int m_backgroundRenders = 0;
    double m_markX = -1.0;
    int m_markWidth = 16;
    QSet<int> m_labelled;
    QList<qint64> m_flashBars;
    double m_flash = 0.0;
    QVariantAnimation* m_flashAnimation = nullptr;
    int m_markerStamp = 0;
    mutable int m_cacheStamp = -1, m_cacheMaps = -1;
    mutable std::vector<TempoPoint> m_points;
    mutable QHash<int, TempoRange> m_ranges; // by p × 100
    mutable QHash<QString, int> m_labelWidths;
    mutable QHash<QString, QString> m_elided; // label + room
};
