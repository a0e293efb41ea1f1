#pragma once

// Small widgets of the main window's shell: the two splitter kinds, the
// track-height box (from the timeline), the "+ Add Track" footer button, the frameless tool window
// and the "New Pattern" strip button. GUI thread only.

#include "ui/timeline/TrackHeightBox.h"

#include <QPoint>
#include <QPushButton>
#include <QSplitter>
#include <QSplitterHandle>
#include <QWidget>

#include <functional>
#include <vector>

class QMenu;
class QLabel;
class QSizeGrip;
class QVariantAnimation;

/** The grip handle: a panel strip with three pills that light on hover. */
class GripSplitterHandle : public QSplitterHandle
{
public:
    GripSplitterHandle(Qt::Orientation orientation, QSplitter* parent);

    bool hovered = false;
    bool pressed = false;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class GripSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override;
};

/** A handle that draws nothing; a zero-width one keeps a 1 px mask so that
    its grab area still works. */
class SeamSplitterHandle : public QSplitterHandle
{
public:
    using QSplitterHandle::QSplitterHandle;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent*) override {}
};

class SeamSplitter : public QSplitter
{
public:
    using QSplitter::QSplitter;

protected:
    QSplitterHandle* createHandle() override;
};

/** "+ Add Track" under the track headers, with an animated hover. */
class AddTrackFooterButton : public QPushButton
{
public:
    explicit AddTrackFooterButton(QWidget* parent = nullptr);

    QVariantAnimation* hoverAnimation = nullptr;
    double hoverValue = 0.0;

    /** Animates the hover to `target` at `msPerUnit` per whole unit. */
    void animateHover(double target, int msPerUnit);

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/** A frameless, themed tool window moved by its own title bar; callers put
    their widgets into `content` (a vertical layout without margins). Built hidden. */
class DawToolWindow : public QWidget
{
public:
    DawToolWindow(const QString& title, QWidget* parent = nullptr);

    QWidget* titleBar = nullptr;
    QLabel* titleLabel = nullptr;
    QWidget* content = nullptr;
    QSizeGrip* sizeGrip = nullptr; // made the first time the window becomes resizable
    bool resizable = false;
    bool dragging = false;
    QPoint dragOffset;

    /** Shows or hides the 14 x 14 corner grip, making it the first time. */
    void setResizable(bool on);
    void placeSizeGrip();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

/** The "New Pattern" strip button: it stretches inside the patterns header. */
class PatternNewStripButton : public QPushButton
{
public:
    explicit PatternNewStripButton(QWidget* parent = nullptr);
    /** 160 x 32 in the patterns header zone, else the push button's own. */
    QSize sizeHint() const override;
    /** 110 x 32 in the patterns header zone, else the push button's own. */
    QSize minimumSizeHint() const override;
    /** The parent is the patterns header zone; there the button draws itself as a strip. */
    bool isInHeaderZone() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};
