#pragma once
// Delegates of sound lists: waveform rows with folder group rows and the
// clip cards of the samples bin, and the library's sound rows with cover
// tile, kind glyph, length and facts or a live waveform. Painting never
// waits: facts and covers come from the background caches. [[ gui_thread ]]

#include <QColor>
#include <QList>
#include <QModelIndex>
#include <QStyledItemDelegate>

#include <functional>

class QLabel;

namespace wfrow {

class WaveformRowDelegate : public QStyledItemDelegate
{
public:
    explicit WaveformRowDelegate(int pathRole, QObject* parent = nullptr);

    std::function<QList<float>(const QString& path)> peaksFor;
    std::function<bool(const QModelIndex&)> showsWave;
    std::function<double(const QString& path)> progressFor;
    std::function<QString(const QString& path)> labelFor;
    std::function<QColor(const QString& path)> colorFor;
    bool cardMode = false;
    std::function<bool(const QString& path)> isPlaced;
    std::function<QString(const QModelIndex&)> titleFor;
    int groupRole = -1;
    int collapsedRole = -1;
    int countRole = -1;
    int pathRole = Qt::UserRole;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    bool isGroupRow(const QModelIndex& index) const;
    /** The skin's row background ("list" or "group"; "rest", "hover" or "selected"); false when it drew none. */
    static bool paintSkinRow(QPainter* painter, const QString& kind, const QString& state, const QRectF& rect);
    /** A hovered or selected list row's background: the skin's "list" row, else a rounded fill
        of the selection or hover colour. */
    static void paintListHighlight(QPainter* painter, const QRectF& rect, bool selected, qreal radius);

    /** The text colour over a header colour blended onto the panel: dark over light, light over dark. */
    static QColor headerTextColour(const QColor& header);
    /** The label a clip card shows: "not placed" joined before the label for a clip not in the arrangement. */
    static QString cardLabel(const QString& label, bool placed);

protected:
    void paintGroup(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCard(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

/** Peaks as vertical lines over the rectangle, one per peak. */
void drawPeakLines(QPainter& painter, const QRectF& rect, const QList<float>& peaks, const QColor& colour);
/** The played part of the peaks drawn over them in the accent colour. */
void drawPeakProgress(QPainter& painter, const QRectF& rect, const QList<float>& peaks, double progress);
/** Peaks as a filled shape mirrored around the middle, the played part brighter. */
void drawPeakShape(QPainter& painter, const QRectF& rect, const QList<float>& peaks, const QColor& colour,
                   double progress);

/** Sets a status label's "state" property, restyles it and shows the text
    (elided in the middle to maxWidth when that is above 0), the full text as tooltip. */
void setRowStatus(QLabel* label, const QString& state, const QString& text, int maxWidth);

} // namespace wfrow

namespace soundpacks {

class SoundRowDelegate : public wfrow::WaveformRowDelegate
{
public:
    explicit SoundRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /** The second line's text of a row that does not play ("" while facts are read). */
    QString secondLine(const QModelIndex& index, QWidget* requester) const;
    /** The length text ("0:03"); empty without facts. */
    QString lengthText(const QModelIndex& index, QWidget* requester) const;
    /** Live bars of a playing row: the peak index of each of max(1, width / 3) bars. */
    static QList<int> liveBarIndexes(int peakCount, double boxWidth);
};

} // namespace soundpacks
