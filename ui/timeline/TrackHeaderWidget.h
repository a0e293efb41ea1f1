#pragma once
// A track header beside its timeline row: name, colour, mute, solo and arm,
// the instrument badge, the folder arrow and the mark shown while another
// header is dragged over it. Its signals reach the main window, which wires
// them when it makes the header. [[ gui_thread ]]

#include <QColor>
#include <QPoint>
#include <QString>
#include <QWidget>

class QPainter;

class TrackHeaderWidget : public QWidget
{
    Q_OBJECT
public:
    explicit TrackHeaderWidget(QWidget* parent = nullptr);
    TrackHeaderWidget(const QString& name, int trackIndex, QWidget* parent = nullptr);

    /** The track name from the model, else the header's label. */
    QString displayName() const { return modelName.isEmpty() ? label : modelName; }

    /** Shows the header as a folder, open or closed, or as a plain track. */
    void setFolderState(bool isFolder, bool collapsed);
    /** Renames the track when the name is not empty and differs. */
    void setName(const QString& name);
    /** Fixed height h; inner vertical margins (h - 38) / 2 clamped to 2..8. */
    void setRowHeight(int height);
    /** 0 none, 2 "into", any other value "before or after". */
    void setDropMark(int mark);
    void setBadge(const QString& text, bool shown, bool marker);
    void setGainShown(double gain);
    void setMuted(bool on);
    void setSoloed(bool on);
    void setArmed(bool on);
    void setColour(const QColor& colour);
    /** Linear levels of the meter; repaints the meter only when the lit
        segments, the holds or the latch change. */
    void setMeter(float left, float right, float peakLeft, float peakRight, bool clipLatched);
    /** Forgets the drawn meter so the next setMeter repaints it (header out of view). */
    void dropMeterPicture() { meterStale = true; }
    /** The meter column at the right edge. */
    QRect meterRect() const;
    /** The editor icon and its action id (simple workflow only). */
    void setEditorAction(const QString& icon, const QString& actionId);

    int trackIndex = -1;         // the track the header shows
    QString modelName;
    QString label;
    bool folder = false;
    bool folderCollapsed = false;
    int rowHeight = 72;
    int innerMargin = 8;
    int dropMark = 0;
    QString badgeText;
    bool badgeShown = false;
    bool badgeMarker = false;
    double gain = 1.0;
    bool muted = false;
    bool soloed = false;
    bool armed = false;
    QColor colour;
    QString editorIcon, editorActionId;
    int laneKind = 0;
    int meterLit[2] = { 0, 0 };   // lit segments, left and right
    int meterHold[2] = { 0, 0 };  // hold segment, 0 when at or below the lit ones
    bool meterClip = false;
    bool meterStale = true;
    int meterRepaints = 0;

    /** The folder arrow's and the buttons' areas, in header coordinates. */
    QRect arrowRect() const;
    QRect muteRect() const;
    QRect soloRect() const;
    QRect armRect() const;

signals:
    void colorChangeRequested(int index, const QColor& colour);
    void armToggleRequested(int index, bool armed);
    void muteToggleRequested(int index, bool mute);
    void soloToggleRequested(int index, bool solo);
    void muteSoloEdited(int index);
    void fxRequested(int index, const QPoint& globalPos);
    void inputChipRequested(int index, const QPoint& globalPos);
    void renameRequested(int index, const QString& name);
    void pluginDropped(int index, const QString& uidOrPath);
    void sampleDropped(int index, const QString& path);
    void contextMenuRequested(int index, const QPoint& globalPos);
    void automationCollapseToggled(int index, bool collapsed);
    void folderCollapseToggled(int index, bool collapsed);
    void selectRequested(int index, Qt::KeyboardModifiers modifiers);
    void headerDragHover(int from, int to, int zone);
    void headerDragDropped(int from, int to, int zone);
    void headerDragCancelled();
    void volumeGestureBegan(int index);
    void volumeEdited(int index, double gain);
    void meterClipClearRequested(int index);
    void listenRequested(int index, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintMeter(QPainter& p) const;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
};
