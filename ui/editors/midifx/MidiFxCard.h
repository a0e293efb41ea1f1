#pragma once
// One effect of an instrument's MIDI effect chain in the effects panel: a
// 32 px header (on/off dot, name, summary, picture, grip, close) and, when
// open, one row per setting. The card edits its own copy of the effect and
// reports every change; it never touches the chain. [[ gui_thread ]]

#include "model/edits/MidiFxChain.h"
#include "ui/editors/midifx/MidiFxControls.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

#include <cstdint>
#include <functional>

class QPainter;

namespace midifxui {

/** The segment of a note-value row for a rate setting: 5, 8, 9, 11, 12, 14 give 0..5; else -1. */
int rateSegmentForSetting(double rate);

/** The bars' value texts. */
namespace valuetext {
QString semitones(double v);
QString wholeNumber(double v);
QString percent(double v);
QString percentOrOff(double v);
QString signedNumber(double v);
QString spread(double v);
QString chance(double v);
QString pitchRange(double v);
} // namespace valuetext

class Card : public QWidget
{
public:
    using Changed = std::function<void(const midifx::Effect&, const QString&, std::uint64_t)>;

    class RowLabel : public QWidget
    {
    public:
        RowLabel(const QString& text, QWidget* parent);
        QString text;

    protected:
        void paintEvent(QPaintEvent*) override;
    };

    Card(const midifx::Effect& effect, bool open, Changed changed, std::function<void()> toggleOpen,
         std::function<void()> remove, std::function<void(int)> move, QWidget* parent);

    const midifx::Effect& effect() const { return m_effect; }
    /** The panel's in-place refresh: a new copy of the same kind. */
    void setEffect(const midifx::Effect& effect) { m_effect = effect; }
    bool isOpen() const { return m_open; }
    /** Fixed height: 32 closed; open 44 + 22 per row + 6 between rows. */
    static int heightFor(bool open, int rows);
    int rowCount() const { return m_rowCount; }

    void setSetting(int slot, float value, const QString& undoText, std::uint64_t mergeKey);
    void syncControls();
    void paintGlyph(QPainter& p, const QRectF& r) const;

    /** The body's rows in order: the label and the control. */
    struct Row {
        QString label;
        QWidget* control = nullptr;
    };
    const QList<Row>& rows() const { return m_rows; }
    /** The control of the row with this label, or null. */
    QWidget* control(const QString& label) const;

    static QRectF dotRect() { return QRectF(10, 9, 14, 14); }
    static QRectF dotHitRect() { return QRectF(5, 1, 24, 30); }
    QRectF glyphRect() const { return QRectF(width() - 92, 6, 36, 20); }
    QRectF gripRect() const { return QRectF(width() - 48, 0, 22, 32); }
    QRectF closeRect() const { return QRectF(width() - 26, 0, 22, 32); }
    /** The summary's rectangle, empty when there is no room for it. */
    QRectF summaryRect() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void buildBody();
    QWidget* addRow(const QString& label, QWidget* control);
    ValueBar* bar(double minimum, double maximum, double resetValue, bool centred, std::function<QString(double)> format,
                  int slot, const QString& undoText);
    Segmented* segments(const QStringList& labels, std::function<void(int)> chosen);
    Picker* picker(const QStringList& items, std::function<void(int)> chosen);
    Segmented* rateRow(int slot, const QString& undoText);
    void chooseChord(int row);

    Changed m_changed;
    std::function<void()> m_toggleOpen;
    std::function<void()> m_remove;
    std::function<void(int)> m_move;
    midifx::Effect m_effect;
    bool m_open = false;
    bool m_hovered = false;
    bool m_closeHovered = false;
    bool m_pressed = false;
    bool m_gripPressed = false;
    int m_rowCount = 0;
    QVBoxLayout* m_body = nullptr;
    QList<Row> m_rows;
};

} // namespace midifxui
