#include "ui/mainwindow/MainWindow.h"

#include "ui/theme/Appearance.h"

#include <QLabel>

MainWindow::MainWindow()
{
    setWindowTitle(QStringLiteral("Morvellan"));
    setCentralWidget(new QLabel(QStringLiteral("Morvellan"), this));
    buildBottomPane();
    theme::installMenuShadowFilterOnce();
}
