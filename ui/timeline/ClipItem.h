#pragma once
// The graphics item of one clip. It points to its ClipData and its view and
// owns neither; it places itself from the clip's track, start and length, sets
// the cursor over its hot zones and runs the label fade and the dissolve.
// [[ gui_thread ]]

#include "model/ClipData.h"

#include <QGraphicsObject>
#include <QRectF>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

class TimelineView;

class ClipItem : public QGraphicsObject
{
    Q_OBJECT
    Q_PROPERTY(double dissolveProgress READ dissolveProgress WRITE setDissolveProgress)
public:
    struct Particle {
        double fx = 0, fy = 0; // position in the clip rect, 0..1
        double dx = 0, dy = 0; // drift in px at full progress
        double size = 0;
    };

    ClipItem(morvellan::ClipData* clip, TimelineView* view, QGraphicsItem* parent = nullptr);
    ~ClipItem() override;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    /** Places the item from its clip. */
    void syncGeometry();
    /** Clears the geometry-stale flag, then places the item. */
    void resync();
    /** Announces a geometry change to the scene. */
    void aboutToChangeGeometry() { prepareGeometryChange(); }
    /** Rebuilds what the item shows from its clip (the length of an unwarped audio clip from its samples). */
    void refreshContent();

    bool isVideoClip() const;
    double dissolveProgress() const { return m_dissolve; }
    void setDissolveProgress(double p);

    /** "left", "right" or empty: the edge zone at an item x. */
    QString edgeAt(double x) const;
    /** 0 none, 1 fade-in, 2 fade-out. */
    int fadeHandleAt(QPointF pos) const;
    int bendHandleAt(QPointF pos) const;
    /** The clip rect: width by row height minus the margins. */
    QRectF clipRect() const;

    /** Records a fade gesture of this clip and its crossfade partner (one macro when both changed). */
    void commitGestureEdit(const QString& text);
    /** Records a resize or stretch: its properties, and a move when the start moved. */
    void commitResize(bool stretched);

    /** One label fade step; true while a shown value still differs from its target. */
    bool stepLabelFade(double dt);

    morvellan::ClipData* clip = nullptr;
    TimelineView* view = nullptr;
    bool isPattern = false;

    double width = 80.0;
    int lastTrack = -1;
    double lastStart = std::numeric_limits<double>::quiet_NaN();
    double lastLength = std::numeric_limits<double>::quiet_NaN();
    bool placing = false;
    bool geometryStale = false;
    QRectF contentRect;
    QRectF overlayRect;
    bool hovered = false;
    QRectF labelHitRect;
    int labelKind = 0;
    double renderedStart = std::numeric_limits<double>::quiet_NaN(); // start the content was last made for

    // Gesture memories, kept from a press to its commit.
    std::unique_ptr<morvellan::ClipData> fadeClipCopy;
    std::unique_ptr<morvellan::ClipData> fadePartnerCopy;
    int fadePartnerId = 0;
    bool resizePending = false;
    morvellan::ClipData edgeCopy;          // the clip as the edge drag began
    bool edgeCopyValid = false;
    double edgeStartThen = 0.0;
    int edgeLaneThen = 0;

    double labelShown[4] = { 0, 0, 0, 0 };
    double labelTarget[4] = { 0, 0, 0, 0 };
    bool fadeRegistered = false;
    std::vector<Particle> particles;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override;

private:
    double m_dissolve = 0.0;
};
