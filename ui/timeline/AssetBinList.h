#pragma once
// The sample list of the left sidebar: one row per audio file of the project,
// with group header rows whose sounds follow them. Rows are reordered by
// dragging (the move itself is the window's, asked for after the drop
// returns), files from the computer are dropped in, and sounds drag out onto
// the timeline. The list changes the project only through its calls.
// [[ gui_thread ]]

#include <QListWidget>

#include <functional>

class QMimeData;
class QPaintEvent;

/** Where an internal drag of the bin would land. */
struct BinDropSlot
{
    int row = -1;       // the row the dragged rows go before; -1 none
    QString group;      // the group they join; empty: ungrouped
    int y = -1;         // the indicator line in viewport pixels; -1 none
    bool operator==(const BinDropSlot&) const = default;
};

class AssetBinList : public QListWidget
{
    Q_OBJECT
public:
    /** Item data of the rows. */
    enum Role {
        PathRole = Qt::UserRole,          // the file path
        CreatedNameRole = Qt::UserRole + 62,
        GroupKeyRole = Qt::UserRole + 63, // the group the row belongs to
        GroupHeaderRole = Qt::UserRole + 64,
        GroupCollapsedRole = Qt::UserRole + 65,
        GroupCountRole = Qt::UserRole + 66,
    };
    static constexpr const char* kAssetType = "application/x-morvellan-bin-asset";
    static constexpr const char* kGroupType = "application/x-morvellan-bin-group";

    /** What the list asks of the window; unset calls do nothing. */
    struct Calls
    {
        std::function<void(const QString& text, int row, const QString& group)> moveItem;
        std::function<bool(const QString& path)> addFileOnce;
        std::function<void(QListWidgetItem* row)> removeItem;
    };

    explicit AssetBinList(QWidget* parent = nullptr);
    void setCalls(Calls calls) { m_calls = std::move(calls); }

    /** Any local file of the drag is a sound or video file. */
    static bool dragHoldsMediaFile(const QMimeData* mime);
    /** A drag that this list started, of a sound or of a group. */
    bool isInternalBinDrag(const QDropEvent* event) const;
    /** Where a drag at a viewport point lands; a group drag never lands inside a group. */
    BinDropSlot dropSlotAt(const QPoint& point, bool groupDrag) const;
    /** The row just after the group's last sound; -1 for an unknown group. */
    int groupEndRow(const QString& groupId) const;
    const BinDropSlot& dropSlot() const { return m_slot; }
    /** Replaces the drag source test (scripted drags have none); unset: the event's source. */
    static std::function<const QObject*(const QDropEvent*)>& dragSourceOf();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    /** The indicator y under the lowest shown sound of a group, -1 when none. */
    int belowGroup(const QString& groupId) const;
    void resetSlot();

    Calls m_calls;
    BinDropSlot m_slot;
};

/** The empty state both bins paint: three ghost cards of height cardHeight (waveforms
    or note bars) over a title and a body text. */
void paintBinEmptyState(QWidget* widget, int cardHeight, bool waveformCards, const QString& title,
                        const QString& body);
