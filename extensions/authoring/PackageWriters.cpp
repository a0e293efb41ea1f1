/*
 * Creates new packages on disk: either an extension package built around one part file, or a Look
 * with a theme, a skin and icons. Both creators settle the name and target folder first, build the
 * manifest and README in memory, write the files, then read the folder back with the package
 * reader before they report success. The target folder must not exist beforehand, because a
 * failure after writing has begun removes it whole. Callers reach the creators through a hook
 * table, so installHooks has to run before that table is used.
 */
#include "extensions/authoring/PackageWriters.h"

#include "extensions/packages/PackageLinks.h"
#include "extensions/packages/PackageRecord.h"
#include "extensions/packages/PackageState.h"
#include "plugins/scan/ProgramFolders.h"
#include "ui/skin/SlotReference.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace packageauthoring {

namespace {

// Leaves ok untouched, so it relies on a fresh Result starting out as not ok.
Result failure(const QString& message)
{
    Result r;
    r.message = message;
    return r;
}

// Replaces the file's whole content and creates missing parent folders, which is how entries such
// as "skin/skin.json" get their subfolder.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // A short write and the -1 of a failed one both differ from the size.
    const bool ok = file.write(bytes) == bytes.size();
    // QFile buffers writes, so a full disk may show only when close flushes. The error is
    // therefore read after closing, not before.
    file.close();
    return ok && file.error() == QFileDevice::NoError;
}

// A folder under one of the program's own package folders, as written or
// through links, may not become a user's package.
bool insideOwnPackages(const QString& target, const QString& parent)
{
    // The target does not exist yet, so its own canonical path would be empty. The parent is
    // resolved instead and the name appended: if /home/u/link points to /data/packs, the target
    // /home/u/link/foo becomes /data/packs/foo.
    const QString canonicalTarget = QFileInfo(parent).canonicalFilePath() + QLatin1Char('/') + QFileInfo(target).fileName();
    for (const QString& own : { packagesHome(), Packages::bundledFolder() }) {
        if (own.isEmpty())
            continue;
        const QString canonicalOwn = QFileInfo(own).canonicalFilePath();
        // Both spellings of the target are tested against both spellings of the own folder, since
        // a link may lie on either side. An own folder that does not exist has no canonical path
        // and is compared only as written.
        for (const QString& path : { target, canonicalTarget }) {
            if (Packages::isInsideFolder(own, path))
                return true;
            if (!canonicalOwn.isEmpty() && Packages::isInsideFolder(canonicalOwn, path))
                return true;
        }
    }
    return false;
}

} // namespace

namespace {

// Outcome of checkTarget. An empty folder means refused, and only then does refusal hold the
// reason; callers test folder, not refusal.
struct Target
{
    QString name, author, folder;
    Result refusal;
};

// The checks run from cheap to costly and the first failure wins. Nothing is created on disk until
// the name, the id and the content have passed; after that the parent folder may be created and
// stays even if a later check refuses.
Target checkTarget(const QString& noun, const QString& parentIn, const QString& nameIn, const QString& authorIn,
                   const QString& id, bool empty, const QString& emptyMessage)
{
    Target t;
    t.name = nameIn.trimmed();
    t.author = authorIn.trimmed();
    // Runs after trimming, so an author made only of spaces also becomes "Me".
    if (t.author.isEmpty())
        t.author = QStringLiteral("Me");
    if (t.name.isEmpty()) {
        t.refusal = failure(QStringLiteral("Give the %1 a name.").arg(noun));
        return t;
    }
    // The id becomes the last component of the folder path below, so it must be checked before
    // that path is built.
    if (!Packages::isValidId(id)) {
        t.refusal = failure(QStringLiteral("The id \"%1\" is not usable: ids may contain only letters, digits, dot, "
                                           "dash and underscore.")
                                .arg(id));
        return t;
    }
    if (empty) {
        t.refusal = failure(emptyMessage);
        return t;
    }
    // Makes the path absolute and resolves dots: with the working folder /home/u, "packs/../mine"
    // becomes /home/u/mine, and the id my.look then gives /home/u/mine/my.look.
    const QString parent = QDir::cleanPath(QDir(parentIn).absolutePath());
    // Must come before insideOwnPackages, which can resolve links only in a parent that exists.
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(parent)) {
        t.refusal = failure(QStringLiteral("\"%1\" could not be created.").arg(QDir::toNativeSeparators(parent)));
        return t;
    }
    const QString folder = parent + QLatin1Char('/') + id;
    if (insideOwnPackages(folder, parent)) {
        t.refusal = failure(QStringLiteral("Choose a location outside Morvellan's own packages folder."));
        return t;
    }
    // exists() follows links and is false for a dangling one, so the link itself is tested as
    // well.
    if (QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) {
        t.refusal = failure(
            QStringLiteral("\"%1\" already exists. Choose another name.").arg(QDir::toNativeSeparators(folder)));
        return t;
    }
    t.folder = folder;
    return t;
}

// The manifest's members in their fixed order (a QJsonObject would sort them).
QByteArray manifestOf(const QString& id, const Target& t, const QString& description, int apiLevel,
                      const QJsonArray& provides)
{
    QList<std::pair<QString, QJsonValue>> members {
        { QStringLiteral("format"), QStringLiteral("morvellan.package") },
        { QStringLiteral("formatVersion"), 1 },
        { QStringLiteral("id"), id },
        { QStringLiteral("name"), t.name },
        { QStringLiteral("version"), QStringLiteral("0.1.0") },
        { QStringLiteral("author"), t.author },
        { QStringLiteral("description"), description },
    };
    // 0 means no level is written at all, as for extension packages; a Look passes 14.
    if (apiLevel > 0)
        members.append({ QStringLiteral("apiLevel"), apiLevel });
    members.append({ QStringLiteral("provides"), provides });
    QByteArray out("{\n");
    for (qsizetype i = 0; i < members.size(); ++i) {
        // QJsonDocument holds only an array or object, so each string is wrapped in a one-element
        // array and the outer brackets are cut off afterwards. ["id"] is 6 bytes, and mid(1, 4)
        // leaves "id" with its quotes and any escapes intact. A nested array such as provides
        // keeps its own brackets.
        const QByteArray key = QJsonDocument(QJsonArray { members[i].first }).toJson(QJsonDocument::Compact);
        const QByteArray value = QJsonDocument(QJsonArray { members[i].second }).toJson(QJsonDocument::Compact);
        out += "    " + key.mid(1, key.size() - 2) + ": " + value.mid(1, value.size() - 2);
        // JSON allows no comma after the last member.
        out += i + 1 < members.size() ? ",\n" : "\n";
    }
    out += "}\n";
    return out;
}

// Writes every file or removes the folder; the failure names the file.
Result writeAll(const QString& folder, const QList<std::pair<QString, QByteArray>>& files)
{
    // Stops at the first failure. The cleanup deletes everything in the folder, so callers may
    // pass only a folder that checkTarget found to be unused.
    for (const auto& [file, bytes] : files) {
        const QString path = folder + QLatin1Char('/') + file;
        if (!writeWhole(path, bytes)) {
            Packages::removeFolder(folder);
            return failure(QStringLiteral("\"%1\" could not be written.").arg(QDir::toNativeSeparators(path)));
        }
    }
    Result ok;
    ok.ok = true;
    return ok;
}

// folderOut may be null and is written only here, so after a failure the caller's variable keeps
// its old value.
Result succeeded(const QString& id, const Target& t, QString* folderOut)
{
    if (folderOut)
        *folderOut = t.folder;
    Result ok;
    ok.ok = true;
    ok.id = id;
    ok.name = t.name;
    return ok;
}

// Has no title, because createLookPackage puts one in front. The blank line at its end separates
// it from the heading of the data-parts guide that follows.
const char* const kLookReadme =
    "A Look is a theme with its icons and a skin. Every skin part starts as the host's own drawing, so a new Look "
    "looks exactly like the theme it was made from until you change a part.\n"
    "\n"
    "## Editing\n"
    "\n"
    "1. Edit `theme.json`: every colour role and look key (the reference at the end lists them).\n"
    "2. Put one SVG mask per glyph in `icons/20` and `icons/16`.\n"
    "3. Edit `skin/skin.lua`, or add data parts to `skin/skin.json`.\n"
    "4. While this Look is worn, saving `theme.json` recolours Morvellan and saving under `skin/` redraws its parts.\n"
    "5. To share it, export it from **Settings > Packages**; its skin holds Lua, so whoever installs it is asked "
    "first.\n"
    "\n";

// Goes in only when no icon folder is copied. Writing it also creates icons/, which the manifest
// lists in provides.
const char* const kIconsReadme =
    "# Icons\n"
    "\n"
    "This Look was made from a theme that uses the classic icon set, which no theme owns as files. To give the Look "
    "icons of its own, put one SVG mask per glyph into `20/` (20 px) and `16/` (16 px), named after the glyph (for "
    "example `view.mixer.svg`).\n";

} // namespace

Result createExtensionPackage(const Kind& kind, const QString& parent, const QString& nameIn, const QString& author,
                              const QString& id, const QByteArray& part, const QString& readmeTail, QString* folderOut)
{
    const Target t = checkTarget(kind.noun, parent, nameIn, author, id, part.isEmpty(),
                                 QStringLiteral("There is no %1 to write.").arg(kind.noun));
    if (t.folder.isEmpty())
        return t.refusal;
    const QByteArray manifest = manifestOf(id, t, kind.description, 0, QJsonArray { kind.provides });
    // arg() is applied to the title alone, before joining, so a "%1" inside the body or tail stays
    // as it is.
    const QString readme = QStringLiteral("# %1\n\n").arg(t.name) + kind.readmeBody + readmeTail;
    const Result written = writeAll(t.folder, { { QStringLiteral("manifest.json"), manifest },
                                                { kind.partFile, part },
                                                { QStringLiteral("README.md"), readme.toUtf8() } });
    if (!written.ok)
        return written;
    // Reads the result back from disk, so a part the package reader rejects is caught now. Being
    // valid is not enough: the package must also provide the kind that was asked for.
    const Packages::Package package = Packages::readPackageFolder(t.folder, false);
    if (!package.valid || !package.provides.contains(kind.provides)) {
        // Without this removal, a retry with the same id would be refused because the folder
        // already exists.
        Packages::removeFolder(t.folder);
        return failure(QStringLiteral("The new %1 package did not validate: %2").arg(kind.noun, package.problem));
    }
    return succeeded(id, t, folderOut);
}

Result createLookPackage(const QString& parent, const QString& nameIn, const QString& author, const QString& id,
                         const QByteArray& theme, const QString& themeReference, const QString& iconsFolder,
                         QString* folderOut)
{
    const Target t = checkTarget(QStringLiteral("Look"), parent, nameIn, author, id, theme.isEmpty(),
                                 QStringLiteral("There is no theme to write."));
    if (t.folder.isEmpty())
        return t.refusal;
    const QByteArray manifest =
        manifestOf(id, t, QStringLiteral("A Morvellan Look: a theme, its icons and a skin."), 14,
                   QJsonArray { QStringLiteral("theme"), QStringLiteral("icons"), QStringLiteral("skin") });
    // themeReference has to stay last, since the README text speaks of the reference at the end.
    const QString readme = QStringLiteral("# %1\n\n").arg(t.name) + QString::fromUtf8(kLookReadme)
                           + skinDataPartsGuide() + skinparts::slotsMarkdown() + QLatin1Char('\n') + themeReference;
    // An empty path, a missing folder and a plain file all count as no icons, and the Look then
    // gets the icons README instead.
    const bool icons = !iconsFolder.isEmpty() && QFileInfo(iconsFolder).isDir();
    QList<std::pair<QString, QByteArray>> files {
        { QStringLiteral("manifest.json"), manifest },
        { QStringLiteral("theme.json"), theme },
        { QStringLiteral("skin/skin.json"),
          QByteArray("{\n  \"format\": \"morvellan.skin\",\n  \"formatVersion\": 1,\n  \"parts\": {\n  }\n}\n") },
        { QStringLiteral("skin/skin.lua"), skinparts::skinLuaTemplate().toUtf8() },
        { QStringLiteral("README.md"), readme.toUtf8() },
    };
    if (!icons)
        files.append({ QStringLiteral("icons/README.md"), QByteArray(kIconsReadme) });
    const Result written = writeAll(t.folder, files);
    if (!written.ok)
        return written;
    // Copied after writeAll, into the folder it has created. A failed copy can leave some icons
    // behind, so the whole folder is removed.
    if (icons && !copyFolderFiles(iconsFolder, t.folder + QStringLiteral("/icons"))) {
        Packages::removeFolder(t.folder);
        return failure(QStringLiteral("The icons could not be copied into \"%1\".").arg(QDir::toNativeSeparators(t.folder)));
    }
    const Packages::Package package = Packages::readPackageFolder(t.folder, false);
    // All three parts named in the manifest must be recognised; a Look that lacks one is removed
    // and reported as a failure.
    if (!package.valid || !package.provides.contains(QStringLiteral("theme"))
        || !package.provides.contains(QStringLiteral("icons")) || !package.providesSkin()) {
        Packages::removeFolder(t.folder);
        return failure(QStringLiteral("The new Look did not validate: %1").arg(package.problem));
    }
    return succeeded(id, t, folderOut);
}

// Builds the README section with one ready-made entry per catalogue slot, so new slots appear
// without a change here.
QString skinDataPartsGuide()
{
    QString md = QStringLiteral(
        "## Data parts to start from\n"
        "\n"
        "`skin/skin.json` starts with no parts. Paste any of the entries below into its `\"parts\"` object (and remove "
        "that slot's block from `skin.lua`, or leave it commented out) to give the slot a plate in theme colours with "
        "no code. The data-part format is in the reference below.\n"
        "\n"
        "```json\n");
    QStringList entries;
    for (const skinparts::SlotDoc& slot : skinparts::slotCatalogue()) {
        const QString name = QString::fromUtf8(slot.name);
        if (name == QLatin1String("lcd.digits"))
            continue;
        // Only "cap" gets the glyph "host" and an ink colour; any other slot gets "none" and an
        // empty %3, so its set object ends after "edge".
        const bool cap = name == QLatin1String("cap");
        entries << QStringLiteral("\"%1\": { \"radius\": \"radius.control\", \"radiusDefault\": 4, \"inset\": 0, "
                                  "\"edgeWidth\": 1, \"glyph\": \"%2\",\n"
                                  "  \"rules\": [ { \"set\": { \"fill\": \"buttonBg\", \"edge\": \"border\"%3 } } ] }")
                       .arg(name, cap ? QStringLiteral("host") : QStringLiteral("none"),
                            cap ? QStringLiteral(", \"ink\": \"textSecondary\"") : QString());
    }
    // Joining puts commas only between entries, so the block can be pasted whole into an empty
    // parts object.
    md += entries.join(QStringLiteral(",\n"));
    md += QStringLiteral("\n```\n\n");
    return md;
}

// Copies the files in source and its subfolders, hidden ones included, and overwrites files of the
// same name. On false, the files copied so far remain and the caller has to clean up.
bool copyFolderFiles(const QString& source, const QString& target)
{
    const QDir from(source);
    // Without the FollowSymlinks flag, the iterator does not descend into linked folders.
    QDirIterator it(source, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink())
            continue; // a link may reach a file outside the source
        // Keeps the subfolder layout: /a/icons/20/x.svg under the source /a/icons gives 20/x.svg,
        // which is then appended to target.
        const QString relative = from.relativeFilePath(path);
        if (relative.startsWith(QLatin1String("..")))
            continue;
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            return false;
        const QByteArray bytes = in.readAll();
        if (!writeWhole(target + QLatin1Char('/') + relative, bytes))
            return false;
    }
    return true;
}

void installHooks()
{
    hooks().createPackage = [](const Kind& kind, const QString& parent, const QString& name, const QString& author,
                               const QString& id, const QByteArray& part, const QString& tail, QString* folder) {
        return createExtensionPackage(kind, parent, name, author, id, part, tail, folder);
    };
    hooks().createLook = [](const QString& parent, const QString& name, const QString& author, const QString& id,
                            const QByteArray& theme, const QString& reference, const QString& icons, QString* folder) {
        return createLookPackage(parent, name, author, id, theme, reference, icons, folder);
    };
    hooks().linkFolder = [](const QString& folder) {
        // Passes no confirm callback, unlike the linkFolder hook in the package action table.
        const PackageInstall::Result r = Packages::linkFolder(folder, {});
        // An empty string means success to the caller, so a failure that brings no message needs
        // the fallback text or it would read as linked.
        return r.ok ? QString() : (r.message.isEmpty() ? QStringLiteral("The folder could not be linked.") : r.message);
    };
    installPackageActionHooks();
}

} // namespace packageauthoring
