#pragma once
// The recent versions popup: kept versions of a project as picture cards,
// five to a row, under a header with a link; a click on a card picks that
// version. The date texts of version views live here too. [[ gui_thread ]]

#include "model/VersionEntry.h"

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QSet>
#include <QWidget>

#include <functional>

namespace recentversions {

/** The version's name, else its label, else "Today, HH:mm", "Yesterday, HH:mm",
    the weekday, "d MMMM" or "d MMM yyyy" with ", HH:mm", in English. */
QString versionDateHeading(const projectversions::Entry& entry, const QDateTime& now);
QString versionDateHeading(const projectversions::Entry& entry);
/** "%1:%2" minutes and two-digit seconds; negative gives "0:00". */
QString clockText(double seconds);
/** "Today %1" / "Yesterday %1" (HH:mm), "MMM d" this year, else "MMM d, yyyy". */
QString shortDateLabel(const QDateTime& time, const QDateTime& now);

class Popup : public QWidget
{
public:
    Popup(const QList<projectversions::Entry>& entries, int width, QWidget* parent);

    std::function<void(const projectversions::Entry&)> onPick;
    std::function<void()> onSeeAll;
    std::function<void()> onClosed;
    std::function<QDateTime()> now; // the clock of the card labels; the current time when unset
    QString seeAllText;
    QString headerText;
    QRect anchor; // global

    const QList<projectversions::Entry>& entries() const { return m_entries; }
    int cardWidth() const { return m_k; }
    int pictureHeight() const { return m_p; }
    int visibleCount() const;
    int gridHeight() const;
    int viewHeight() const;
    bool expanded = false;
    int hoverIndex = -1;
    bool linkHovered = false;
    int scroll = 0;

    QRect cardRect(int index) const;
    QRect linkRect() const;
    int cardAt(const QPoint& p) const;
    void place();
    void refreshHeight();
    /** Picks a version as a click on its card does. */
    void pick(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPixmap cardPicture(int index, const QSize& size);
    bool showsLink() const;
    QList<projectversions::Entry> m_entries;
    QList<QPixmap> m_pictures;
    QSet<int> m_failed;
    int m_k = 0;
    int m_p = 0;
};

} // namespace recentversions
