#pragma once
// The MIDI effects panel of an instrument, at the top of the mixer's inserts
// section: a heading with "+ Add", the written and played notes, and one card
// per effect. It never owns the chain: it reads it through its hooks and hands
// every change back as a whole new chain; the window answers with refresh().
// [[ gui_thread ]]

#include "ui/midifx/MidiFxPanelHooks.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <functional>

class QVBoxLayout;
class QMenu;

namespace midifxui {

class Card;
class Preview;

class Panel : public QWidget
{
public:
    class Heading : public QWidget
    {
    public:
        explicit Heading(QWidget* parent);
        std::function<void(QPoint)> add;
        bool canAdd = true;
        bool addHovered = false;
        QRect addRect() const { return QRect(width() - 52, 1, 52, 21); }

    protected:
        void paintEvent(QPaintEvent*) override;
        void mouseMoveEvent(QMouseEvent* event) override;
        void mousePressEvent(QMouseEvent* event) override;
        void leaveEvent(QEvent*) override;
    };

    class Hint : public QWidget
    {
    public:
        explicit Hint(QWidget* parent);
        static QString text();

    protected:
        void paintEvent(QPaintEvent*) override;
    };

    explicit Panel(QWidget* parent = nullptr);

    /** Binds the panel to an instrument (0 with empty hooks unbinds); another id closes every card. */
    void setTarget(std::int32_t id, Hooks hooks);
    /** The mixer inspector's older name for setTarget. */
    void setContext(std::int32_t pluginId, const Hooks& hooks);
    void rebuild();
    /** After every change of the bound chain: cards in place when kinds and order hold, else a rebuild. */
    void refresh();
    void refreshPreview();
    void showAddMenu(QPoint globalPosition);
    void moveCard(int from, int globalY);
    void removeCard(int index);
    void dropExpanded(int index);

    std::int32_t pluginId() const { return m_target; }
    int contextCalls() const { return m_contextCalls; }
    const QList<Card*>& cards() const { return m_cards; }
    const QSet<int>& expanded() const { return m_expanded; }
    Preview* preview() const { return m_preview; }
    Heading* heading() const { return m_heading; }
    Hint* hint() const { return m_hint; }
    bool refreshTimerActive() const { return m_refreshTimer.isActive(); }

    /** The add menu's items in order: (text, kind), kind 0 for the separator. */
    static QList<std::pair<QString, int>> addMenuItems();
    /** Seam: runs the add menu and returns the chosen kind (0 none); null runs a QMenu. */
    std::function<int(QMenu&)> runAddMenu;

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    Hooks m_hooks;
    std::int32_t m_target = 0;
    QVBoxLayout* m_layout = nullptr;
    Heading* m_heading = nullptr;
    Hint* m_hint = nullptr;
    Preview* m_preview = nullptr;
    QList<Card*> m_cards;
    QSet<int> m_expanded;
    QTimer m_refreshTimer;
    bool m_rebuildPending = false;
    int m_contextCalls = 0;
};

} // namespace midifxui
