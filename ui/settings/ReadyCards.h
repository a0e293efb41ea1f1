#pragma once

// The widgets of the Ready to Open page: the banner with the master switch
// and three figures, one card per listed plug-in with its switch, status and
// menu, the dashed "Add a plug-in" card, and the column that holds them and
// follows the ready copies every 400 ms. GUI thread only.

#include "ui/settings/ReadyList.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace readypage {

struct Hooks
{
    std::function<void(bool on)> setKeepSlowReady;
    std::function<void(const QString& path, bool on)> setEnabled;
    std::function<void(const QString& path)> removeFromList;
    std::function<void(const QString& path)> resume;
    std::function<void(const QString& path, bool on)> setAlwaysReady;
    std::function<void(QWidget* asker)> addPlugin;
};

/** The switch of the banner and the cards. */
void paintToggleSwitch(QPainter& painter, const QRectF& rect, bool on, bool enabled, double hover);

class Hero : public QWidget
{
    Q_OBJECT
public:
    explicit Hero(const Hooks* hooks, QWidget* parent = nullptr);

    /** The master switch's area, grown by 6 each way. */
    QRectF switchArea() const;

    const Hooks* hooks;
    bool keepSlow = true;
    bool switchHovered = false;
    int readyCount = 0;
    int enabledCount = 0;
    std::int64_t readyBytes = 0;
    std::int64_t savedMs = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

class Card : public QWidget
{
    Q_OBJECT
public:
    explicit Card(const Hooks* hooks, QWidget* parent = nullptr);

    struct Status
    {
        QString text;
        QColor colour;
        bool pulses = false;
    };
    Status statusLabel() const;

    /** Copies the entry; the picture is looked up again when the name changed. */
    void setEntry(const ReadyEntry& entry, bool keepSlow);
    const ReadyEntry& entry() const { return m_entry; }

    /** The card switch's area (grown 4 across, 6 down) and the "..." button. */
    QRectF switchArea() const;
    QRectF menuButtonArea() const;
    /** "Always Keep Ready", "Resume", "Remove from List" at a global position. */
    void showMenu(const QPoint& globalPos);

    const Hooks* hooks;
    bool keepSlow = true;
    double hover = 0.0;
    double hoverTarget = 0.0;
    int hoverPart = 0; // 0 none, 1 switch, 2 "..."

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void hoverStep();
    QPixmap picture(const QSize& size);

    ReadyEntry m_entry;
    QPixmap m_picture;
    QPixmap m_scaled;
    QSize m_scaledFor;
    bool m_lookedUp = false;
    QTimer m_hoverTimer;
};

class AddCard : public QWidget
{
    Q_OBJECT
public:
    explicit AddCard(const Hooks* hooks, QWidget* parent = nullptr);

    const Hooks* hooks;
    bool hovered = false;
    bool enabled = true;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

class Panel : public QWidget
{
    Q_OBJECT
public:
    Panel(const Hooks& hooks, QWidget* parent = nullptr);
    ~Panel() override;

    Hero* hero() const { return m_hero; }
    AddCard* addCard() const { return m_addCard; }
    const QList<Card*>& cards() const { return m_cards; }
    QTimer& refreshTimer() { return m_refresh; }
    QTimer& animationTimer() { return m_animation; }

private:
    friend void rebuildCards(Panel* panel);

    Hooks* m_hooks;
    QVBoxLayout* m_layout;
    Hero* m_hero;
    AddCard* m_addCard;
    QList<Card*> m_cards;
    int m_insertAt = 0;
    QTimer m_refresh;
    QTimer m_animation;
};

/** Follows the list: keeps the cards while the same plug-ins are listed in the
    same order, else makes them anew; updates figures and timers. */
void rebuildCards(Panel* panel);

/** The add picker's pick: asks first for an untested plug-in, then lists it. */
void addReadyPlugin(const QString& path, const QString& name);

} // namespace readypage
