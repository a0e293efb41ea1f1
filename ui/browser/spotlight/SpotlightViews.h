#pragma once
// The overlay's child views as far as the overlay drives them: the rail of
// sections, the card grid with its format fan, the result list, the options
// bar, the destination hint and the fader. They keep what they are handed and
// report presses through their callbacks. [[ gui_thread ]]

#include "ui/browser/spotlight/SpotlightEntry.h"
#include "ui/browser/spotlight/SpotlightKit.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <functional>
#include <memory>

namespace spotlight {

/** The callbacks the grid and the list share. */
struct EntryViewCalls {
    std::function<const Entry*(int)> entryAt;
    std::function<void(int)> activate;
    std::function<void(int, const QPoint&)> contextMenu;
    std::function<void()> selectionChanged;
};

class RailView : public QWidget
{
public:
    struct Row {
        bool header = false;
        QString key;
        QString label;
        int count = 0;
    };
    explicit RailView(QWidget* parent = nullptr);
    void setRows(const QList<Row>& rows, const QString& currentKey);
    QList<Row> rows;
    QString currentKey;
    std::function<void(const QString&)> choose;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class GridView : public QWidget
{
public:
    struct Group {
        QString title;
        QString subtitle;
        QList<int> entries;
    };
    explicit GridView(QWidget* parent = nullptr);

    /** Takes the groups and scrolls to the top. */
    void setGroups(const QList<Group>& groups);
    QList<Group> groups;

    /** Every entry index of the groups in order. */
    QList<int> cardOrder() const;
    /** The entry index of the current card, -1 for none. */
    int currentCard = -1;
    int columns = 4;
    /** Left, Right, Up and Down move the current card (the first when there is none); true when used. */
    bool moveByKey(int key);

    // The format fan over a card: choice 0 is the entry itself, k its other format k - 1.
    void openFan(int entry);
    bool fanOpen() const { return m_fanEntry >= 0; }
    int fanChoice = 0;
    int fanChoiceCount() const;
    void closeFan();
    void chooseFanChoice(int choice);

    void restartReveal() { ++reveals; }
    int reveals = 0;
    double scrollTop = 0;

    EntryViewCalls calls;
    std::function<void(int entry, int choice)> formatChosen;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_fanEntry = -1;
};

class ResultsView : public QWidget
{
public:
    struct Row {
        bool header = false;
        QString title;
        int entry = -1;
        QString note;
    };
    explicit ResultsView(QWidget* parent = nullptr);

    /** Takes the rows, scrolls to the top and makes the first item row current. */
    void setRows(const QList<Row>& rows);
    QList<Row> rows;
    /** The current row (an item row), -1 for none. */
    int current() const { return m_current; }
    void setCurrent(int row);
    QString emptyText;

    void restartReveal() { ++reveals; }
    void clearRowCache() { ++cacheClears; update(); }
    int reveals = 0;
    int cacheClears = 0;

    EntryViewCalls calls;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_current = -1;
};

/** "Effects", "Instruments", "All". */
QString kindLabel(int index);

class OptionsBar : public QWidget
{
public:
    explicit OptionsBar(QWidget* parent = nullptr);
    int kindIndex = 0;
    int effectCount = 0;
    int instrumentCount = 0;
    bool locked = false;
    QString formatLabel;
    QString makerLabel;
    bool rescanOffered = false;
    std::function<void(int)> kindChosen;
    std::function<void(const QPoint&)> formatPressed;
    std::function<void(const QPoint&)> makerPressed;
    std::function<void()> rescanPressed;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** The "You choose where it goes" bubble under the search field. */
class DestinationHint : public QWidget
{
public:
    DestinationHint(const QString& title, const QString& body, QWidget* parent = nullptr);
    std::function<void()> callback;
    QString title;
    QString body;
    double arrowX = 40;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

/** A picture of a region fading out with a drift. */
class Fader : public QWidget
{
public:
    Fader(const QPixmap& picture, double drift, int durationMs, QWidget* parent);
    void start();
    QPixmap picture;
    double drift = 0;
    int duration = 150;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QElapsedTimer m_elapsed;
    std::unique_ptr<Pulse> m_pulse;
};

} // namespace spotlight
