// The context toolbar row: the first holder of the timeline editing toolbar,
// before the header layout moves the toolbar into one of the header's zones.
#include "ui/mainwindow/MainWindow.h"

#include "ui/theme/ThemeTemplate.h"
#include "ui/timeline/TimelineEditingToolbar.h"

#include <QHBoxLayout>

void MainWindow::setupContextToolbar()
{
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("ContextToolbarRow"));
    contextToolbarRow = row;
    applyThemeTemplate(row, QStringLiteral("#ContextToolbarRow { background: transparent; }"));
    row->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->setFixedHeight(36);
    auto* toolbar = new TimelineEditingToolbar(row);
    editingToolbar = toolbar;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar, 0, Qt::AlignCenter);
}
