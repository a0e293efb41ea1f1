#pragma once
// Shared by the store page and store overlay tests: an isolated packages home
// with the test packages served on 127.0.0.1, panel animation off and the
// first built-in theme worn; the animation setting and the server are put
// back after each test.

#include "StoreTestSupport.h"

#include "ui/theme/BuiltInThemes.h"
#include "ui/theme/UiPrefs.h"

namespace storetest {

class StoreViewFixture : public StoreFixture, public ServedPackages
{
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(servePackages(work));
        savedAnimate = uiprefs::current().animatePanels;
        uiprefs::current().animatePanels = false;
        theme::applyBuiltInTheme(1);
    }
    void TearDown() override
    {
        uiprefs::current().animatePanels = savedAnimate;
        server.reset();
        StoreFixture::TearDown();
    }
    bool savedAnimate = true;
};

} // namespace storetest
