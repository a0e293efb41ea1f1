// Kit files, saved kits and the kit name.
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadLookWidgets.h"

#include "ui/editors/padsampler/KitShelf.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QStandardPaths>

#include <cmath>
#include <limits>

namespace {

const QString kKitKind = QStringLiteral("morvellan.padkit");

// A whole number within 32 bits, else the default.
std::int32_t wholeOr(const QJsonValue& v, std::int32_t fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    if (d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return std::int32_t(d);
}

float realOr(const QJsonValue& v, float fallback) { return v.isDouble() ? float(v.toDouble()) : fallback; }

} // namespace

QJsonObject padKitWritePad(const PadSlot& s)
{
    QJsonObject params;
    params["gain"] = double(s.params.gain);
    params["pan"] = double(s.params.pan);
    params["pitch"] = double(s.params.pitch);
    params["attack"] = double(s.params.attack);
    params["release"] = double(s.params.release);
    params["velAmt"] = double(s.params.velAmt);
    params["start"] = double(s.params.start);
    params["choke"] = s.params.choke;
    params["note"] = s.params.note;
    params["mode"] = s.params.mode;
    params["muted"] = s.params.muted;
    params["reverse"] = s.params.reverse;
    params["outChannel"] = s.params.outChannel;
    QJsonObject o;
    o["name"] = s.name;
    o["file"] = s.filePath;
    o["loaded"] = s.loaded;
    o["sliceStart"] = double(s.sliceStart);
    o["sliceEnd"] = double(s.sliceEnd);
    o["accent"] = s.accent.isValid() ? s.accent.name(QColor::HexRgb) : QString();
    o["customAccent"] = s.customAccent;
    o["sourceSeconds"] = s.sourceSeconds;
    o["drumClass"] = s.drumClass;
    o["params"] = params;
    return o;
}

PadSlot padKitReadPad(const QJsonObject& o)
{
    PadSlot s;
    s.name = o.value("name").isString() ? o.value("name").toString() : QString();
    s.filePath = o.value("file").isString() ? o.value("file").toString() : QString();
    s.loaded = o.value("loaded").isBool() && o.value("loaded").toBool();
    s.sliceStart = o.value("sliceStart").isDouble() ? std::int64_t(o.value("sliceStart").toDouble()) : 0;
    s.sliceEnd = o.value("sliceEnd").isDouble() ? std::int64_t(o.value("sliceEnd").toDouble()) : 0;
    if (o.value("accent").isString()) {
        const QColor c(o.value("accent").toString());
        s.accent = c.isValid() ? c : QColor();
    }
    s.customAccent = o.value("customAccent").isBool() && o.value("customAccent").toBool();
    s.sourceSeconds = o.value("sourceSeconds").isDouble() ? o.value("sourceSeconds").toDouble() : 0.0;
    s.drumClass = wholeOr(o.value("drumClass"), -1);
    const QJsonObject p = o.value("params").toObject();
    const PadParams d;
    s.params.gain = realOr(p.value("gain"), d.gain);
    s.params.pan = realOr(p.value("pan"), d.pan);
    s.params.pitch = realOr(p.value("pitch"), d.pitch);
    s.params.attack = realOr(p.value("attack"), d.attack);
    s.params.release = realOr(p.value("release"), d.release);
    s.params.velAmt = realOr(p.value("velAmt"), d.velAmt);
    s.params.start = realOr(p.value("start"), d.start);
    s.params.choke = wholeOr(p.value("choke"), d.choke);
    s.params.note = wholeOr(p.value("note"), d.note);
    s.params.mode = wholeOr(p.value("mode"), d.mode);
    s.params.muted = wholeOr(p.value("muted"), d.muted);
    s.params.reverse = wholeOr(p.value("reverse"), d.reverse);
    s.params.outChannel = wholeOr(p.value("outChannel"), d.outChannel);
    return s;
}

bool PadSamplerPanel::saveKitFile(const QString& path, const QList<PadSlot>& kit, int layout, QString* error)
{
    QJsonArray array;
    for (const PadSlot& s : kit)
        array.append(padKitWritePad(s));
    QJsonObject root;
    root["schema"] = 1;
    root["kind"] = kKitKind;
    root["layout"] = layout;
    root["pads"] = array;
    const QByteArray text = QJsonDocument(root).toJson(QJsonDocument::Indented);
    // Written beside the target and swapped in: a failed write leaves the old kit whole.
    QSaveFile file(path);
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!ok && error)
        *error = QStringLiteral("Could not write to %1").arg(QFileInfo(path).fileName());
    return ok;
}

bool PadSamplerPanel::loadKitFile(const QString& path, QList<PadSlot>& kit, int& layout, QStringList* missing,
                                  QString* error)
{
    const QString fileName = QFileInfo(path).fileName();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Could not open %1").arg(fileName);
        return false;
    }
    QJsonParseError parse {};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        if (error)
            *error = QStringLiteral("%1 is not a valid kit file.").arg(fileName);
        return false;
    }
    const QJsonObject root = doc.object();
    if (!root.value("kind").isString() || root.value("kind").toString() != kKitKind) {
        if (error)
            *error = QStringLiteral("%1 is not a Morvellan pad kit.").arg(fileName);
        return false;
    }
    layout = wholeOr(root.value("layout"), 0);
    kit.clear();
    const QJsonArray array = root.value("pads").toArray();
    for (const QJsonValue& v : array) {
        PadSlot s = padKitReadPad(v.toObject());
        if (s.loaded && !s.filePath.isEmpty() && !QFileInfo::exists(s.filePath)) {
            if (missing)
                missing->push_back(s.name.isEmpty() ? QFileInfo(s.filePath).fileName() : s.name);
            s.loaded = false;
        }
        kit.push_back(s);
    }
    return true;
}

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
    kitUnchanged = true;
    refreshKitName();
    if (!missing.isEmpty())
        emit statusMessage(QStringLiteral("Loaded %1 - %2 sample(s) could not be found: %3")
                               .arg(savedKitName)
                               .arg(missing.size())
                               .arg(QStringList(missing.mid(0, 3)).join(QStringLiteral(", "))));
    else
        emit statusMessage(QStringLiteral("Loaded kit %1").arg(savedKitName));
    return true;
}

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
    for (const QFileInfo& f : dir.entryInfoList({ QStringLiteral("*.mvkit") }, QDir::Files, QDir::Name))
        names << f.completeBaseName();
    return names;
}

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
    const bool removed = QFileInfo(path).absolutePath() == padKitsFolder() && QFile::remove(path);
    emit statusMessage(removed ? QStringLiteral("Deleted kit %1").arg(name) : QStringLiteral("Could not delete kit %1").arg(name));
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
    const QString current = loadedPadCount() > 0 ? savedKitName : QString();
    if (shelf->kitNames() != savedKits || shelf->currentKit() != current)
        shelf->showKits(savedKits, current);
}
