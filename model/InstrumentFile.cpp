/*
 * Turns a JSON instrument description into a sampler state. The document passes its format and
 * zone-count checks first, then the shared settings are read, then each zone's sample path is
 * checked before its zone is built. Everything collects in a local state that replaces the
 * caller's only at the end, so a refusal halfway leaves the caller's state as it was. Absent
 * samples are skipped and counted, while a path leading out of the folder ends the read.
 */
#include "model/InstrumentFile.h"

#include "model/WinPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>

namespace {

// A missing key, another JSON type or a non-finite number gives the default, so with a finite
// default the result can be clamped without a NaN check.
double number(const QJsonObject& o, const char* key, double def)
{
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() && std::isfinite(v.toDouble()) ? v.toDouble() : def;
}

// Truncated toward zero and clamped before the conversion, so a huge number
// cannot overflow it.
template <typename Int>
Int whole(const QJsonObject& o, const char* key, double def, double lo, double hi)
{
    return static_cast<Int>(std::clamp(std::trunc(number(o, key, def)), lo, hi));
}

// Doubles hold each whole number up to here exactly, so a clamped frame position converts to 64
// bits unchanged.
constexpr double kFrameMax = 9007199254740992.0; // 2^53

// Returns false in each case, so a caller can set the reason and leave in one statement.
bool fail(QString* message, const char* text)
{
    if (message)
        *message = QString::fromUtf8(text);
    return false;
}

// The closing slash matters: without it "/kits/a" would also match "/kits/ab/x.wav".
bool under(const QString& path, const QString& folderWithSlash)
{
    return path.startsWith(folderWithSlash, Qt::CaseSensitive);
}

SamplerZone readZone(const QJsonObject& z, const QString& samplePath)
{
    SamplerZone zone;
    zone.path = samplePath.toUtf8();
    zone.rootKey = whole<std::int32_t>(z, "root", 60, 0, 127);
    zone.keyLow = whole<std::int32_t>(z, "keyLo", 0, 0, 127);
    // The upper end is raised to the lower one rather than swapped with it: keyLo 40 with keyHi 20
    // gives 40..40. The velocity range below works the same way.
    zone.keyHigh = std::max(whole<std::int32_t>(z, "keyHi", 127, -1e9, 127), zone.keyLow);
    zone.velLow = whole<std::int32_t>(z, "velLo", 1, 1, 127);
    zone.velHigh = std::max(whole<std::int32_t>(z, "velHi", 127, -1e9, 127), zone.velLow);
    const double tune = number(z, "tune", 0.0);
    // The file's tune is in cents and is split into whole semitones and a remainder of the same
    // sign: 250 gives 2 and 50, -150 gives -1 and -50.
    const double semis = std::trunc(tune / 100.0);
    zone.tune = static_cast<float>(semis);
    zone.fine = static_cast<float>(tune - 100.0 * semis);
    zone.gainDb = static_cast<float>(std::clamp(number(z, "gainDb", 0.0), -60.0, 24.0));
    zone.pan = static_cast<float>(std::clamp(number(z, "pan", 0.0), -1.0, 1.0));
    zone.start = whole<std::int64_t>(z, "start", 0, 0, kFrameMax);
    zone.end = whole<std::int64_t>(z, "end", -1, -kFrameMax, kFrameMax);
    // With any other loop value the loop points in the file are ignored and the zone keeps its
    // default loop fields.
    if (z.value(QLatin1String("loop")).toString() == QLatin1String("forward")) {
        zone.loopMode = 1;
        zone.loopStart = whole<std::int64_t>(z, "loopStart", 0, 0, kFrameMax);
        zone.loopEnd = whole<std::int64_t>(z, "loopEnd", -1, -kFrameMax, kFrameMax);
    }
    return zone;
}

} // namespace

bool readInstrumentFile(const QString& path, SamplerState& state, QString* name, QString* message)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(message, "The instrument file could not be opened");
    // Text that does not parse, or whose top level is not an object, gives an empty object here
    // and is refused by the format check below.
    const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
    file.close();

    if (number(root, "format", 0.0) != 1.0)
        return fail(message, "This instrument file needs a newer Morvellan");
    const QJsonArray zones = root.value(QLatin1String("zones")).toArray();
    if (zones.isEmpty())
        return fail(message, "The instrument has no samples");
    if (zones.size() > SamplerState::kMaxZones)
        return fail(message, "The instrument has too many samples");

    const QFileInfo info(path);
    auto withSlash = [](QString f) { return f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/'); };
    // Cleaned and closed with one slash, so it can be compared as a prefix with the cleaned sample
    // paths.
    const QString folder = withSlash(QDir::cleanPath(info.absolutePath()));
    // The folder as the file system resolves it: a sample must stay inside it
    // after every link is followed, compared with the file system's letter case.
    const QString canonical = QFileInfo(info.absolutePath()).canonicalFilePath();
    const QString realFolder = canonical.isEmpty() ? QString() : withSlash(canonical);
    const QDir dir(folder);

    SamplerState out;
    const QJsonObject amp = root.value(QLatin1String("amp")).toObject();
    // Keys that are missing keep the defaults of a fresh sampler state, which are passed in as the
    // fallback.
    out.ampEnvelope.attack = static_cast<float>(number(amp, "attackMs", out.ampEnvelope.attack));
    out.ampEnvelope.decay = static_cast<float>(number(amp, "decayMs", out.ampEnvelope.decay));
    out.ampEnvelope.sustain = static_cast<float>(std::clamp(number(amp, "sustain", out.ampEnvelope.sustain), 0.0, 1.0));
    out.ampEnvelope.release = static_cast<float>(number(amp, "releaseMs", out.ampEnvelope.release));
    out.velocityAmp = static_cast<float>(std::clamp(number(root, "velocityToAmp", out.velocityAmp), 0.0, 1.0));
    out.maxVoices = whole<std::int32_t>(root, "maxVoices", 32, 1, 64);
    out.outputDb = static_cast<float>(std::clamp(number(root, "outputDb", 0.0), -24.0, 24.0));

    int missing = 0;
    for (const QJsonValue& v : zones) {
        const QJsonObject z = v.toObject();
        const QString sample = winpath::toSlashes(z.value(QLatin1String("sample")).toString());
        if (sample.isEmpty() || winpath::isAbsoluteAnyPlatform(sample) || QDir::isAbsolutePath(sample))
            return fail(message, "The instrument names a sample outside its own folder");
        // Cleaning resolves ".." in the text alone: in "/kits/a/", "../x.wav" becomes
        // "/kits/x.wav" and fails the prefix test, before the disk is asked about it.
        const QString abs = QDir::cleanPath(dir.absoluteFilePath(sample));
        if (!under(abs, folder))
            return fail(message, "The instrument names a sample outside its own folder");
        const QFileInfo sampleInfo(abs);
        if (!sampleInfo.exists()) {
            ++missing;
            continue;
        }
        // Must follow the exists() test, since the canonical path of a missing file is empty and
        // would refuse the whole instrument instead of counting one missing sample.
        if (realFolder.isEmpty() || !under(sampleInfo.canonicalFilePath(), realFolder))
            return fail(message, "The instrument names a sample outside its own folder");
        if (!sampleInfo.isFile()) {
            ++missing;
            continue;
        }
        // The zone keeps the path as named within the folder, not the link-resolved one.
        out.zones.append(readZone(z, abs));
    }
    if (out.zones.isEmpty())
        return fail(message, "None of the instrument's samples are on this computer");

    // Counts the zones that were loaded, so a larger instrument with one sample left is split too.
    // A zone over keys 0..127 has its middle at 63 and becomes 0..63 and 64..127, both with the
    // same sample and root key. A single-key zone cannot be split.
    if (out.zones.size() == 1 && out.zones[0].keyLow != out.zones[0].keyHigh) {
        SamplerZone upper = out.zones[0];
        const std::int32_t mid = (out.zones[0].keyLow + out.zones[0].keyHigh) / 2;
        out.zones[0].keyHigh = mid;
        upper.keyLow = mid + 1;
        out.zones.append(upper);
    }
    if (name) {
        const QString n = root.value(QLatin1String("name")).toString();
        *name = n.isEmpty() ? info.completeBaseName() : n;
    }
    // With nothing missing, the caller's message is left unchanged.
    if (missing > 0 && message)
        *message = QStringLiteral("%1 of its samples are missing").arg(missing);
    state = std::move(out);
    return true;
}
