/*
 * Reads plain-text release notes line by line into a ReleaseNotes value and renders that value as
 * HTML with inline styles. releaseNotesHtml() calls parseReleaseNotes() itself, so callers hand it
 * the raw text. Text taken from the notes is escaped before it enters the markup. The colours are
 * read from the current palette during the call, so a theme change needs the HTML built again.
 */
#include "extensions/updates/ReleaseNotes.h"

#include "extensions/updates/UpdateManifest.h"
#include "ui/theme/ThemePalette.h"

namespace upd {

namespace {

QString colour(PaletteRole role)
{
    return currentPalette()[role].name(QColor::HexRgb);
}

// The line arrives trimmed, so a lone dash has lost its space and counts as plain text.
bool isItem(const QString& line)
{
    return line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* "));
}

// The 40 characters include the colon. Items are tested first, so "- Fixes:" is an item and opens
// no section.
bool isHeading(const QString& line)
{
    return line.endsWith(QLatin1Char(':')) && line.size() <= 40;
}

// Opens an untitled section when there is none yet. The reference holds until sections is next
// appended to.
ReleaseNotes::Section& lastSection(ReleaseNotes& notes)
{
    if (notes.sections.isEmpty())
        notes.sections.append(ReleaseNotes::Section());
    return notes.sections.last();
}

} // namespace

ReleaseNotes parseReleaseNotes(const QString& text)
{
    ReleaseNotes notes;
    bool first = true;
    for (const QString& raw : QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n")).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (isItem(line)) {
            const QString rest = line.mid(2).trimmed();
            // "Faster start -- about 2 s" cuts at 12: the item is the first 12 characters, the
            // detail starts at 12 + 4 = 16.
            const int cut = rest.indexOf(QLatin1String(" -- "));
            if (cut < 0)
                lastSection(notes).items.append({ rest, QString() });
            else
                lastSection(notes).items.append({ rest.left(cut).trimmed(), rest.mid(cut + 4).trimmed() });
        } else if (isHeading(line)) {
            ReleaseNotes::Section section;
            section.title = line.chopped(1).trimmed();
            notes.sections.append(section);
        } else if (first) {
            notes.intro = line;
        } else {
            lastSection(notes).paragraphs.append(line);
        }
        // Cleared by the first non-blank line of whatever kind, so plain text after a heading or
        // item becomes a paragraph and not the intro.
        first = false;
    }
    return notes;
}

QString releaseNotesHtml(const QString& text, int offeredBuild)
{
    const ReleaseNotes notes = parseReleaseNotes(text);
    QString html = QStringLiteral("<div style='color:%1'>").arg(colour(PaletteRole::textStandard));
    // Notes text goes into the last arg() call, or the same one as the colour, so a "%1" written
    // in the notes is not taken for a placeholder.
    if (!notes.intro.isEmpty())
        html += QStringLiteral("<p style='margin:0 0 14px 0; font-size:15px; color:%1'>%2</p>")
                    .arg(colour(PaletteRole::textSecondary), notes.intro.toHtmlEscaped());
    else if (notes.sections.isEmpty())
        html += QStringLiteral("<p style='margin:0; color:%1'>Build %2. You have build %3.</p>")
                    .arg(colour(PaletteRole::textSecondary))
                    .arg(offeredBuild)
                    .arg(kOwnBuild);
    for (int i = 0; i < notes.sections.size(); ++i) {
        const ReleaseNotes::Section& section = notes.sections[i];
        // A title such as "Fixes" gets quieter colours and tighter rows, 3 px of padding where
        // other sections have 6.
        const bool fix = section.title.startsWith(QLatin1String("fix"), Qt::CaseInsensitive);
        if (!section.title.isEmpty())
            html += QStringLiteral("<p style='margin:%1px 0 6px 0; font-size:12px; color:%2'>%3</p>")
                        .arg(i == 0 ? 0 : 16)
                        .arg(colour(PaletteRole::textMuted), section.title.toHtmlEscaped());
        if (!section.items.isEmpty()) {
            html += QStringLiteral("<table cellspacing='0' cellpadding='0' style='margin:0'>");
            const int pad = fix ? 3 : 6;
            const QString mark = colour(fix ? PaletteRole::textMuted : PaletteRole::accent);
            const QString itemColour = colour(fix ? PaletteRole::textSecondary : PaletteRole::textBright);
            for (const auto& [item, detail] : section.items) {
                QString cell = QStringLiteral("<span style='color:%1'>%2</span>").arg(itemColour, item.toHtmlEscaped());
                if (!detail.isEmpty())
                    cell += QStringLiteral(" <span style='color:%1'>%2</span>")
                                .arg(colour(PaletteRole::textMuted), detail.toHtmlEscaped());
                html += QStringLiteral("<tr><td style='padding:%1px 14px %1px 0; color:%2'>%3</td>"
                                       "<td style='padding:%1px 0'>%4</td></tr>")
                            .arg(QString::number(pad), mark, QString(QChar(0x2014)), cell);
            }
            html += QStringLiteral("</table>");
        }
        for (const QString& paragraph : section.paragraphs)
            html += QStringLiteral("<p style='margin:6px 0; color:%1'>%2</p>")
                        .arg(colour(PaletteRole::textSecondary), paragraph.toHtmlEscaped());
    }
    html += QStringLiteral("</div>");
    return html;
}

} // namespace upd
