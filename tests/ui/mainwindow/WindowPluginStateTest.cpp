// Applying a plug-in state on the real window with the back end replaced.
#include "ui/mainwindow/MainWindow.h"
#include "ui/mainwindow/plugins/WindowPluginState.h"
#include "ui/plugins/InstanceNames.h"

#include <gtest/gtest.h>

// The writer hook logs each id it is handed and answers with `accept`, so the three calls below
// cover a state that is taken, one that is refused and an id of 0.
TEST(WindowPluginState, applyMovesTheBaselineAndPassesTheStateToTwinsOnlyWhenTaken)
{
    MainWindow w;
    const std::int32_t id = 42;
    const QString name = pluginui::instanceDisplayName(id);
    QList<std::int32_t> written;
    bool accept = true;
    windowstate::stateWriter() = [&](std::int32_t to, const QByteArray&) {
        written.append(to);
        return accept;
    };
    w.stateBaselines.insert(id, { QByteArray("old"), 1 });
    // The link pairs 42 with 77 and the clip twin pairs 42 with 0. The expected list { 42, 77 }
    // therefore also shows that 0 gets no write and 42 only one.
    w.twinTables.links.insert(QStringLiteral("a"), { id, 77 });
    w.twinTables.clipTwins.insert(QStringLiteral("b"), { id, 0 });

    EXPECT_TRUE(windowstate::applyPluginSettings(w, id, "new"));
    EXPECT_EQ(written, (QList<std::int32_t> { id, 77 }));
    EXPECT_EQ(w.stateBaselines.value(id).bytes, QByteArray("new"));
    EXPECT_EQ(w.statusText, QStringLiteral("%1 settings restored").arg(name));
    EXPECT_FALSE(w.restoringPlugin);

    accept = false;
    written.clear();
    EXPECT_FALSE(windowstate::applyPluginSettings(w, id, "refused"));
    // The refusal comes from 42 itself, so 77 is not tried and the baseline stays at "new".
    EXPECT_EQ(written, QList<std::int32_t> { id });
    EXPECT_EQ(w.stateBaselines.value(id).bytes, QByteArray("new"));
    EXPECT_EQ(w.statusText, QStringLiteral("%1 settings could not be restored").arg(name));

    written.clear();
    w.statusText.clear();
    EXPECT_FALSE(windowstate::applyPluginSettings(w, 0, "x"));
    EXPECT_TRUE(written.isEmpty());
    EXPECT_TRUE(w.statusText.isEmpty());
    // The hook is not part of `w` and its lambda refers to locals of this test, so it must be
    // emptied before they go out of scope.
    windowstate::stateWriter() = nullptr;
}
