/*
 * Declares the reading of a layout state, its description in words and the widgets that offer it
 * for choice. The grid fills in each card's callbacks and decides which card is marked; a card
 * only reports input and paints from its own flags. Code outside changes the mark through
 * setCurrent and learns of a choice through onChosen.
 */
#pragma once

// The Workspace page's layout picker: one card per built-in window layout,
// with a miniature of the arrangement, in a grid of three columns.

#include "ui/theme/LayoutIO.h"

#include <QList>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <functional>

class QCheckBox;

namespace LayoutIO {
bool browserShown(const State& state);
bool browserOnLeft(const State& state);
// From 0 to 1; 0 also stands for a browser that isn't there.
double browserWidthFraction(const State& state);
QStringList defaultPaneOrder();
} // namespace LayoutIO

namespace LayoutPicker {

QString summaryText(const LayoutIO::State& state);
QList<QPair<QString, QString>> describeChanges(const LayoutIO::State& state);
quint64 paletteKey();

class LayoutCard : public QWidget
{
public:
    LayoutCard(const LayoutIO::NamedLayout& layout, int index, QWidget* parent);
    ~LayoutCard() override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

    std::function<void()> activate;
    std::function<void(int)> moveFocus;
    LayoutIO::NamedLayout layout;
    int index = 0;
    // Set by the grid's setCurrent, which also asks for the repaint; writing it alone changes
    // nothing on screen.
    bool selected = false;
    bool hovered = false;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QPixmap m_cache;
    quint64 m_cacheKey = 0;
};

class LayoutCardGrid : public QWidget
{
public:
    explicit LayoutCardGrid(QWidget* parent = nullptr);
    ~LayoutCardGrid() override;
    void setCurrent(const QString& name);

    // Runs after a click or key on a card, not after setCurrent.
    std::function<void(const LayoutIO::NamedLayout&)> onChosen;
    QList<LayoutCard*> cards;
    QCheckBox* matchConventionsCheck = nullptr;
    QString selectedName;
};

} // namespace LayoutPicker
