// Pad kit files (".mvkit"): one pad's JSON and the whole file, read and written.
#include "ui/editors/padsampler/PadSamplerPanel.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Saving writes this under "kind" and loading compares it exactly, so changing it makes existing
// kit files fail to load.
const QString kKitKind = QStringLiteral("morvellan.padkit");

// A whole number within 32 bits, else the default.
std::int32_t wholeOr(const QJsonValue& v, std::int32_t fallback)
{
    if (!v.isDouble())
        return fallback;
    const double d = v.toDouble();
    // The floor test turns away fractions, so 3.0 gives 3 while 3.5 gives the fallback. The range
    // test must come before the cast, because converting a double that does not fit in 32 bits is
    // undefined.
    if (d != std::floor(d) || d < std::numeric_limits<std::int32_t>::min() || d > std::numeric_limits<std::int32_t>::max())
        return fallback;
    return std::int32_t(d);
}

// Takes any JSON number without a range check; a string, a bool or an absent key gives the
// fallback.
float realOr(const QJsonValue& v, float fallback) { return v.isDouble() ? float(v.toDouble()) : fallback; }

// A frame position: whole, from 0 to 2^53; 0 for anything else.
std::int64_t frameOr0(const QJsonValue& v)
{
    const double d = v.isDouble() ? std::trunc(v.toDouble()) : 0.0;
    // Up to 2^53 a double holds every whole number exactly, and the limit keeps the cast in range.
    // NaN would pass through clamp, so finiteness is tested first. As examples, 12.9 becomes 12
    // and -5 becomes 0.
    return std::isfinite(d) ? std::int64_t(std::clamp(d, 0.0, 9007199254740992.0)) : 0;
}

} // namespace

// The keys must stay the same as those padKitReadPad looks up; a key renamed on one side only
// silently reads back as its default.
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
    // JSON numbers are doubles, so frame positions are exact up to 2^53, the same limit frameOr0
    // applies on reading.
    o["sliceStart"] = double(s.sliceStart);
    o["sliceEnd"] = double(s.sliceEnd);
    // HexRgb stores no alpha, so a translucent accent comes back opaque.
    o["accent"] = s.accent.isValid() ? s.accent.name(QColor::HexRgb) : QString();
    o["customAccent"] = s.customAccent;
    o["sourceSeconds"] = s.sourceSeconds;
    o["drumClass"] = s.drumClass;
    o["params"] = params;
    return o;
}

// Never fails: each field is checked by itself, and one that is absent or of the wrong type takes
// its default without affecting the others. If "params" is not an object, the lookup yields an
// empty object and every parameter falls back.
PadSlot padKitReadPad(const QJsonObject& o)
{
    PadSlot s;
    s.name = o.value("name").isString() ? o.value("name").toString() : QString();
    s.filePath = o.value("file").isString() ? o.value("file").toString() : QString();
    s.loaded = o.value("loaded").isBool() && o.value("loaded").toBool();
    s.sliceStart = frameOr0(o.value("sliceStart"));
    s.sliceEnd = frameOr0(o.value("sliceEnd"));
    if (o.value("accent").isString()) {
        const QColor c(o.value("accent").toString());
        s.accent = c.isValid() ? c : QColor();
    }
    s.customAccent = o.value("customAccent").isBool() && o.value("customAccent").toBool();
    s.sourceSeconds = o.value("sourceSeconds").isDouble() ? o.value("sourceSeconds").toDouble() : 0.0;
    s.drumClass = wholeOr(o.value("drumClass"), -1);
    const QJsonObject p = o.value("params").toObject();
    // A default-built PadParams supplies the fallbacks, so the defaults are kept in one place.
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

// Returns false on any failure; error may be null and is written only then.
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
    // The chain stops at the first failure, so commit runs only after the whole text was accepted.
    // Without a commit, QSaveFile drops its temporary file when it goes out of scope.
    const bool ok = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.commit();
    if (!ok && error)
        *error = QStringLiteral("Could not write to %1").arg(QFileInfo(path).fileName());
    return ok;
}

// Until the open, parse and kind checks have passed, kit and layout are left untouched, so a
// failed load keeps the caller's values. Names are appended to missing, which is not cleared here;
// missing and error may both be null.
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
    // An array at the top level parses without error, hence the separate test for an object.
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
    // An entry that is not an object still becomes a default pad, so the pads after it keep their
    // positions.
    for (const QJsonValue& v : array) {
        PadSlot s = padKitReadPad(v.toObject());
        // A pad whose sample file is gone keeps its path, name and settings and only loses its
        // loaded flag, so saving the kit again does not forget where the sample was.
        if (s.loaded && !s.filePath.isEmpty() && !QFileInfo::exists(s.filePath)) {
            if (missing)
                missing->push_back(s.name.isEmpty() ? QFileInfo(s.filePath).fileName() : s.name);
            s.loaded = false;
        }
        kit.push_back(s);
    }
    return true;
}
