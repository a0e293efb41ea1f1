#pragma once
// The browser level that lists the installed instruments or effects: one row
// per plug-in in its preferred format (the others kept under it), grouped by
// type or vendor, with the editor's picture under the name when there is one.
// A click shows the plug-in in the browser's footer, a double click loads it, a
// drag carries it to a track, a right click opens the row menu. The panel talks
// to the browser only through its three callbacks. [[ gui_thread ]]

#include <QHash>
#include <QMap>
#include <QPixmap>
#include <QSet>
#include <QString>
#include <QStyledItemDelegate>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QToolButton;
struct PluginDescriptor;
namespace pluginbrowser { class PluginTreeView; }

namespace browsernav {

/** What the browser's footer shows: kind 0 nothing, 1-4 a plug-in by format. */
struct Selection
{
    int kind = 0;
    QString name;
    QString path;
    QString id;
    QString vendor;
    QString category;
    bool operator==(const Selection&) const = default;
};

enum PluginListRole : int {
    PathRole = 256,
    IdRole = 257,
    VendorRole = 258,
    FormatRole = 259,
    PicturePathRole = 260,
    OtherFormatsRole = 261,
    FormatLabelRole = 262,
    FavoriteRole = 272,
    FavoriteKeyRole = 273,
};

struct PluginListRow
{
    QString name;
    QString path;
    QString id;
    QString vendor;
    QString favoriteKey;
    int format = 2; // 1 VST3, 2 VST2, 3 CLAP, 4 built in
    QString picturePath;
    QString formatLabel;
    QVariantList otherFormats;             // [label, path, id] per merged format
    std::vector<PluginListRow> alternates; // those rows whole, in catalogue order
};

/** The row of a catalogue entry; false when it has no path, stock or CLAP id. */
bool pluginListRowFor(const PluginDescriptor& entry, PluginListRow* row);
/** 4 stock, 3 CLAP id, else by suffix: .vst3 1, .clap 3, .mvp 4, anything else 2. */
int pluginListFormat(const PluginDescriptor& entry);
/** Keeps one row per plug-in in its preferred format. */
void mergePluginFormats(std::vector<PluginListRow>& rows);
/** Base name and rank of a channel variant: Stereo 0, plain 1, Mono/Stereo 2, Mono 3. */
std::pair<QString, int> monoStereoBase(const QString& name);
/** The text left of the last "  (" when past the first character. */
QString stripCountSuffix(const QString& text);
QString formatIconPath(int format);

class PluginRowDelegate : public QStyledItemDelegate
{
public:
    explicit PluginRowDelegate(QAbstractItemView* view);
    ~PluginRowDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize pictureSize(double aspect, const QModelIndex& index) const;
    QPixmap roundedPicture(const QString& picturePath, const QSize& size, double pixelRatio) const;
    void forgetPictures(const QString& picturePath);
    /** The row's picture aspect: negative none, else the stored one or 1.6 while it loads. */
    double rowAspect(const QString& picturePath) const;

    QAbstractItemView* view = nullptr;
    mutable QHash<QString, QPixmap> pixmaps;
};

class PluginListPanel : public QWidget
{
public:
    PluginListPanel(bool instruments, QWidget* parent = nullptr);
    ~PluginListPanel() override;

    std::function<void(const Selection&)> selectionCallback;
    std::function<void(const QString& path, const QString& id)> activationCallback;
    std::function<void(const QString& path, bool)> isolationCallback;

    bool instruments = false;
    int sortMode = 3;
    pluginbrowser::PluginTreeView* tree = nullptr;
    QStandardItemModel* model = nullptr;
    QList<std::pair<QToolButton*, int>> sortButtons;
    QFrame* scanBanner = nullptr;
    QLabel* scanText = nullptr;
    QPushButton* scanButton = nullptr;
    QLabel* activityLine = nullptr;
    PluginRowDelegate* delegate = nullptr;
    int landingListenerId = 0;
    QSet<QString> landedPictures;
    bool flushScheduled = false;

    /** Tests: sees the row menu instead of running it and names the action to take (null: none). */
    std::function<QAction*(QMenu*)> menuRunner;

    void rebuild();
    void rebuildKeepingView();
    void setSortMode(int mode);
    void styleSortButtons();
    QMap<QString, QVariant> report() const;
    void onRowClicked(const QModelIndex& index);
    void onRowDoubleClicked(const QModelIndex& index);
    void showRowMenu(const QPoint& position);
    void runScan();
    void flushLandedPictures();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildSortRow();
    void buildScanBanner();
    void buildActivityLine();
    QStandardItem* makeFolderItem(const QString& text) const;
    QStandardItem* makeRowItem(const PluginListRow& row) const;
    void appendRowGroups(QStandardItem* parent, const std::vector<PluginListRow>& rows);
    void collapsePluginGroups();
};

/** Sets the activity line of every plug-in list under the root. */
void setPluginActivityText(QWidget* root, const QString& text);
/** The activity text lists show when they are built. */
QString& pluginActivityText();
/** The full scan the Scan button runs; tests replace it. */
std::function<void()>& pluginListScanner();

} // namespace browsernav
