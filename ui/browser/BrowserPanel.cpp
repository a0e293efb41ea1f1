#include "ui/browser/BrowserPanel.h"

#include "ui/theme/ThemePalette.h"

#include <QLineEdit>
#include <QPainter>

#include <algorithm>

namespace {
const QStringList kRootSections { QStringLiteral("Audio Plugins"), QStringLiteral("Samples"),
                                  QStringLiteral("Instruments"), QStringLiteral("Presets"),
                                  QStringLiteral("Extensions") };
}

BrowserPanel::BrowserPanel(QWidget* parent)
    : QWidget(parent)
    , searchField(new QLineEdit(this))
{
    setObjectName(QStringLiteral("BrowserPanel"));
    searchField->setPlaceholderText(QStringLiteral("Search"));
    searchField->setGeometry(10, 10, 200, 28);
}

bool BrowserPanel::pluginsLevelOnTop() const
{
    return levels == QStringList { QStringLiteral("Audio Plugins"), QStringLiteral("All Audio Plugins") };
}

void BrowserPanel::openPluginsLevel()
{
    if (pluginsLevelOnTop())
        return;
    openPath({ QStringLiteral("Audio Plugins"), QStringLiteral("All Audio Plugins") });
}

void BrowserPanel::openCustomizeSection()
{
    openPath({ QStringLiteral("Extensions") });
}

void BrowserPanel::openPath(const QStringList& path)
{
    levels = path;
    update();
    emit levelChanged();
}

void BrowserPanel::returnToRoot()
{
    openPath({});
}

void BrowserPanel::paintEvent(QPaintEvent*)
{
    const ThemePalette& pal = currentPalette();
    QPainter p(this);
    p.fillRect(rect(), pal[PaletteRole::panelBg]);
    searchField->setGeometry(10, 10, std::max(40, width() - 20), 28);
    QFont f = font();
    f.setPixelSize(12);
    p.setFont(f);
    int y = 50;
    p.setPen(pal[PaletteRole::textSecondary]);
    p.drawText(QRect(12, y, width() - 24, 20), Qt::AlignLeft | Qt::AlignVCenter,
               levels.isEmpty() ? QStringLiteral("Browser") : levels.join(QStringLiteral("  \u203A  ")));
    y += 28;
    const QStringList rows = levels.isEmpty() ? kRootSections : QStringList { levels.last() };
    p.setPen(pal[PaletteRole::textStandard]);
    for (const QString& row : rows) {
        p.fillRect(QRect(8, y, width() - 16, 28), pal[PaletteRole::surfaceRaised]);
        p.drawText(QRect(16, y, width() - 32, 28), Qt::AlignLeft | Qt::AlignVCenter, row);
        y += 32;
    }
}
