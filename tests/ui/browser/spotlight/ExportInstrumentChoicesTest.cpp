// The export dialog's "Instrument" choices for a pattern's MIDI export: one row
// for every instrument together, then the pattern's instruments, the chosen
// value kept while it stays.
#include "ui/mainwindow/export/ExportDialog.h"

#include <gtest/gtest.h>

#include <QComboBox>

using exportui::detail::ExportDialog;

TEST(ExportInstrumentChoices, AllInstrumentsFirstThenThePatternsKeepingTheChoice)
{
    exportui::ExportContext context;
    context.patterns = { QStringLiteral("Verse"), QStringLiteral("Drums") };
    QStringList asked;
    // Records the names asked for, which shows below that the dialog queries the selected pattern.
    context.patternInstruments = [&](const QString& pattern) {
        asked << pattern;
        if (pattern == QLatin1String("Verse"))
            return QList<QPair<int, QString>>{ { 7, QStringLiteral("Kars") }, { 9, QStringLiteral("Bass") } };
        return QList<QPair<int, QString>>{ { 9, QStringLiteral("Bass") } };
    };
    ExportDialog dialog(context, ExportDialog::Midi);
    // The row is found by its data value, so the test doesn't depend on where it stands in the
    // box.
    dialog.what->setCurrentIndex(dialog.what->findData(1));
    dialog.refresh();
    // Asserted, not just expected, because the lines below dereference it.
    ASSERT_TRUE(dialog.instrument);
    // Writes each row as "label=value", so one comparison covers order, text and stored id. The
    // row for all instruments carries -1.
    const auto rows = [&] {
        QStringList out;
        for (int i = 0; i < dialog.instrument->count(); ++i)
            out << QStringLiteral("%1=%2").arg(dialog.instrument->itemText(i)).arg(dialog.instrument->itemData(i).toInt());
        return out;
    };
    EXPECT_EQ(rows(), (QStringList{ "All instruments  -  one track each=-1", "Kars=7", "Bass=9" }));
    EXPECT_EQ(asked.value(0), QStringLiteral("Verse"));
    // Row 2 is Bass with value 9. In the second pattern Bass moves to row 1, so the choice can
    // survive by its value but not by its row number.
    dialog.instrument->setCurrentIndex(2);
    dialog.pattern->setCurrentIndex(1);
    dialog.refillInstrumentChoices();
    EXPECT_EQ(rows(), (QStringList{ "All instruments  -  one track each=-1", "Bass=9" }));
    EXPECT_EQ(dialog.instrument->currentData().toInt(), 9) << "the chosen value stays";
    dialog.pattern->setCurrentIndex(0);
    dialog.instrument->setCurrentIndex(0);
    dialog.refillInstrumentChoices();
    EXPECT_EQ(dialog.instrument->currentIndex(), 0);

    exportui::ExportContext bare;
    ExportDialog without(bare, ExportDialog::Midi);
    // This context has no patterns and sets no instrument callback, and the row for all
    // instruments is still there.
    without.refillInstrumentChoices();
    EXPECT_EQ(without.instrument->count(), 1);
}
