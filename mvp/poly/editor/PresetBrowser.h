#pragma once
/*
 * mpoly::PresetBrowser: the drawer in which sounds are found, chosen,
 * auditioned, saved, starred and deleted. Side mode is 420 wide with category
 * chips over the list; full mode is 1600 wide with a category rail, column
 * heads and a description of the sound under the pointer. The list, counts and
 * texts come from the editor's sound library. GUI thread.
 */

#include "mvp/poly/PresetStore.h"

#include <QRect>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <utility>
#include <vector>

class QLineEdit;
class QMenu;
class QTimer;

namespace mpoly {

class BarButton;
class PolyEditor;

/** The labelled lines that describe a sound in words ("Osc 1", "8', Saw"). */
std::vector<std::pair<QString, QString>> describeSound(const SoundValues& values);

class PresetBrowser final : public QWidget {
public:
    explicit PresetBrowser(PolyEditor* editor);

    void rebuildList();
    void layoutPanel();
    void setFullMode(bool on);
    bool fullMode() const { return full_; }
    int rowHeight() const { return full_ ? 32 : 34; }
    int rowAt(QPoint p) const;
    QRect starRect(int row) const;
    void scrollToRow(int row, bool centre);
    void scrollToCurrent();
    void stepSelection(int delta);
    void chooseEntry(const SoundEntry& entry);
    void saveFromFields();
    void showFlash(const QString& text);
    void selectCategory(int index);
    /** The entry's menu (favourite, and for a user sound Show in Folder and Delete...). */
    QMenu* buildContextMenu(const SoundEntry& entry);
    void scrollTick();
    void setAuditionLamp(bool on);

    const QStringList& categories() const { return categories_; }
    const std::vector<int>& counts() const { return counts_; }
    const std::vector<QRect>& categoryRects() const { return categoryRects_; }
    const std::vector<SoundEntry>& entries() const { return entries_; }
    QRect listRect() const { return listRect_; }
    QString flash() const { return flash_; }
    /** What an empty list says, by the selected category. */
    QString emptyListText() const;
    QLineEdit* searchField() const { return search_; }
    QLineEdit* nameField() const { return name_; }
    double scroll() const { return scroll_; }
    double scrollTarget() const { return target_; }
    int selectedCategory() const { return selected_; }

    /** Opens a folder with the desktop's handler; tests replace it. */
    std::function<void(const QString&)> openFolder;
    /** Asks before a delete; tests replace it. */
    std::function<bool(const QString& name)> confirmDelete;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool admits(int category, const SoundEntry& e) const;
    bool isPlaying(const SoundEntry& e) const;
    double clampScroll(double y) const;
    void paintChips(QPainter& p);
    void paintRail(QPainter& p);
    void paintList(QPainter& p);
    void paintRow(QPainter& p, const SoundEntry& e, const QRect& r, bool hovered, int index);
    void paintDescription(QPainter& p);
    void toggleFull();
    void toggleAudition();

    PolyEditor* editor_;
    QLineEdit* search_;
    QLineEdit* name_;
    BarButton* save_;
    BarButton* close_;
    BarButton* size_;
    BarButton* audition_;
    QTimer* scrollTimer_;
    QTimer* flashTimer_;
    QStringList categories_;
    std::vector<int> counts_;
    std::vector<QRect> categoryRects_;
    std::vector<SoundEntry> entries_;
    QRect listRect_, saveArea_;
    int libraryHeadingY_ = 64, kindsHeadingY_ = 0;
    int selected_ = 0;
    int hoveredCategory_ = -1, hoveredRow_ = -1;
    bool overStar_ = false;
    bool full_ = false;
    double scroll_ = 0, target_ = 0, lastStep_ = 0;
    QString flash_;
};

} // namespace mpoly
