/*
 * Checks how the instrument picker's list is built from a plain description of plug-ins, samples
 * and the current pattern. Each test fills an Input and passes it to build, which writes the rows
 * into a Qt item model and returns what to choose. The rows are compared as text through dump, one
 * line a row. The set of open groups belongs to the caller: build may add to it, and
 * applyGroupExpansion then turns it into hidden rows.
 */
#include "ui/pianoroll/InstrumentPickerList.h"

#include <gtest/gtest.h>

#include <QStandardItemModel>

using namespace instrpicker;

namespace {

// Two plug-ins share a name, so they form a group, and the samples are given in the opposite order
// to the one listed. The false flag keeps ZamComp out of the rows, though its id still counts as
// live.
Input twoKarsAndNekobi()
{
    Input in;
    in.plugins = { { 5, QStringLiteral("Kars"), QStringLiteral("VST2"), true },
                   { 6, QStringLiteral("ZamComp"), QStringLiteral("VST2"), false },
                   { 7, QStringLiteral("Kars #2"), QStringLiteral("VST2"), true },
                   { 9, QStringLiteral("Nekobi"), QStringLiteral("VST2"), true } };
    in.samples = { QStringLiteral("/p/snare.wav"), QStringLiteral("/p/Kick.wav") };
    in.hasClip = true;
    return in;
}

} // namespace

TEST(InstrumentPickerList, fullOrderWithPatternSectionGroupsPadAndSamples)
{
    Input in = twoKarsAndNekobi();
    in.clipPluginId = 0;
    // Two notes for 7 and one each for 9, for no instrument (0) and for 42, which is not loaded.
    // With no clip instrument set, the unbound note gets a row of its own.
    in.notePluginIds = { 7, 7, 9, 0, 42 };
    QStandardItemModel model;
    QSet<QString> open;
    const Result r = build(&model, in, open);
    // A plus marks a group header, indented rows are its members and angle brackets hold a row's
    // key. A group key joins format and name in lower case with the separator U+001F. Nekobi has
    // no namesake and so gets no group.
    const QStringList expected = {
        QStringLiteral("Find an instrument\u2026 <find:instrument>"),
        QStringLiteral("---"),
        QStringLiteral("[In this pattern]"),
        QStringLiteral("Kars #2 <plugin:7> #2 notes {VST2}"),
        QStringLiteral("No instrument yet #1 note !"),
        QStringLiteral("Nekobi <plugin:9> #1 note {VST2}"),
        QStringLiteral("Instrument not loaded #1 note !"),
        QStringLiteral("---"),
        QStringLiteral("[All instruments]"),
        QStringLiteral("+Kars <group:vst2\u001fkars> #2 {VST2} !"),
        QStringLiteral("  Kars #1 <plugin:5> {VST2}"),
        QStringLiteral("  Kars #2 <plugin:7> {VST2}"),
        QStringLiteral("Nekobi <plugin:9> {VST2}"),
        QStringLiteral("Pad Sampler <plugin:800000>"),
        QStringLiteral("+Samples <group:__samples> #2 !"),
        QStringLiteral("  Kick.wav </p/Kick.wav>"),
        QStringLiteral("  snare.wav </p/snare.wav>"),
    };
    EXPECT_EQ(dump(&model).join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
    // Equal counts list the smaller id first. The pattern's own instrument (7, most notes) is chosen; its group
    // opened by itself.
    EXPECT_EQ(r.currentRow, 3);
    EXPECT_TRUE(r.callChoice);
    EXPECT_FALSE(r.programmatic);
    EXPECT_TRUE(open.contains(QStringLiteral("vst2\u001fkars")));
    EXPECT_FALSE(open.contains(QStringLiteral("__samples")));
    // The live ids cover every plug-in given, plus the pad sampler's 800000, but not 42, which
    // only a note mentions.
    EXPECT_EQ(r.liveIds, (QSet<std::uint32_t>{ 5, 6, 7, 9, 800000 }));
    EXPECT_EQ(r.listedGroups, (QStringList{ QStringLiteral("vst2\u001fkars"), QStringLiteral("__samples") }));
}

TEST(InstrumentPickerList, choiceAndPlaceholderCases)
{
    struct Case
    {
        const char* name;
        QList<LivePlugin> plugins;
        QStringList samples;
        std::int32_t clipPluginId;
        QString samplePath;
        QList<std::int32_t> notes;
        bool events;
        std::int32_t lastAdded;
        int row;          // -1: nothing chosen
        bool programmatic;
        const char* placeholder;
        const char* chosenKey;
    };
    const QList<LivePlugin> kars = { { 5, QStringLiteral("Kars"), QStringLiteral("VST2"), true } };
    // An empty pattern gets a provisional default, the first sample before the first instrument,
    // and programmatic marks it. A plug-in just added comes before both and is not provisional.
    // Events, or an own instrument that is gone, prevent any default.
    const Case cases[] = {
        { "empty pattern, nothing loaded", {}, {}, 0, {}, {}, false, 0, -1, false, "Find an instrument\u2026", "" },
        { "empty pattern takes the first instrument", kars, {}, 0, {}, {}, false, 0, 2, true, "No instrument",
          "plugin:5" },
        { "empty pattern takes the first sample", kars, { QStringLiteral("/a/b.wav") }, 0, {}, {}, false, 0, 4, true,
          "No instrument", "/a/b.wav" },
        { "last added plug-in is the default and not provisional", kars, { QStringLiteral("/a/b.wav") }, 0, {}, {},
          false, 5, 2, false, "No instrument", "plugin:5" },
        { "sample pattern matches by cleaned path", kars, { QStringLiteral("/a/b.wav") }, 0,
          QStringLiteral("/a/./b.wav"), {}, false, 0, 4, false, "No instrument", "/a/b.wav" },
        { "events only: no default chosen", kars, {}, 0, {}, {}, true, 0, -1, false, "No instrument", "" },
        { "own instrument gone: nothing chosen", kars, {}, 77, {}, { 77 }, false, 0, -1, false, "No instrument", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Input in;
        in.plugins = c.plugins;
        in.samples = c.samples;
        in.hasClip = true;
        in.clipPluginId = c.clipPluginId;
        in.samplePath = c.samplePath;
        in.notePluginIds = c.notes;
        in.hasEvents = c.events;
        in.lastAdded = c.lastAdded;
        QStandardItemModel model;
        QSet<QString> open;
        const Result r = build(&model, in, open);
        EXPECT_EQ(r.currentRow, c.row);
        EXPECT_EQ(r.callChoice, c.row >= 0);
        EXPECT_EQ(r.programmatic, c.programmatic);
        EXPECT_EQ(r.placeholder, QString::fromUtf8(c.placeholder));
        // With nothing chosen the row is -1, for which the model has no item to read.
        if (c.row >= 0)
            EXPECT_EQ(model.item(c.row)->data(KeyRole).toString(), QString::fromUtf8(c.chosenKey));
    }
}

TEST(InstrumentPickerList, ownInstrumentWithoutItsNotesCountsZeroAndKeepsUnbound)
{
    Input in = twoKarsAndNekobi();
    in.clipPluginId = 9;
    in.notePluginIds = { 5, 5, 5 };
    QStandardItemModel model;
    QSet<QString> open;
    // The clip's own instrument is listed even with no notes, after Kars #1 with its three.
    build(&model, in, open);
    const QStringList lines = dump(&model);
    EXPECT_EQ(lines.mid(2, 3).join(QLatin1Char('|')).toStdString(),
              "[In this pattern]|Kars #1 <plugin:5> #3 notes {VST2}|Nekobi <plugin:9> #0 notes {VST2}");
    // Unbound notes count for the clip's own instrument.
    in.notePluginIds = { 0, 0, 5 };
    build(&model, in, open);
    EXPECT_EQ(dump(&model).at(3).toStdString(), "Nekobi <plugin:9> #2 notes {VST2}");
}

TEST(InstrumentPickerList, groupsOpenAndCloseAndHeadersKnowIt)
{
    Input in = twoKarsAndNekobi();
    QStandardItemModel model;
    QSet<QString> open;
    build(&model, in, open);
    EXPECT_TRUE(open.isEmpty());
    // Closed: both Kars members and both samples are hidden.
    QList<int> hidden = applyGroupExpansion(&model, open);
    // Rows 2 and 7 are the headers of Kars and the samples and stay visible; Nekobi and the pad
    // sampler lie between them on rows 5 and 6.
    EXPECT_EQ(hidden, (QList<int>{ 3, 4, 8, 9 }));
    EXPECT_FALSE(model.item(2)->data(GroupOpenRole).toBool());
    open.insert(QStringLiteral("vst2\u001fkars"));
    // Opening a group needs no rebuild: the call reads the set again, updates the header's open
    // flag and returns the rows still hidden.
    hidden = applyGroupExpansion(&model, open);
    EXPECT_EQ(hidden, (QList<int>{ 8, 9 }));
    EXPECT_TRUE(model.item(2)->data(GroupOpenRole).toBool());
    EXPECT_EQ(model.item(2)->toolTip(), QStringLiteral("Kars (2)"));
    // A sample pattern opens the samples group.
    in.samplePath = QStringLiteral("/p/Kick.wav");
    build(&model, in, open);
    EXPECT_TRUE(open.contains(QStringLiteral("__samples")));
}

TEST(InstrumentPickerList, signatureAndTooltips)
{
    // Each plug-in adds its id, name and a letter, i for an instrument and e otherwise, so a
    // change in any of them changes the text.
    EXPECT_EQ(pluginSignature({ { 5, QStringLiteral("Kars"), {}, true }, { 6, QStringLiteral("ZamComp"), {}, false } }),
              QStringLiteral("5:Karsi;6:ZamCompe;"));
    EXPECT_EQ(groupTooltip(QStringLiteral("Kars"), QStringLiteral("VST3"), true, 3), QStringLiteral("Kars (VST3) (3)"));
    EXPECT_EQ(groupTooltip(QStringLiteral("Kars"), QStringLiteral("VST3"), false, 2), QStringLiteral("Kars (2)"));
    // Unbound notes are left out although there are three; 3 and 4 tie at two notes each, and the
    // smaller id wins. An instrument set on the clip, as below, beats any count.
    EXPECT_EQ(effectiveInstrument(0, { 4, 3, 3, 4, 0, 0, 0 }), 3);
    EXPECT_EQ(effectiveInstrument(8, { 4 }), 8);
    EXPECT_EQ(effectiveInstrument(0, { 0 }), 0);
}
