#pragma once

// Making a package from what is on screen: the kind of a one-part package,
// the result of a creation, the writers the packages layer installs, the id
// a name suggests and the layout package's readme texts. GUI thread only.

#include <QByteArray>
#include <QString>

#include <functional>

struct ThemePalette;

namespace packageauthoring {

/** A package of one part (a layout or a theme). */
struct Kind
{
    QString noun;        // the word used in messages
    QString provides;    // the manifest's single provides entry
    QString partFile;    // the content's file name
    QString description; // the manifest's description
    QString readmeBody;  // the README text after its title
};

struct Result
{
    bool ok = false;
    QString id;
    QString name;
    QString message;
};

/** What the packages layer installs: the one-part writer and the folder link
    (empty text: linked, else the reason). Unset: nothing can be made. */
struct Hooks
{
    std::function<Result(const Kind& kind, const QString& parent, const QString& name, const QString& author,
                         const QString& id, const QByteArray& part, const QString& readmeTail, QString* folder)>
        createPackage;
    std::function<QString(const QString& folder)> linkFolder;
    std::function<Result(const QString& parent, const QString& name, const QString& author, const QString& id,
                         const QByteArray& theme, const QString& themeReference, const QString& icons, QString* folder)>
        createLook;
};
Hooks& hooks();

/** "com.<author>.<name>": lower case, runs of other than a-z and 0-9 as one
    dash, none at either end; "my-extension" for a name with nothing left. */
QString suggestPackageId(const QString& author, const QString& name);

/** The layout package's kind record. */
const Kind& layoutKind();

/** The theme package's kind record. */
const Kind& themeKind();

/** The layout package's readme introduction (after its title). */
QString layoutIntroMarkdown();

/** Every key a layout.json may hold: 19 key rows, the zones, 27 control rows. */
QString layoutReferenceMarkdown();

/** Every key a theme.json may hold, with the palette's values "as made". */
QString themeReferenceMarkdown(const ThemePalette& palette);

} // namespace packageauthoring
