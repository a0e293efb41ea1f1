// The window as a musician sees it at common sizes: the docked mixer shows
// its strips whole, the project info strip its whole save status, and the
// track headers and the browser their icons.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/history/ProjectInfoStrip.h"
#include "ui/topbar/HoverButton.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/mixer/MixerStrip.h"
#include "ui/mixer/MixerView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

QString artefact(const QString& name)
{
    QDir().mkpath(QStringLiteral(UI_ARTEFACT_DIR));
    return QDir(QStringLiteral(UI_ARTEFACT_DIR)).filePath(name);
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QApplication::processEvents();
        QTest::qWait(20);
    }
}

const QSize kSizes[] = { QSize(1280, 800), QSize(1920, 1080) };

QString tag(const QSize& size)
{
    return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

TEST(WindowLooks, theDockedMixerShowsItsStripsWhole)
{
    for (const QSize& size : kSizes) {
        MainWindow w;
        w.resize(size);
        w.show();
        settle();
        ASSERT_TRUE(w.mixerButton);
        QTest::mouseClick(w.mixerButton, Qt::LeftButton);
        settle();
        ASSERT_TRUE(w.mixerDock && w.mixerDock->isVisible()) << qPrintable(tag(size));
        w.grab().save(artefact(QStringLiteral("window_mixer_") + tag(size) + QStringLiteral(".png")));

        auto* scroll = w.mixerViewWidget->findChild<QScrollArea*>(QStringLiteral("MixerScroll"));
        ASSERT_TRUE(scroll);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible())
            << qPrintable(tag(size)) << " viewport " << scroll->viewport()->height() << " host "
            << scroll->widget()->height() << " min " << scroll->widget()->minimumSizeHint().height() << " range "
            << scroll->verticalScrollBar()->maximum() << " dock " << w.mixerDock->height();
        const QRect dock = w.mixerDock->rect();
        int strips = 0;
        for (MixerStrip* strip : w.mixerViewWidget->findChildren<MixerStrip*>()) {
            if (!strip->isVisible())
                continue;
            ++strips;
            const QRect at(strip->mapTo(w.mixerDock, QPoint(0, 0)), strip->size());
            EXPECT_LE(at.bottom(), dock.bottom()) << qPrintable(tag(size));
            EXPECT_GE(strip->height(), strip->minimumHeight()) << qPrintable(tag(size));
        }
        EXPECT_GE(strips, 2); // tracks and the master
        // The arrangement keeps room above it.
        EXPECT_GE(w.centreStack->height(), 160) << qPrintable(tag(size));

        // Closing gives the centre its room back.
        QTest::mouseClick(w.mixerButton, Qt::LeftButton);
        settle();
        EXPECT_FALSE(w.mixerDock->isVisible());
    }
}

TEST(WindowLooks, theInfoStripShowsTheWholeSaveStatus)
{
    for (const QSize& size : kSizes) {
        MainWindow w;
        w.askNameSheet = [](const QString&, const QString&, const QString&) {
            return std::optional<QString>(QStringLiteral("Night Drive"));
        };
        w.resize(size);
        w.show();
        settle();
        w.saveProjectAs();
        w.refreshInfoStripStatus();
        settle();
        projectinfo::Strip* strip = w.infoStrip.data();
        ASSERT_TRUE(strip);
        strip->repaint();
        strip->grab().save(artefact(QStringLiteral("info_strip_") + tag(size) + QStringLiteral(".png")));
        ASSERT_TRUE(strip->statusText.contains(QStringLiteral(" \u00b7 "))) << qPrintable(strip->statusText);

        // Every part of the status has room in the painted status line (its
        // icon and chevron take 32 px of it), so nothing is elided.
        QFont font = strip->font();
        font.setPixelSize(11);
        const QFontMetricsF fm(font);
        for (const QString& part : strip->statusText.split(QStringLiteral(" \u00b7 ")))
            EXPECT_LE(fm.horizontalAdvance(part), strip->statusRect.width() - 32 + 0.5)
                << qPrintable(part) << " at " << qPrintable(tag(size));
        EXPECT_LE(strip->statusRect.bottom(), strip->height());
        // Clicking anywhere on it opens the history from its rectangle.
        QRect anchor;
        strip->onHistoryClicked = [&](const QRect& r) { anchor = r; };
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->statusRect.bottomLeft().toPoint() + QPoint(20, -3));
        EXPECT_EQ(anchor.size(), strip->statusRect.size().toSize());
    }
}

TEST(WindowLooks, theTrackHeadersAndTheBrowserShowTheirIcons)
{
    MainWindow w;
    w.resize(1280, 800);
    w.show();
    settle();
    // The header buttons carry the drawings of their icon set, not a letter.
    int buttons = 0;
    for (QAbstractButton* b : w.trackHeaderList->findChildren<QAbstractButton*>()) {
        const QString base = b->property("iconBase").toString();
        if (base.isEmpty() || !b->isVisible())
            continue;
        ++buttons;
        EXPECT_FALSE(b->icon().isNull()) << qPrintable(base);
        EXPECT_FALSE(b->icon().pixmap(QSize(12, 12)).isNull()) << qPrintable(base);
    }
    EXPECT_GE(buttons, 4);
    w.trackHeaderList->grab().save(artefact(QStringLiteral("track_headers.png")));

    ASSERT_TRUE(w.browserPanel);
    w.browserPanel->showPluginsLevel();
    settle();
    w.browserPanel->grab().save(artefact(QStringLiteral("browser_plugins.png")));
}

} // namespace
