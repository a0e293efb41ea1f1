// Loading kit files into the panel, saved kits and the kit name.
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadLookWidgets.h"

#include "ui/editors/padsampler/KitShelf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

// Moves kits between `.mvkit` files and the panel, and keeps the kit name and the list of saved
// kits in step with the kits folder. Loads from a saved name and from the file dialog both end in
// `loadKitFromFile`, which reads into locals first, so a failed read returns before the pads
// change. Saving and deleting check the name, then the resulting path, before touching the disk.
// After each of these, `refreshKitName` passes the shared name and list on to the kit screen and
// the shelf.
bool PadSamplerPanel::loadKitFromFile(const QString& path, QString* error)
{
    QList<PadSlot> kit;
    int layout = 0;
    QStringList missing;
    if (!loadKitFile(path, kit, layout, &missing, error))
        return false;
    applyKit(kit, layout);
    savedKitName = QFileInfo(path).completeBaseName();
    emit kitChanged();
    // Set after `applyKit` and the signal, so whatever they do to the flag, a freshly loaded kit
    // ends up counting as unchanged.
    kitUnchanged = true;
    refreshKitName();
    // Missing samples do not fail the load. The message gives the full count but at most three
    // names: with 5 missing it says 5 and lists the first 3.
    if (!missing.isEmpty())
        emit statusMessage(QStringLiteral("Loaded %1 - %2 sample(s) could not be found: %3")
                               .arg(savedKitName)
                               .arg(missing.size())
                               .arg(QStringList(missing.mid(0, 3)).join(QStringLiteral(", "))));
    else
        emit statusMessage(QStringLiteral("Loaded kit %1").arg(savedKitName));
    return true;
}

// Returned in absolute form because saving and deleting compare it as text with a kit file's
// `absolutePath()`.
QString padKitsFolder()
{
    const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/Pad Kits");
    QDir().mkpath(path);
    return QFileInfo(path).absoluteFilePath();
}

QString savedKitFile(const QString& name) { return padKitsFolder() + QStringLiteral("/") + name + QStringLiteral(".mvkit"); }

QStringList listSavedKits()
{
    const QDir dir(padKitsFolder());
    QStringList names;
    // Only the last suffix is dropped, so "a.b.mvkit" lists as "a.b", and `savedKitFile` turns
    // that back into the same file.
    for (const QFileInfo& f : dir.entryInfoList({ QStringLiteral("*.mvkit") }, QDir::Files, QDir::Name))
        names << f.completeBaseName();
    return names;
}

// Two dots are refused anywhere, so "a..b" fails while "a.b" passes. An empty name passes too;
// `saveKitAs` turns it away itself.
QString kitNameProblem(const QString& name)
{
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return QStringLiteral("A kit name cannot hold \"/\", \"\\\" or control characters.");
    if (name.startsWith(QLatin1Char('.')) || name.contains(QStringLiteral("..")))
        return QStringLiteral("A kit name cannot start with a dot or hold \"..\".");
    return {};
}

void PadSamplerPanel::saveKitAs()
{
    const QString proposed = savedKitName.isEmpty() ? QStringLiteral("My Kit") : savedKitName;
    const std::optional<QString> answer = askText(QStringLiteral("Save Kit"), QStringLiteral("Kit name"), proposed);
    if (!answer)
        return;
    const QString name = answer->trimmed();
    if (name.isEmpty())
        return;
    if (const QString problem = kitNameProblem(name); !problem.isEmpty()) {
        emit statusMessage(problem); // never a path outside the kits folder
        return;
    }
    const QString path = savedKitFile(name);
    // Second guard after the name check: the file must sit directly in the kits folder, otherwise
    // nothing is written.
    if (QFileInfo(path).absolutePath() != padKitsFolder())
        return;
    if (QFileInfo::exists(path)
        && !askQuestion(QStringLiteral("Replace kit?"),
                        QStringLiteral("A kit called \"%1\" already exists. Replace it?").arg(name), false))
        return;
    QString error;
    if (!saveKitFile(path, pads, padLayout, &error)) {
        emit statusMessage(error);
        return;
    }
    // The panel takes the new name only once the file is written, so a failed save leaves the name
    // and flags as they were. The refresh comes last because it shows `savedKitName`.
    savedKitName = name;
    drumKitIndex = -1;
    kitUnchanged = true;
    refreshSavedKits();
    emit statusMessage(QStringLiteral("Saved kit %1").arg(name));
}

void PadSamplerPanel::loadSavedKit(const QString& name)
{
    if (!kitNameProblem(name).isEmpty())
        return;
    // Asks only when loaded pads hold changes and another kit is requested; choosing the current
    // kit's name reloads it without a question.
    if (loadedPadCount() > 0 && !kitUnchanged && name != savedKitName
        && !askQuestion(QStringLiteral("Load %1?").arg(name),
                        QStringLiteral("Replace the sounds on the pads with your saved kit \"%1\"?").arg(name), true))
        return;
    QString error;
    if (!loadKitFromFile(savedKitFile(name), &error))
        emit statusMessage(error);
}

void PadSamplerPanel::deleteSavedKit(const QString& name)
{
    if (!kitNameProblem(name).isEmpty())
        return;
    if (!askQuestion(QStringLiteral("Delete kit?"),
                     QStringLiteral("Delete the saved kit \"%1\"? The samples it uses are not deleted.").arg(name), false))
        return;
    const QString path = savedKitFile(name);
    // The folder test comes first, so `QFile::remove` never runs on a path outside the kits
    // folder.
    const bool removed = QFileInfo(path).absolutePath() == padKitsFolder() && QFile::remove(path);
    emit statusMessage(removed ? QStringLiteral("Deleted kit %1").arg(name) : QStringLiteral("Could not delete kit %1").arg(name));
    // Read again even after a failed delete, so the list follows what is on disk.
    savedKits = listSavedKits();
    refreshKitName();
}

void PadSamplerPanel::chooseKitFile()
{
    const QString path = askOpenFile(QStringLiteral("Load Pad Kit"), padKitsFolder(),
                                     QStringLiteral("Morvellan Pad Kits (*.%1)").arg(QStringLiteral("mvkit")));
    if (path.isEmpty())
        return;
    QString error;
    if (!loadKitFromFile(path, &error))
        emit statusMessage(error);
}

void PadSamplerPanel::refreshSavedKits()
{
    savedKits = listSavedKits();
    refreshKitName();
}

QString PadSamplerPanel::kitNameText() const
{
    if (!savedKitName.isEmpty())
        return savedKitName;
    return loadedPadCount() > 0 ? QStringLiteral("Custom kit") : QStringLiteral("No kit");
}

void PadSamplerPanel::refreshKitName()
{
    if (!kitScreenWidget)
        return;
    const bool loaded = loadedPadCount() > 0;
    const QString text = loaded ? (savedKitName.isEmpty() ? QStringLiteral("Custom kit") : savedKitName) : QStringLiteral("No kit");
    if (kitScreenWidget->kitName != text)
        kitScreenWidget->showKitName(text);
    if (!shelf)
        return;
    // With no loaded pads the shelf gets an empty current name, even if `savedKitName` is still
    // set. The shelf is updated only when the list or this name differs.
    const QString current = loadedPadCount() > 0 ? savedKitName : QString();
    if (shelf->kitNames() != savedKits || shelf->currentKit() != current)
        shelf->showKits(savedKits, current);
}
