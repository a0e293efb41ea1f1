// Release notes: the notation read into intro and sections, and the window's
// rich text against a golden file.
#include "extensions/updates/ReleaseNotes.h"
#include "extensions/updates/UpdateWindow.h"
#include "ui/theme/ThemePalette.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>

namespace {

using Items = QList<QPair<QString, QString>>;

// What one section should hold. An empty title is for lines that come before the first heading.
struct Want
{
    QString title;
    Items items;
    QStringList paragraphs;
};

} // namespace

TEST(ReleaseNotes, LinesBecomeIntroSectionsItemsAndParagraphs)
{
    // One character too long for a heading, so the colon at its end does not open a section. The
    // row below uses it twice: the first copy becomes the intro and the second a paragraph.
    const QString longColon = QString(40, QLatin1Char('x')) + QLatin1Char(':'); // 41 characters
    struct Case
    {
        const char* what;
        QString text;
        QString intro;
        QList<Want> sections;
    };
    // The first plain line becomes the intro unless an item comes before it. An item is split at
    // its first " -- " only, so "A -- why -- and more" gives the name "A" and the text "why -- and
    // more".
    const QList<Case> cases {
        { "intro then items", "Faster.\n- One\n* Two", "Faster.", { { "", { { "One", "" }, { "Two", "" } }, {} } } },
        { "heading and a later one", "- Early\nNew:\n- A -- why -- and more\nFix ups:\nplain",
          "",
          { { "", { { "Early", "" } }, {} }, { "New", { { "A", "why -- and more" } }, {} }, { "Fix ups", {}, { "plain" } } } },
        { "41 characters with a colon", longColon + "\n" + longColon, longColon, { { "", {}, { longColon } } } },
        { "blank lines and CR LF", "  \r\nIntro\r\n\r\n  Heading:  \r\n -  spaced  \r\n", "Intro",
          { { "Heading", { { "spaced", "" } }, {} } } },
        { "empty", "", "", {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const upd::ReleaseNotes notes = upd::parseReleaseNotes(c.text);
        EXPECT_EQ(notes.intro, c.intro);
        // Stops here on a different count, because the loop uses the same index in both lists.
        ASSERT_EQ(notes.sections.size(), c.sections.size());
        for (int i = 0; i < c.sections.size(); ++i) {
            EXPECT_EQ(notes.sections[i].title, c.sections[i].title) << i;
            EXPECT_EQ(notes.sections[i].items, c.sections[i].items) << i;
            EXPECT_EQ(notes.sections[i].paragraphs, c.sections[i].paragraphs) << i;
        }
    }
    // CR LF and LF read alike.
    const QString lf = QStringLiteral("Intro\nNew:\n- a -- b\nmore");
    EXPECT_EQ(upd::releaseNotesHtml(lf, 23), upd::releaseNotesHtml(QString(lf).replace("\n", "\r\n"), 23));
}

TEST(ReleaseNotes, TheRichTextMatchesItsGoldenFileAndFillsTheWindow)
{
    // The palette is shared by the whole program, so a copy is kept and put back at the end.
    const ThemePalette saved = currentPalette();
    ThemePalette& p = currentPalette();
    // Every role gets a colour of its own, so a wrong role shows up as a wrong colour in the
    // golden file and the theme in use has no influence.
    p[PaletteRole::textStandard] = QColor("#101010");
    p[PaletteRole::textSecondary] = QColor("#202020");
    p[PaletteRole::textMuted] = QColor("#303030");
    p[PaletteRole::textBright] = QColor("#404040");
    p[PaletteRole::accent] = QColor("#505050");
    // The "&" and the angle brackets must come out escaped, or the label would read "<calmer>" as
    // a tag.
    const QString notes = QStringLiteral("Faster start & a <calmer> mixer.\n"
                                         "New:\n- Clip gain -- drag the top edge\n- Markers\nWorth knowing.\n"
                                         "fixes:\n- Metronome after stop\n");
    const QString html = upd::releaseNotesHtml(notes, 23);
    QFile golden(QStringLiteral(EXT_GOLDEN_DIR "/release_notes.html"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Trimming lets the golden file end in a line break that the routine does not write.
    EXPECT_EQ(html, QString::fromUtf8(golden.readAll()).trimmed());
    // No intro and no sections: the two build numbers.
    EXPECT_EQ(upd::releaseNotesHtml(QStringLiteral("  \n"), 23),
              QStringLiteral("<div style='color:#101010'><p style='margin:0; color:#202020'>Build 23. You have build "
                             "22.</p></div>"));

    QWidget host;
    host.resize(1000, 800);
    // Declared after its parent, so it is destroyed first and the parent does not delete it a
    // second time.
    upd::UpdateWindow window(&host);
    upd::Manifest m;
    m.build = 23;
    m.notes = notes;
    window.setReleaseNotes(m);
    // The window must be filled while the test colours are still set, or its text would differ
    // from the one made above.
    EXPECT_EQ(window.notesText()->text(), html);
    EXPECT_EQ(window.notesText()->objectName(), QStringLiteral("UpdateLogText"));
    currentPalette() = saved;
}
