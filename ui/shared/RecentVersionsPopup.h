#pragma once
// The recent versions popup: kept versions of a project as picture cards,
// five to a row, under a header with a link; a click on a card picks that
// version. The date texts, the picture reading and the placing of version
// views live here too. [[ gui_thread ]]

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
/** "Today %1" / "Yesterday %1" (HH:mm), thisYearFormat this year, else "MMM d, yyyy". */
QString shortDateLabel(const QDateTime& time, const QDateTime& now,
                       const QString& thisYearFormat = QStringLiteral("MMM d"));

/** The picture file read at the device pixel ratio to cover box, cropped to it: centred across, and down too
    when centreDown, else from the top. Null when the file cannot be read. */
QPixmap coverPicture(const QString& file, const QSize& box, double ratio, bool centreDown);
/** Moves popup under anchor (global), kept 4 px inside the anchor's screen; above the anchor when it does
    not fit below. */
void placeUnder(QWidget* popup, const QRect& anchor);
/** A press outside popup closes it. Says whether the press is a left press inside, one to act on. */
bool leftPressInside(QWidget* popup, QMouseEvent* event);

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
