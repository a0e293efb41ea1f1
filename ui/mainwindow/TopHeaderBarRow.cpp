// The top bar's title row: the menu button, and the corner where the header's
// status cluster goes when the header strip has no room for it.
#include "ui/mainwindow/TopHeaderBar.h"

#include <QHBoxLayout>
#include <QPushButton>

// Builds the row on the first call and returns the same one afterwards. The other methods here
// call it first, because the layout and menu button pointers are null until then.
QWidget* TopHeaderBar::titleRow()
{
    if (!m_titleRow) {
        auto* outer = new QHBoxLayout(this);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        m_titleRow = new QWidget(this);
        m_titleRow->setObjectName(QStringLiteral("TitleRow"));
        m_rowLayout = new QHBoxLayout(m_titleRow);
        m_rowLayout->setContentsMargins(6, 0, 6, 0);
        m_rowLayout->setSpacing(0);
        m_menuButton = new QPushButton(QStringLiteral("Menu"), m_titleRow);
        m_menuButton->setObjectName(QStringLiteral("MenuButton"));
        m_menuButton->setFocusPolicy(Qt::NoFocus);
        m_menuButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        m_rowLayout->addWidget(m_menuButton, 0, Qt::AlignVCenter);
        m_rowLayout->addStretch(1);
        outer->addWidget(m_titleRow);
    }
    return m_titleRow;
}

QPushButton* TopHeaderBar::menuButton()
{
    titleRow();
    return m_menuButton;
}

void TopHeaderBar::restoreMenuButton()
{
    titleRow();
    if (!m_menuButton || !m_rowLayout || m_rowLayout->indexOf(m_menuButton) >= 0)
        return;
    // Setting a parent hides a widget, so show() has to follow.
    m_menuButton->setParent(m_titleRow);
    m_rowLayout->insertWidget(0, m_menuButton, 0, Qt::AlignVCenter);
    m_menuButton->show();
}

void TopHeaderBar::adoptCornerWidget(QWidget* widget)
{
    titleRow();
    if (!widget || m_rowLayout->indexOf(widget) >= 0)
        return;
    // Runs backwards because takeAt moves later items down by one. The stretch from titleRow is a
    // spacer too and goes with the rest; takeAt gives up ownership of the item, so it is deleted
    // here.
    for (int i = m_rowLayout->count() - 1; i >= 0; --i) {
        if (m_rowLayout->itemAt(i)->spacerItem())
            delete m_rowLayout->takeAt(i);
    }
    widget->setParent(m_titleRow);
    m_rowLayout->insertWidget(0, widget, 0, Qt::AlignVCenter);
    // The widget now sits at 0, so index 1 puts the gap right after it.
    m_rowLayout->insertSpacing(1, 10);
    widget->show();
}
