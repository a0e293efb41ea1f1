/*
 * Reads a package folder into a Package record: the manifest's fields, the payloads on disk and
 * whether this build can use them. readPackageFolder runs the steps in order: readPackageManifest,
 * detectPayloads, checkPayloads, the skin Lua test and checkRequiresApp. A failure before the last
 * step leaves valid false with its message in problem. An unmet app version instead leaves the
 * record valid but not compatible, so callers need to look at both flags.
 */
#include "extensions/packages/PackageRecord.h"

#include "app/core/SettingsStore.h"
#include "extensions/packages/PackageScan.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace Packages {
namespace {

QString text(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A value of the wrong type reads the same as a missing one, so the later empty checks catch
    // both.
    return v.isString() ? v.toString() : QString();
}

int whole(const QJsonObject& o, const char* key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return 0;
    const double d = v.toDouble();
    // Fractions and numbers outside the int range become 0, which also keeps the cast defined: 2.5
    // and 3000000000 both give 0. The manifest checks treat 0 as not declared.
    if (d != std::floor(d) || d < -2147483648.0 || d > 2147483647.0)
        return 0;
    return int(d);
}

QString lastSegment(const QString& folder)
{
    return QFileInfo(folder).fileName();
}

} // namespace

const QStringList& payloadKinds()
{
    // The order here is also the order in which detectPayloads reports what it finds.
    static const QStringList kinds = { QStringLiteral("theme"),   QStringLiteral("layout"),
                                       QStringLiteral("icons"),   QStringLiteral("presets"),
                                       QStringLiteral("scripts"), QStringLiteral("fonts"),
                                       QStringLiteral("skin") };
    return kinds;
}

QString& buildVersionOverride()
{
    // Returned by reference so that a caller can set it; while it is empty, checkRequiresApp uses
    // the real version.
    static QString version;
    return version;
}

QStringList jsonStringList(const QJsonValue& value)
{
    QStringList out;
    if (!value.isArray())
        return out;
    // Items that are not strings are dropped without an error: ["theme", 3] gives just "theme".
    for (const QJsonValue& v : value.toArray())
        if (v.isString())
            out << v.toString();
    return out;
}

bool isValidId(const QString& id)
{
    // An id is used as a folder name, so ".." is refused, and so is a leading dot, which would
    // allow an id such as ".state". The limit of 128 counts UTF-16 units, not characters.
    if (id.isEmpty() || id.size() > 128 || id.startsWith(QLatin1Char('.')) || id.contains(QLatin1String("..")))
        return false;
    for (int i = 0; i < id.size(); ++i) {
        const QChar c = id.at(i);
        if (c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('_'))
            continue;
        char32_t u = c.unicode();
        // A letter outside the basic plane takes two units; they are joined for the test, and the
        // extra step of i passes over the second half. Half a pair on its own is refused below.
        if (c.isHighSurrogate() && i + 1 < id.size() && id.at(i + 1).isLowSurrogate())
            u = QChar::surrogateToUcs4(c, id.at(++i));
        else if (c.isSurrogate())
            return false;
        // Letters and digits of any script pass, not only ASCII ones.
        if (!QChar::isLetterOrNumber(u))
            return false;
    }
    return true;
}

QList<int> versionParts(const QString& text)
{
    QList<int> parts;
    // Empty pieces are skipped, so "1..2" reads as 1, 2 and is then padded to 1, 2, 0.
    for (const QString& piece : text.split(QLatin1Char('.'), Qt::SkipEmptyParts)) {
        qint64 n = 0;
        // Reads only the leading digits of a piece: "3-beta" gives 3 and "rc1" gives 0.
        for (const QChar c : piece) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                break;
            // Clamped after each digit, so n never grows past what qint64 holds however long the
            // piece is.
            n = std::min<qint64>(n * 10 + (c.unicode() - '0'), 2147483647);
        }
        parts << int(n);
    }
    // The padding lets checkRequiresApp index three parts without a size test; further parts are
    // kept, but it does not compare them.
    while (parts.size() < 3)
        parts << 0;
    return parts;
}

bool checkRequiresApp(const QString& requirement, QString* error)
{
    const QString req = requirement.trimmed();
    if (req.isEmpty())
        return true;
    QString wanted;
    bool strict = false;
    // Tested before the single ">", which would otherwise match ">=2.1" too and leave "=2.1",
    // whose first part reads as 0.
    if (req.startsWith(QLatin1String(">="))) {
        wanted = req.mid(2).trimmed();
    } else if (req.startsWith(QLatin1Char('>'))) {
        wanted = req.mid(1).trimmed();
        strict = true;
    } else if (req.at(0).isDigit() && req.at(0).unicode() < 128) {
        wanted = req;
    } else {
        // A requirement in any other form sets no limit and counts as met.
        return true;
    }
    const QString build = buildVersionOverride().isEmpty() ? app::versionString() : buildVersionOverride();
    const QList<int> have = versionParts(build);
    const QList<int> need = versionParts(wanted);
    int order = 0;
    // The first part that differs decides, compared as numbers: 1.10.0 against 1.9.0 ties on 1,
    // then 10 > 9 gives order 1.
    for (int i = 0; i < 3 && order == 0; ++i)
        order = have.at(i) < need.at(i) ? -1 : have.at(i) > need.at(i) ? 1 : 0;
    // An equal version separates the two forms: build 2.0.0 meets ">=2.0" but not ">2.0".
    const bool met = strict ? order > 0 : order >= 0;
    if (!met && error)
        *error = QStringLiteral("Needs Morvellan %1; this build is %2.").arg(req, build);
    return met;
}

bool folderHasEntries(const QString& path)
{
    // Hidden entries do not count; the first visible one answers.
    return QDirIterator(path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).hasNext();
}

QStringList detectPayloads(const QString& folder)
{
    QStringList found;
    for (const QString& kind : payloadKinds()) {
        bool present = false;
        // Theme and layout are single JSON files, while the other kinds are folders that count
        // only when they hold a visible entry.
        if (kind == QLatin1String("theme") || kind == QLatin1String("layout"))
            present = QFileInfo::exists(folder + QLatin1Char('/') + kind + QStringLiteral(".json"));
        else
            present = folderHasEntries(folder + QLatin1Char('/') + kind);
        if (present)
            found << kind;
    }
    return found;
}

bool skinFolderHasLua(const QString& folder)
{
    // Hidden files and every depth are searched, so Lua in a nested or dot folder is found too.
    // Linked directories are not followed.
    QDirIterator it(folder + QStringLiteral("/skin"), QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        if (it.fileName().endsWith(QLatin1String(".lua"), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// Compares the manifest's list with what is on disk in both directions, then checks what scripts
// need. The first mismatch is the one reported.
bool Package::checkPayloads(const QStringList& found, QString* error) const
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    for (const QString& kind : provides) {
        // A kind this build does not know is passed over, not refused.
        if (!payloadKinds().contains(kind) || found.contains(kind))
            continue;
        const QString what = kind == QLatin1String("theme")    ? QStringLiteral("theme.json")
                             : kind == QLatin1String("layout") ? QStringLiteral("layout.json")
                                                               : kind + QStringLiteral("/ folder");
        return fail(QStringLiteral("The manifest declares \"%1\" but the package contains no %2.").arg(kind, what));
    }
    // An undeclared payload is an error, so "provides" cannot leave out something the folder
    // contains.
    for (const QString& kind : found)
        if (!provides.contains(kind))
            return fail(QStringLiteral("The package contains a \"%1\" payload that its manifest does not "
                                       "declare in \"provides\".")
                            .arg(kind));
    if (provides.contains(QStringLiteral("scripts"))) {
        if (entry.isEmpty())
            return fail(QStringLiteral("A package that provides scripts must name its \"entry\"."));
        if (apiLevel < 1)
            return fail(QStringLiteral("A package that provides scripts must declare its \"apiLevel\"."));
        // Cleaning first resolves harmless detours: "a/../main.lua" becomes "main.lua" and passes,
        // while "../main.lua" keeps its dots and is refused. The plain text search also refuses a
        // name such as "a..b".
        const QString path = QDir::cleanPath(QDir::fromNativeSeparators(entry));
        // A drive prefix is relative to QDir here, so it is refused by name.
        const bool drive = path.size() >= 2 && path.at(1) == QLatin1Char(':') && path.at(0).isLetter();
        if (path.startsWith(QLatin1Char('/')) || path.contains(QLatin1String("..")) || drive
            || !QDir::isRelativePath(path))
            return fail(QStringLiteral("The \"entry\" path must stay inside the package."));
    }
    return true;
}

bool readPackageManifest(const QString& path, Package& package, QString* error)
{
    const auto fail = [error](const QString& message) {
        if (error)
            *error = message;
        return false;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("manifest.json could not be opened."));
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (!doc.isObject()) {
        // A top-level array parses without an error yet is no manifest, so that case needs its own
        // wording.
        const QString why = parse.error == QJsonParseError::NoError ? QStringLiteral("not an object")
                                                                     : parse.errorString();
        return fail(QStringLiteral("manifest.json is not valid JSON (%1).").arg(why));
    }
    // The fields are filled before they are checked, so after a failed check the caller still has
    // the id and name to show. A file that cannot be opened or parsed leaves the package as it was
    // passed in.
    const QJsonObject o = doc.object();
    package.format = text(o, "format");
    package.formatVersion = whole(o, "formatVersion");
    package.id = text(o, "id");
    package.name = text(o, "name");
    package.version = text(o, "version");
    package.author = text(o, "author");
    package.description = text(o, "description");
    package.homepage = text(o, "homepage");
    package.requiresApp = text(o, "requiresApp");
    package.apiLevel = whole(o, "apiLevel");
    package.provides = jsonStringList(o.value(QLatin1String("provides")));
    package.permissions = jsonStringList(o.value(QLatin1String("permissions")));
    package.entry = text(o, "entry");

    if (package.format != kManifestFormat)
        return fail(QStringLiteral("Not a Morvellan package (its \"format\" is not \"%1\").").arg(kManifestFormat));
    if (package.formatVersion <= 0)
        return fail(QStringLiteral("The manifest has no \"formatVersion\"."));
    // A manifest of a newer format is refused here, before its other fields are judged by this
    // build's rules.
    if (package.formatVersion > kManifestFormatVersion)
        return fail(QStringLiteral("This package uses manifest format %1; this build understands up to %2. "
                                   "Update Morvellan to install it.")
                        .arg(package.formatVersion)
                        .arg(kManifestFormatVersion));
    if (package.id.isEmpty())
        return fail(QStringLiteral("The manifest has no \"id\"."));
    if (!isValidId(package.id))
        return fail(QStringLiteral("The package id \"%1\" is not usable: ids may contain only letters, digits, "
                                   "dot, dash and underscore.")
                        .arg(package.id));
    if (package.name.isEmpty())
        return fail(QStringLiteral("The manifest has no \"name\"."));
    if (package.version.isEmpty())
        return fail(QStringLiteral("The manifest has no \"version\"."));
    if (package.author.isEmpty())
        return fail(QStringLiteral("The manifest has no \"author\"."));
    // Tests the JSON itself, because jsonStringList returns an empty list for a missing value as
    // well; an empty array is accepted.
    if (!o.value(QLatin1String("provides")).isArray())
        return fail(QStringLiteral("The manifest has no \"provides\" list."));
    return true;
}

Package readPackageFolder(const QString& folder, bool bundled)
{
    Package p;
    p.folder = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    p.builtIn = bundled;
    p.compatible = true;
    p.enabled = true;
    // The steps sit in a lambda so that an early return still reaches the enabled line after it.
    [&] {
        const QString manifest = p.folder + QStringLiteral("/manifest.json");
        QString error;
        // Opened first: whether it exists is asked only when it cannot be read.
        if (!readPackageManifest(manifest, p, &error)) {
            p.problem = QFileInfo::exists(manifest) ? error : QStringLiteral("No manifest.json in this folder.");
            // The folder name stands in for a missing id, and the id for a missing name, so a
            // broken package can still be listed.
            if (p.id.isEmpty())
                p.id = lastSegment(p.folder);
            if (p.name.isEmpty())
                p.name = p.id;
            return;
        }
        p.payloads = detectPayloads(p.folder);
        if (!p.checkPayloads(p.payloads, &error)) {
            p.problem = error;
            return;
        }
        p.skinScript = p.payloads.contains(QStringLiteral("skin")) && skinFolderHasLua(p.folder);
        // checkPayloads asks for an "apiLevel" only when scripts are provided, so a skin with Lua
        // needs its own test.
        if (p.skinScript && p.apiLevel < 1) {
            p.problem = QStringLiteral("A package whose skin/ holds Lua must declare its \"apiLevel\".");
            return;
        }
        p.compatible = checkRequiresApp(p.requiresApp, &error);
        if (!p.compatible)
            p.problem = error;
        // Set even when the version requirement is not met; linkFolder relies on this to refuse
        // such a package with its version message.
        p.valid = true;
    }();
    p.enabled = !isBundledEnabled(p.id);
    return p;
}

} // namespace Packages
