#pragma once

// The pieces every settings page is built from: a wrapping row, a check box
// whose text wraps, a scroll area that honours height-for-width, group tags
// and the row helpers. GUI thread only.

#include <QCheckBox>
#include <QLayout>
#include <QList>
#include <QScrollArea>
#include <QString>

class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;
class QHBoxLayout;

namespace ui {

/** Lays its items out on one line, leading items from the left and the rest
    against the right edge; when the line is too narrow it wraps, and the
    trailing group starts a line of its own. */
class FlowRow : public QLayout
{
public:
    FlowRow(int horizontalGap, int verticalGap);
    ~FlowRow() override;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override { return int(m_items.size()); }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    int leadingCount = 0;

private:
    int doLayout(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> m_items;
    int m_hGap;
    int m_vGap;
};

/** A check box that draws and wraps its own text; a click anywhere toggles it. */
class WrapCheckBox : public QCheckBox
{
public:
    WrapCheckBox(const QString& text, QWidget* parent = nullptr);

    QString wrapText() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    bool hitButton(const QPoint& pos) const override;
    void paintEvent(QPaintEvent* event) override;

private:
    int textIndent() const;
    int firstLineHeight() const;

    QString m_text;
};

/** Gives a height-for-width widget its true height at the viewport's width. */
class HfwScrollArea : public QScrollArea
{
public:
    explicit HfwScrollArea(QWidget* parent = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void adjustHeight();

    bool m_adjusting = false;
};

} // namespace ui

QVBoxLayout* makePageHeader(QWidget* page, const QString& title, const QString& hint);
QGroupBox* makeGroup(const QString& title, QLayout* layout);
QLabel* makeHint(const QString& text);
QLabel* makeStatusLabel(const QString& text);
QFormLayout* makeFormLayout();
void addFormRow(QFormLayout* form, const QString& label, QWidget* field);
ui::WrapCheckBox* makeCheck(const QString& text, bool checked);
QVBoxLayout* makeColumn(int spacing);
QWidget* makeDisclosureRow(const QString& text, QLabel* details);
QHBoxLayout* makeIndentedRow(QWidget* widget);
QHBoxLayout* makeFieldAlignedRow(QWidget* widget);
QVBoxLayout* makeFormWithHints(QFormLayout* form, const QList<QWidget*>& hints);
/** A small label beside the group box's title that follows it. */
QLabel* addGroupTag(QGroupBox* box, const QString& text);
/** An all-capitals title in sentence case, keeping CPU, MIDI and the like. */
QString displayGroupTitle(const QString& title);
