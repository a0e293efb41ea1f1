#pragma once
// Release notes: the plain-text notation of an update's notes, read into an
// intro and sections, and the rich text the update window shows them as.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace upd {

struct ReleaseNotes
{
    struct Section
    {
        QString title; // empty for a section opened by an item or paragraph
        QList<QPair<QString, QString>> items; // item text, detail (may be empty)
        QStringList paragraphs;
    };
    QString intro;
    QList<Section> sections;
};

/** Items start with "- " or "* " (" -- " parts off a detail), a line of at most
    40 characters ending in ":" opens a section, a leading plain line is the intro. */
ReleaseNotes parseReleaseNotes(const QString& text);

/** The notes as the window's rich text in the theme's colours; notes without
    intro or sections name the offered build and this one. */
QString releaseNotesHtml(const QString& text, int offeredBuild);

} // namespace upd
