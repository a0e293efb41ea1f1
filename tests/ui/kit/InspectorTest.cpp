// The mixer inspector: send rows with their slider values, readouts and
// feedback marks, the Add Send limit, the hidden cases, insert cards, and a
// picture of the inspector in every theme.
#include "MotionTestSupport.h"

#include "ui/mixer/InsertCardWidget.h"
#include "ui/mixer/MixerView.h"
#include "ui/theme/ThemeTemplate.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QToolButton>

#include <cmath>

namespace {

// Builds three tracks and a master strip, gives the first track three inserts and two sends, and
// selects it. The caller owns the result; the tests hold it in a unique_ptr.
MixerView* makeMixer()
{
    auto* mixer = new MixerView;
    const char* names[] = {"Drums", "Bass", "Lead vocal with a long name"};
    for (const char* n : names) {
        MixerView::Strip s;
        // The size before appending serves as the id, so the tracks are 0, 1 and 2 and ids equal
        // indexes.
        s.trackId = int(mixer->strips.size());
        s.name = QString::fromLatin1(n);
        mixer->strips.append(s);
    }
    MixerView::Strip master;
    master.trackId = kMasterTrackId;
    master.isMaster = true;
    mixer->strips.append(master);
    // This reference is taken after the last append, because appending may reallocate the list and
    // leave it dangling.
    MixerView::Strip& drums = mixer->strips[0];
    for (const char* name : {"Morvellan EQ", "Compressor", "Reverb"})
        drums.inserts.append(MixerInsert {QString::fromLatin1(name), QString(), 0, false, nullptr});
    drums.sends = {MixerSend {1, 0.5f, false}, MixerSend {2, 1.0f, true}};
    // Marks the send from track 0 to track 2, the second in the list, as one that would feed back.
    mixer->feedbackSends.insert(sendKey(0, 2));
    // Selected before the section is built, since the inspector shows the selected track.
    mixer->selectedTrackId = 0;
    mixer->buildInsertsSection();
    return mixer;
}

QList<QWidget*> sendRows(MixerView& mixer)
{
    QList<QWidget*> rows;
    // Spacers and nested layouts return a null widget and are skipped. A placeholder label does
    // count, so an empty list still gives one row.
    for (int i = 0; i < mixer.inspector.sendRows->count(); ++i)
        if (QWidget* w = mixer.inspector.sendRows->itemAt(i)->widget())
            rows.append(w);
    return rows;
}

} // namespace

TEST(MixerSends, LevelsAsSliderValuesAndTexts)
{
    struct Case { double level; int slider; const char* text; };
    // The slider counts tenths of a decibel up from -60: 0 dB is 600, and a level of 2.0, about
    // +6.02 dB, is 660. It is clamped to 0 and 720, so +12.5 dB does not reach 725 and -80 dB
    // stays at 0, while the text gives the unclamped value. Zero and negative levels read "-inf".
    const Case cases[] = {
        {1.0, 600, "0.0"}, {2.0, 660, "+6.0"}, {0.0, 0, "-inf"}, {-1.0, 0, "-inf"},
        {std::pow(10.0, 12.5 / 20), 720, "+12.5"}, {1e-4, 0, "-80.0"}, {0.5, 540, "-6.0"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sendSliderValue(c.level), c.slider) << c.level;
        EXPECT_EQ(formatSendLevel(c.level), QString::fromLatin1(c.text)) << c.level;
    }
    // This level is about -0.00009 dB, which would otherwise round to a negative zero.
    EXPECT_EQ(formatSendLevel(0.99999), QStringLiteral("0.0")); // no "-0.0"
    EXPECT_DOUBLE_EQ(sendLevelForSlider(600), 1.0);
    // The bottom of the slider means silence, not -60 dB, which would be a level of 0.001.
    EXPECT_EQ(sendLevelForSlider(0), 0.0);
    // Ids count from 0 and default names from 1.
    EXPECT_EQ(defaultTrackName(2), QStringLiteral("Track 3"));
}

TEST(MixerInspector, SendRowsShowLevelsAndFeedback)
{
    std::unique_ptr<MixerView> mixer(makeMixer());
    const QList<QWidget*> rows = sendRows(*mixer);
    ASSERT_EQ(rows.size(), 2);
    auto* slider = rows[0]->findChild<SendLevelSlider*>();
    ASSERT_TRUE(slider);
    EXPECT_EQ(slider->value(), sendSliderValue(0.5));
    EXPECT_TRUE(slider->isEnabled());
    // findChildren() returns direct children in the order they were added, so label 0 is the
    // target's name and label 1 the readout.
    const QList<QLabel*> labels = rows[0]->findChildren<QLabel*>();
    EXPECT_EQ(labels[0]->toolTip(), QStringLiteral("Sends to Bass"));
    EXPECT_EQ(labels[1]->text(), QStringLiteral("-6.0"));

    // The feedback send: struck through, muted, explained; PRE and remove still work.
    const QList<QLabel*> fed = rows[1]->findChildren<QLabel*>();
    EXPECT_EQ(fed[0]->toolTip(), QStringLiteral("Lead vocal with a long name — not active: this send would feed back "
                                                "into itself with the current folders. Remove it or change the grouping."));
    // The check reads the style template kept in a property, so it does not depend on the current
    // theme's colours.
    EXPECT_TRUE(fed[0]->property(themeTemplateProperty()).toString().contains(QStringLiteral("line-through")));
    EXPECT_TRUE(fed[0]->text().endsWith(QChar(0x2026))); // elided at 66 px
    EXPECT_FALSE(rows[1]->findChild<SendLevelSlider*>()->isEnabled());
    const QList<QToolButton*> buttons = rows[1]->findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_TRUE(buttons[0]->isEnabled());
    EXPECT_TRUE(buttons[1]->isEnabled());

    // A double click sets 0 dB and reaches the engine and the signal.
    QList<MixerSend> pushed;
    // Replaces the engine hook with one that records the list, installed just before the click so
    // that only its push is seen.
    mixer->sendsToEngine = [&](std::int32_t, const QList<MixerSend>& sends) { pushed = sends; };
    QSignalSpy changed(mixer.get(), &MixerView::channelSendsChanged);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
    QCoreApplication::sendEvent(slider, &dbl);
    EXPECT_EQ(slider->value(), 600);
    EXPECT_EQ(labels[1]->text(), QStringLiteral("0.0"));
    // The first send was 0.5, so the double click has changed the strip's own data as well as the
    // slider and the readout.
    EXPECT_EQ(mixer->strips[0].sends[0].level, 1.0f);
    ASSERT_EQ(pushed.size(), 1); // the feedback send is left out
    EXPECT_EQ(changed.count(), 1);

    // Removing rebuilds on the next pass of the event loop.
    buttons[1]->click();
    // The strip's list shrinks within the click itself, while the row widgets are still the old
    // ones.
    EXPECT_EQ(mixer->strips[0].sends.size(), 1);
    // Runs the queued rebuild. The rows collected earlier belong to the previous build, so they
    // are gathered anew for the last check.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(sendRows(*mixer).size(), 1);
}

TEST(MixerInspector, AddSendStopsAtEightAndTheSectionHidesWhereSendsCannotBe)
{
    std::unique_ptr<MixerView> mixer(makeMixer());
    // A reference into the strip, so appending here changes the mixer's own data; rebuildSends()
    // then has to be called for the inspector to follow.
    QList<MixerSend>& sends = mixer->strips[0].sends;
    while (sends.size() < 7)
        sends.append(MixerSend {1, 1.0f, false});
    mixer->rebuildSends();
    EXPECT_TRUE(mixer->inspector.addSendButton->isEnabled());
    // The eighth send reaches the limit: with seven the button was still enabled.
    sends.append(MixerSend {1, 1.0f, false});
    mixer->rebuildSends();
    EXPECT_FALSE(mixer->inspector.addSendButton->isEnabled());

    mixer->strips[1].sends.clear();
    mixer->selectedTrackId = 1;
    mixer->rebuildSends();
    // A track without sends shows a single "None" label in place of rows.
    ASSERT_EQ(sendRows(*mixer).size(), 1);
    EXPECT_EQ(qobject_cast<QLabel*>(sendRows(*mixer)[0])->text(), QStringLiteral("None"));

    // These ids get no send section; 7, for one, matches none of the strips.
    for (int hidden : {-1000, -1, 7}) {
        mixer->selectedTrackId = hidden;
        mixer->rebuildSends();
        EXPECT_TRUE(mixer->inspector.sendsSection->isHidden()) << hidden;
    }
    mixer->selectedTrackId = 1;
    for (int kind : {2, 3, 4}) {
        // `kind` is captured by value because the hook stays in the mixer after the round ends.
        // Track 1 showed its list above, so the lane kind alone hides the section here.
        mixer->laneKindOf = [kind](std::int32_t) { return kind; };
        mixer->rebuildSends();
        EXPECT_TRUE(mixer->inspector.sendsSection->isHidden()) << kind;
    }
}

TEST(MixerInspector, InsertCardsStyleTheirStates)
{
    InsertCardWidget card(MixerInsert {QStringLiteral("Compressor"), QString(), 0, false, nullptr});
    // Reads the template with its placeholders still in place, and reads it again on each call, so
    // every check sees the style after the latest change.
    auto sheet = [&] { return card.property(themeTemplateProperty()).toString(); };
    EXPECT_TRUE(sheet().contains(QStringLiteral("color: ${textStandard}")));
    card.power->setChecked(false);
    EXPECT_TRUE(card.bypassed);
    EXPECT_TRUE(sheet().contains(QStringLiteral("color: ${textMuted}; font-size: 12px")));
    // Dragging puts the accent border on two parts of the card, told apart by their panel and
    // control radii.
    card.setDragging(true);
    EXPECT_TRUE(sheet().contains(QStringLiteral("border: 1px solid ${accent}; border-radius: ${radius.panel|8px}")));
    EXPECT_TRUE(sheet().contains(QStringLiteral("border: 1px solid ${accent}; border-radius: ${radius.control|5px}")));

    std::unique_ptr<MixerView> mixer(makeMixer());
    EXPECT_EQ(mixer->inspector.cards.size(), 3);
    EXPECT_EQ(mixer->inspector.countNumber->text(), QStringLiteral("3"));
    EXPECT_EQ(mixer->inspector.countNoun->text(), QStringLiteral("effects"));
    // Switching off one card by its power button also reaches the inspector's header, which counts
    // the bypassed inserts.
    mixer->inspector.cards[1]->power->setChecked(false);
    EXPECT_EQ(mixer->inspector.countBypassed->text(), QStringLiteral("1 off"));
}

TEST(MixerInspectorPictures, EveryTheme)
{
    for (int kind = 0; kind < kBuiltInThemeCount; ++kind) {
        theme::applyBuiltInTheme(kind);
        std::unique_ptr<MixerView> mixer(makeMixer());
        QWidget* inspector = mixer->inspector.widget;
        // Without a parent the inspector is a window of its own and can be shown and sized to 280
        // x 720 independently of the mixer.
        inspector->setParent(nullptr);
        inspector->resize(280, 720);
        inspector->show();
        // Lets pending layout and show events run before the picture is taken.
        QCoreApplication::processEvents();
        const QPixmap picture = inspector->grab();
        EXPECT_EQ(picture.size(), QSize(280, 720));
        kittest::save(picture, QStringLiteral("inspector-%1.png").arg(kittest::themeWord(kind)));
        inspector->hide();
        // Given back to the mixer before the unique_ptr deletes it at the end of the round, so the
        // inspector is deleted along with its parent.
        inspector->setParent(mixer.get());
    }
}
