#pragma once
// Small widgets of the piano roll's header: the capture button (polls its two
// questions every 250 ms while shown), the instrument-window and options
// buttons, the instrument box's delegate, the track chooser that refreshes
// itself before it drops down, and an event filter that runs one function.
// GUI thread only.

#include <QAbstractButton>
#include <QAbstractItemDelegate>
#include <QComboBox>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <functional>

class FnEventFilter : public QObject
{
public:
    FnEventFilter(QObject* parent, std::function<bool(QObject*, QEvent*)> fn);
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::function<bool(QObject*, QEvent*)> fn;
};

class RollCaptureButton : public QAbstractButton
{
public:
    explicit RollCaptureButton(QWidget* parent = nullptr);

    /** Asks both questions once; repaints only when an answer changed. */
    void poll();
    QSize sizeHint() const override { return { 30, 26 }; }

    std::function<bool()> windowOpen;
    std::function<bool()> hasNew;
    QTimer pollTimer;
    bool isWindowOpen = false;
    bool isNew = false;
    int repaints = 0; // repaints asked by poll, for tests

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class RollEditorButton : public QAbstractButton
{
public:
    explicit RollEditorButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 26, 26 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

class RollOptionsButton : public QPushButton
{
public:
    explicit RollOptionsButton(QWidget* parent = nullptr);

    /** The three bars of the icon about `centre`, on whole device pixels at `ratio`. */
    static std::array<QRectF, 3> barRects(const QPointF& centre, qreal ratio);

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** Paints the instrument box's rows (RollInstrumentDelegate.cpp); takes ownership of the box's own delegate. */
class RollInstrumentDelegate : public QAbstractItemDelegate
{
public:
    RollInstrumentDelegate(QAbstractItemDelegate* inner, QObject* box);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    QAbstractItemDelegate* inner = nullptr;
    QObject* box = nullptr;
};

/** A combo box that calls its hook at the start of every popup. */
class TrackBox : public QComboBox
{
public:
    using QComboBox::QComboBox;
    void showPopup() override;

    std::function<void()> beforePopup;
};
