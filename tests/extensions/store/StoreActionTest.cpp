// The window's Get Extensions action and the browser's Get Extensions card
// open the store overlay over the main window, one at a time.
#include "StoreViewFixture.h"

#include "app/core/ActionRegistry.h"
#include "extensions/store/BrowserStore.h"
#include "extensions/store/StoreOverlay.h"
#include "ui/browser/BrowserPanel.h"
#include "ui/browser/ExtensionLevels.h"
#include "ui/mainwindow/MainWindow.h"

#include <QPointer>

namespace {

using namespace storetest;

class StoreAction : public StoreViewFixture
{
protected:
    void SetUp() override
    {
        StoreViewFixture::SetUp();
        saved = browserext::hooks();
        extstore::placeInBrowser();
    }
    void TearDown() override
    {
        browserext::hooks() = saved;
        StoreViewFixture::TearDown();
    }
    browserext::Hooks saved;
};

TEST_F(StoreAction, theActionAndTheBrowserCardOpenTheOverlayOverTheWindow)
{
    MainWindow w;
    w.resize(1000, 700);
    ASSERT_EQ(extstoreview::currentOverlay(), nullptr);

    ASSERT_TRUE(Actions::trigger(QStringLiteral("extensions.get")));
    QPointer<extstoreview::StoreOverlay> overlay = extstoreview::currentOverlay();
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->parentWidget(), &w);
    EXPECT_EQ(overlay->geometry(), w.rect());

    // A second request while it is open opens no second overlay.
    ASSERT_TRUE(w.browserPanel && w.browserPanel->getExtensions);
    w.browserPanel->getExtensions();
    EXPECT_EQ(extstoreview::currentOverlay(), overlay.data());
    int overlays = 0;
    for (QWidget* child : w.findChildren<QWidget*>())
        overlays += dynamic_cast<extstoreview::StoreOverlay*>(child) != nullptr;
    EXPECT_EQ(overlays, 1);

    delete overlay.data();
    ASSERT_EQ(extstoreview::currentOverlay(), nullptr);
    w.browserPanel->getExtensions();
    EXPECT_TRUE(extstoreview::currentOverlay());
}

} // namespace
