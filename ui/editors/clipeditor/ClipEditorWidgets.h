#pragma once
// The clip editor's small widgets: the strip's on/off switch, the header's
// waveform/notes switch, the Controls help sheet and its placement, the
// zoom-and-scroll bar under the canvas, the strip's rows, headings and
// dividers, and two drawing and menu helpers. [[ gui_thread ]]

#include "ui/kit/ScrollExtendBar.h"

#include <QAbstractButton>
#include <QPointer>
#include <QPolygonF>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class ClipWaveformCanvas;
class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPainter;

/** The strip's on/off switch: a 30 x 16 pill with a round thumb. */
class SwitchButton : public QAbstractButton
{
public:
    explicit SwitchButton(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
};

/** The header's two-state switch: waveform (left half) or notes (right half). */
class ClipViewSwitch : public QWidget
{
public:
    explicit ClipViewSwitch(QWidget* parent = nullptr);

    std::function<void(bool notes)> onChanged;
    bool notes = false;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

/** One row of the help sheet: a gesture and what it does, or a section heading. */
struct ControlRow {
    QString gesture;
    QString meaning;
    bool heading = false;
};

/** The rows of the waveform view's help and of the notes view's help. */
std::vector<ControlRow> waveformControlRows();
std::vector<ControlRow> pitchViewControlRows();

/** The pop-up listing every mouse and key gesture of the editor; deletes itself when closed. */
class ClipControlsSheet : public QWidget
{
public:
    ClipControlsSheet(std::vector<ControlRow> rows, QWidget* parent);
    ~ClipControlsSheet() override;

    std::vector<ControlRow> rows;
    int keyWidth = 0;

protected:
    void paintEvent(QPaintEvent* event) override;
};

/** Opens the sheet under (or above) the button, right-aligned, inside the screen; the button
    stays checked while it is open. */
ClipControlsSheet* showControlsSheet(QWidget* panel, QAbstractButton* button, bool pitchMode);

/** Where the sheet goes for a button's rectangle on screen and the screen's available area. */
QPoint controlsSheetPosition(const QRect& buttonGlobal, const QSize& sheet, const QRect& available);

/** The scroll bar under the canvas: its range is the canvas's length, its span the visible span. */
class ClipEditorScrollBar : public ScrollExtendBar
{
public:
    explicit ClipEditorScrollBar(QWidget* parent = nullptr);
    void setCanvas(ClipWaveformCanvas* canvas);
    ClipWaveformCanvas* canvas() const { return boundCanvas; }

    bool hasView() const override;
    double contentLength() const override;
    double visibleSpan() const override;
    double scrollPosition() const override;
    void applyScroll(double start) override;
    void applyView(double span, double start) override;
    double minVisibleSpan() const override;
    double maxVisibleSpan() const override;

private:
    QPointer<ClipWaveformCanvas> boundCanvas;
};

QWidget* makeControlRow(QWidget* parent);
QLabel* makeControlHeading(const QString& text, QWidget* parent);
QFrame* makeControlDivider(QWidget* strip, bool vertical);

/** A menu entry whose trigger runs `run` with its text; a shortcut text is shown (widget context). */
QAction* addShortcutAction(QMenu* menu, const QString& text, const QString& shortcutText,
                           std::function<void(const QString&)> run);

/** Draws the collected points as one polyline when there are two or more, then empties them. */
void flushPolyline(QPolygonF& polygon, QPainter& painter);
