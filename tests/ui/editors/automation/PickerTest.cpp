// The automation picker: cards per group, the last-touched and automated marks,
// the filter and its count, Return and Down in the search field, and the
// parameter search dialog.
#include "EditorFixture.h"

#include <QTest>

#include "ui/editors/AutomationPicker.h"
#include "ui/plugins/PluginParameters.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

#include <gtest/gtest.h>

namespace {

// A plug-in id above 0 makes a plug-in parameter; the default 0 makes a track volume target
// whatever the name says. The name is also stored as paramName, which lets a test tell which
// choice was picked.
AutomationChoice choice(const QString& name, const QString& group, int plugin = 0, std::uint32_t param = 0)
{
    AutomationChoice c;
    c.label = name;
    c.ownerName = group;
    c.target.kind = plugin > 0 ? Automation::PluginParam : Automation::TrackVolume;
    c.target.pluginId = plugin;
    c.target.paramId = param;
    c.target.paramName = name;
    return c;
}

// Three choices without a group, three of plug-in 7 and three of plug-in 8, which gives three
// cards. Positions matter: choose() takes an index into this list, and 6 is "Time".
QList<AutomationChoice> nineChoices()
{
    return { choice(QStringLiteral("Volume"), QString()),
             choice(QStringLiteral("Pan"), QString()),
             choice(QStringLiteral("Width"), QString()),
             choice(QStringLiteral("Cutoff"), QStringLiteral("Filter"), 7, 1),
             choice(QStringLiteral("Resonance"), QStringLiteral("Filter"), 7, 2),
             choice(QStringLiteral("Drive"), QStringLiteral("Filter"), 7, 3),
             choice(QStringLiteral("Time"), QStringLiteral("Delay"), 8, 1),
             choice(QStringLiteral("Feedback"), QStringLiteral("Delay"), 8, 2),
             choice(QStringLiteral("Low Cut"), QStringLiteral("Delay"), 8, 3) };
}

// Reads the rows in display order with their marks. Rows hidden by a filter are included, since
// count() covers them too.
QStringList rowTexts(const AutomationPicker::Popup::Card& card)
{
    QStringList out;
    for (int r = 0; r < card.list->count(); ++r)
        out << card.list->item(r)->text();
    return out;
}

// Makes parameter 2 of plug-in 7, "Resonance", the last touched one for as long as the object
// lives. The hook is global, so the destructor clears it, or later tests would see the mark as
// well.
struct LastTouched {
    LastTouched()
    {
        pluginui::lastTouchedHook() = [](std::int32_t id, std::uint32_t* p) {
            if (id != 7)
                return false;
            *p = 2;
            return true;
        };
    }
    ~LastTouched() { pluginui::lastTouchedHook() = nullptr; }
};

} // namespace

TEST(AutomationPicker, CardsMarksFilterAndKeys)
{
    // Declared ahead of the popup, so the hook is in place when the rows are built.
    LastTouched touched;
    Automation::Target picked;
    int picks = 0;
    auto* popup = new AutomationPicker::Popup(
        nineChoices(), QStringLiteral("Synth"),
        [&](const Automation::Target& t) {
            picked = t;
            ++picks;
        },
        [](const Automation::Target& t) { return t.pluginId == 8 && t.paramId == 1; });
    // The popup deletes itself after a pick. QPointer turns null at that moment, so the test can
    // check it without touching a dead object.
    QPointer<AutomationPicker::Popup> guard(popup);
    ASSERT_EQ(popup->cards().size(), 3);
    // Choices with an empty group go under the context name passed to the constructor.
    EXPECT_EQ(popup->cards()[0].title, QStringLiteral("Synth"));
    EXPECT_EQ(popup->cards()[1].title, QStringLiteral("Filter"));
    // The last-touched row moves from second place to the top, and the other two keep their order.
    EXPECT_EQ(rowTexts(popup->cards()[1]),
              (QStringList { QStringLiteral("Resonance   (last touched)"), QStringLiteral("Cutoff"),
                             QStringLiteral("Drive") }));
    // Plug-in 8 with parameter 1 is "Time". An automated row keeps its place but is disabled, so
    // it can be seen and not picked.
    EXPECT_EQ(rowTexts(popup->cards()[2])[0], QStringLiteral("Time   (automated)"));
    EXPECT_FALSE(popup->cards()[2].list->item(0)->flags() & Qt::ItemIsEnabled);
    EXPECT_EQ(popup->countLabel()->text(), QStringLiteral("9"));

    popup->popupAt(QPoint(20, 20));
    QApplication::processEvents();
    // The search "cut" finds Cutoff and Low Cut.
    popup->searchField()->setText(QStringLiteral("cut"));
    // Case is ignored, as "Low Cut" matches too. Volume, Pan and Width do not contain the text, so
    // the whole first card is hidden.
    EXPECT_EQ(popup->countLabel()->text(), QStringLiteral("2 of 9"));
    EXPECT_TRUE(popup->cards()[0].widget->isHidden());
    // A card's title shows every row of it; only spaces count as empty.
    popup->searchField()->setText(QStringLiteral("dELAY"));
    // No label contains "delay"; the three rows match through their card's title.
    EXPECT_EQ(popup->countLabel()->text(), QStringLiteral("3 of 9"));
    popup->searchField()->setText(QStringLiteral("   "));
    EXPECT_EQ(popup->countLabel()->text(), QStringLiteral("9"));
    // Return picks the first enabled visible row: the automated Time is passed over.
    popup->searchField()->setText(QStringLiteral("ti"));
    // "ti" leaves just "Time", so Down goes to the third card and makes row 0 current even though
    // it is disabled.
    QTest::keyClick(popup->searchField(), Qt::Key_Down);
    // Some platforms do not activate a test's window, and focus cannot be checked then.
    EXPECT_TRUE(popup->cards()[2].list->hasFocus() || !popup->isActiveWindow());
    EXPECT_EQ(popup->cards()[2].list->currentRow(), 0);
    // "Filter" itself contains an r, so all three of its rows show, and no other card matches.
    // Return then takes the top one, "Resonance".
    popup->searchField()->setText(QStringLiteral("r"));
    popup->choose(6); // the automated row: nothing happens, the popup stays
    EXPECT_EQ(picks, 0);
    ASSERT_TRUE(guard);
    QTest::keyClick(popup->searchField(), Qt::Key_Return);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picked.paramName, QStringLiteral("Resonance"));
    // The popup is removed through a deferred delete, which waits for an event loop to return to.
    // The test has none, so it is flushed by hand.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(guard) << "a pick closes and deletes the popup";
}

TEST(AutomationPicker, ReturnWithNothingPickableIsSwallowedAndContextCardFallsBack)
{
    int picks = 0;
    // An empty context name brings up the default title, and a null callback means that no row
    // counts as automated.
    auto* popup = new AutomationPicker::Popup({ choice(QStringLiteral("Gain"), QString()) }, QString(),
                                              [&](const Automation::Target&) { ++picks; }, nullptr);
    QPointer<AutomationPicker::Popup> guard(popup);
    EXPECT_EQ(popup->cards()[0].title, QStringLiteral("Controls"));
    popup->popupAt(QPoint(0, 0));
    popup->searchField()->setText(QStringLiteral("zzz"));
    // With no row left, Return must neither pick nor close the popup.
    QTest::keyClick(popup->searchField(), Qt::Key_Return);
    EXPECT_EQ(picks, 0);
    EXPECT_TRUE(guard);
    EXPECT_EQ(popup->countLabel()->text(), QStringLiteral("0 of 1"));
    // No pick has closed it, so the test still owns the popup.
    delete popup;
}

TEST(AutomationPicker, ThreeCardsPictureAndPlacement)
{
    LastTouched touched;
    auto* popup = new AutomationPicker::Popup(nineChoices(), QStringLiteral("Synth"), nullptr,
                                              [](const Automation::Target& t) { return t.paramName == "Time"; });
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Asks for the corner where the popup would hang over two edges, so it has to be moved back to
    // stay on the screen.
    popup->popupAt(screen.bottomRight());
    QApplication::processEvents();
    // Three cards: 3 x 190 + 2 x 10 + 20 wide, kept on the screen.
    EXPECT_EQ(popup->width(), std::min(610, int(screen.width() * 0.85)));
    EXPECT_TRUE(screen.contains(popup->geometry())) << popup->geometry().x() << "," << popup->geometry().y();
    // Three rows of 26 pixels and 6 more make 84.
    EXPECT_EQ(popup->cards()[0].list->height(), 3 * 26 + 6);
    EXPECT_TRUE(popup->grab().save(autotest::artefacts() + QStringLiteral("/automation-picker-3-cards.png")));
    popup->close();
}

TEST(AutomationPicker, ParameterSearchDialogFiltersAndPicksOnActivation)
{
    QList<AutomationChoice> all;
    // Ids run from 0 to 39 and labels from 1 to 40, so "Band 10 Gain" has id 9.
    for (int i = 0; i < 40; ++i)
        all.append(choice(QStringLiteral("Band %1 Gain").arg(i + 1), QStringLiteral("EQ"), 9, std::uint32_t(i)));
    Automation::Target picked;
    int picks = 0;
    QPointer<QWidget> dialog = openParameterSearchDialog(
        all,
        [&](const Automation::Target& t) {
            picked = t;
            ++picks;
        },
        [](const Automation::Target& t) { return t.paramId == 0; });
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Add Automation - Search Parameters"));
    EXPECT_EQ(dialog->size(), QSize(420, 520));
    auto* filter = dialog->findChild<QLineEdit*>();
    // findChild returns the first match, so this relies on the count being the first label found
    // in the dialog.
    auto* count = dialog->findChild<QLabel*>();
    auto* list = dialog->findChild<QListWidget*>();
    EXPECT_EQ(count->text(), QStringLiteral("40 of 40 parameters"));
    filter->setText(QStringLiteral("band 1"));
    // Band 1 and Bands 10 to 19 match, eleven in all.
    EXPECT_EQ(count->text(), QStringLiteral("11 of 40 parameters"));
    QApplication::processEvents();
    EXPECT_TRUE(dialog->grab().save(autotest::artefacts() + QStringLiteral("/parameter-search-420x520.png")));
    // An automated row stays, a single click only selects, activation picks and closes.
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("Band 1 Gain   (automated)"));
    // Row 0 has id 0, which the callback reports as automated, so activating it does nothing and
    // the dialog stays open.
    emit list->itemActivated(list->item(0));
    EXPECT_EQ(picks, 0);
    EXPECT_TRUE(dialog->isVisible());
    emit list->itemClicked(list->item(9));
    EXPECT_EQ(picks, 0);
    // Item 9 is Band 10 with id 9 although the filter is on, so filtering hides rows and keeps
    // their indexes. A list rebuilt from the eleven matches would have Band 18, id 17, here.
    emit list->itemActivated(list->item(9));
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(picked.paramId, 9u);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(dialog);
}

TEST(AutomationPickerScreen, SixColumnsAtMostAndEightyFivePercentOfTheScreen)
{
    // Eight groups of fourteen rows go past both limits, six columns and twelve rows.
    QList<AutomationChoice> many;
    for (int g = 0; g < 8; ++g)
        for (int r = 0; r < 14; ++r)
            many.append(choice(QStringLiteral("Param %1").arg(r), QStringLiteral("Plug-in %1").arg(g), 20 + g,
                               std::uint32_t(r)));
    auto* popup = new AutomationPicker::Popup(many, QString(), nullptr, nullptr);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    popup->popupAt(screen.topLeft() + QPoint(screen.width() - 40, screen.height() - 40));
    QApplication::processEvents();
    // Six columns need 1140 + 50 + 20 = 1210 pixels. A screen 1280 wide allows 1088, so there the
    // 85 percent limit decides; at 1920 the limit is 1632 and the columns decide.
    EXPECT_EQ(popup->width(), std::min(6 * 190 + 5 * 10 + 20, int(screen.width() * 0.85)));
    EXPECT_LE(popup->height(), int(screen.height() * 0.85));
    EXPECT_TRUE(screen.contains(popup->geometry()));
    // Twelve rows give 318 pixels; the last two of the fourteen are reached by scrolling.
    EXPECT_EQ(popup->cards()[0].list->height(), 12 * 26 + 6);
    // Eight cards do not fit: the strip's own bar shows.
    EXPECT_FALSE(popup->stripBar()->isHidden());
    // The screen size is part of the file name, so pictures from different screens do not
    // overwrite each other.
    EXPECT_TRUE(popup->grab().save(autotest::artefacts()
                                   + QStringLiteral("/automation-picker-8-cards-%1x%2.png")
                                         .arg(screen.width())
                                         .arg(screen.height())));
    popup->close();
}
