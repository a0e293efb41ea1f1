// Re-tints the window's icons after a theme change: the header's page and
// hover buttons, the files tree's style and its file icons.
#include "ui/mainwindow/MainWindow.h"

#include "ui/browser/FilesPane.h"
#include "ui/kit/GlyphButtons.h"
#include "ui/theme/Icons.h"
#include "ui/topbar/HoverButton.h"

#include <QFileInfo>
#include <QPushButton>

void MainWindow::refreshFileTreeIcons()
{
    icons::tintedPixmapCache().clear();
    // Neither button class has its own meta object: cast over the push buttons.
    for (QPushButton* button : findChildren<QPushButton*>()) {
        if (auto* page = dynamic_cast<pagebutton::PageButton*>(button)) {
            if (!page->svgPath.isEmpty())
                page->renderIcons();
        } else if (auto* hover = dynamic_cast<HoverButton*>(button)) {
            if (!hover->glyphActive) {
                const QString rest = hover->restName.isEmpty() ? QFileInfo(hover->restIconPath).fileName() : hover->restName;
                const QString over = hover->hoverName.isEmpty() ? QFileInfo(hover->hoverIconPath).fileName() : hover->hoverName;
                if (!rest.isEmpty() && !over.isEmpty())
                    hover->setIconNames(rest, over);
            }
        }
    }
    if (auto* files = findChild<filestree::FilesPane*>(QStringLiteral("FilesTab")))
        files->refreshIcons();
}
