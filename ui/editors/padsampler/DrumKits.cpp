/*
 * Defines eight drum kits of sixteen pads and loads them into the pad sampler as rendered audio. A
 * pad is either a synthesised drum model or a recorded drum, which is named by a key and read from
 * the application's resources. Loading a kit decodes the recordings, renders each pad to a mono
 * buffer, writes it as a WAV file and puts that file on the pad. The names and drum classes of the
 * pads are worked out from the same tables, and kits are addressed by their position in the array,
 * which stepping wraps around.
 */
#include "ui/editors/padsampler/DrumKits.h"

#include "model/AssetBin.h"
#include "plugins/router/EngineListings.h"
#include "ui/shared/SndfileBytes.h"
#include "ui/editors/cliprender/TransientDetection.h"
#include "ui/shared/PadMedia.h"
#include "ui/editors/padsampler/PadSamplerPanel.h"
#include "ui/editors/padsampler/PadSliceFiles.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The values are passed on by position, so their order must match the fields of DrumPadSound.
DrumPadSound pad(int sound, float level, float pan, float tune, float decay, float tone, float snap, float drive,
                 float filter, int choke)
{
    return DrumPadSound { sound, level, pan, tune, decay, tone, snap, drive, filter, choke };
}

// A pad that plays a recording. Which one is not stored here but in the kit's recordedDrum entry
// with the same index.
DrumPadSound sample(float level = -3.0f, float pan = 0.0f, int choke = 0)
{
    return pad(Sample, level, pan, 0, 1, 0.5f, 0.3f, 0, 0, choke);
}

// The position in the array is the kit index used for loading and stepping, so moving an entry
// changes what a stored index means.
std::array<DrumMachineKit, 8> makeKits()
{
    std::array<DrumMachineKit, 8> k {};
    // Sixteen null keys for kits without recordings; findDrum answers null for them.
    const std::array<const char*, 16> none {};
    k[0] = { "808", 0.0f,
             { pad(Kick, 0, 0, 0, 0.62f, 0.12f, 0.1f, 0.1f, 0, 0), pad(Rim, -6, 0, 0, 0.4f, 0.5f, 0.4f, 0, 0, 0),
               pad(Snare, -4.3f, 0, 0, 0.4f, 0.45f, 0.35f, 0, 0, 0), pad(Clap, -6, 0, 0, 0.45f, 0.35f, 0.4f, 0, 0, 0),
               pad(Cowbell, -10.1f, 0.15f, 0, 0.4f, 0.4f, 0.4f, 0, 0, 0), pad(Tom, -3.8f, -0.25f, -5, 0.5f, 0.35f, 0.2f, 0, 0, 0),
               pad(ClosedHat, -8.8f, 0.1f, 0, 0.35f, 0.55f, 0.3f, 0, 0, 1), pad(Conga, -8.1f, -0.3f, -3, 0.45f, 0.4f, 0.3f, 0, 0, 0),
               pad(Shaker, -15.4f, 0.2f, 0, 0.3f, 0.55f, 0.5f, 0, 0, 0), pad(Tom, -3.9f, 0, 0, 0.45f, 0.35f, 0.2f, 0, 0, 0),
               pad(OpenHat, -13.4f, 0.1f, 0, 0.35f, 0.55f, 0.3f, 0, 0, 1), pad(Conga, -7.8f, 0.3f, 2, 0.4f, 0.4f, 0.3f, 0, 0, 0),
               pad(Tom, -3.7f, 0.25f, 5, 0.4f, 0.35f, 0.2f, 0, 0, 0), pad(Crash, -12.9f, -0.15f, 0, 0.45f, 0.45f, 0.3f, 0, 0, 0),
               pad(Clave, -11.9f, 0.25f, 0, 0.4f, 0.3f, 0.4f, 0, 0, 0), pad(Ride, -17.1f, 0.2f, 0, 0.4f, 0.45f, 0.3f, 0, 0, 0) },
             none };
    // Kits 1, 2, 4 and 5: drum models in the ranges the kits share.
    auto modelKit = [&](const char* name, std::array<int, 16> sounds, std::array<float, 16> tunes, float drive,
                        float filter, float tone) {
        DrumMachineKit kit { name, 0.0f, {}, none };
        for (int i = 0; i < 16; ++i) {
            const int s = sounds[std::size_t(i)];
            // Closed and open hats share choke value 1, while the other sounds get 0.
            const bool hat = s == ClosedHat || s == OpenHat;
            const float level = s == Kick || s == Eight08 ? 0.0f : s == Tom ? -4.0f : hat ? -10.0f : s == Ride || s == Crash ? -14.0f : -7.0f;
            // Spreads the pads by position: 0, 0.1, -0.2 and 0.3, repeating every four pads. These
            // stay inside the clamp that follows.
            const float pan = (i % 2 ? 0.1f : -0.1f) * float(i % 4);
            kit.pads[std::size_t(i)] = pad(s, level, std::clamp(pan, -0.35f, 0.35f), tunes[std::size_t(i)], 0.45f, tone, 0.3f, drive,
                                           filter, hat ? 1 : 0);
        }
        return kit;
    };
    k[1] = modelKit("909", { Kick, Rim, Snare, Clap, Snare, Tom, ClosedHat, Tom, ClosedHat, Tom, OpenHat, Tom, Tom, Crash, Tom, Ride },
                    { 0, 0, 0, 0, 2, -7, 0, -5, 1, -3, 0, 0, 3, 0, 6, 0 }, 0.05f, 0.0f, 0.5f);
    k[2] = modelKit("Trap", { Kick, Rim, Snare, Clap, Snare, Eight08, ClosedHat, Perc, ClosedHat, Tom, OpenHat, Shaker, Tom, Crash, Cowbell, Ride },
                    { 0, 0, 0, 0, 3, -2, 0, 0, 2, -4, 0, 0, 4, 0, 0, 0 }, 0.2f, 0.0f, 0.4f);
    k[4] = modelKit("House", { Kick, Rim, Snare, Clap, Snare, Tom, ClosedHat, Conga, Shaker, Tom, OpenHat, Conga, Tom, Crash, Cowbell, Ride },
                    { 0, 0, 0, 0, 2, -5, 0, -3, 0, 0, 0, 2, 5, 0, 0, 0 }, 0.0f, 0.05f, 0.55f);
    k[5] = modelKit("Lo-Fi", { Kick, Rim, Snare, Clap, Snare, Tom, ClosedHat, Conga, Shaker, Tom, OpenHat, Conga, Tom, Crash, Cowbell, Ride },
                    { 0, 0, 0, 0, 2, -5, 0, -3, 0, 0, 0, 2, 5, 0, 0, 0 }, 0.3f, -0.35f, 0.3f);
    auto sampleKit = [&](const char* name, std::array<const char*, 16> keys) {
        DrumMachineKit kit { name, 0.0f, {}, keys };
        for (int i = 0; i < 16; ++i) {
            const QString key = QString::fromLatin1(keys[std::size_t(i)]);
            // Pans left, centre and right in turn at -0.15, 0 and 0.15. The part of the key before
            // the slash marks the hats, so pedal and loose hats get choke 1 as well.
            kit.pads[std::size_t(i)] = sample(-3.0f, std::clamp((i % 3 - 1) * 0.15f, -0.35f, 0.35f), key.startsWith("Hat/") ? 1 : 0);
        }
        return kit;
    };
    k[3] = sampleKit("Boom Bap", { "Kick/Acoustic Kick", "Rim/Cross Stick", "Snare/Snare A Hard", "Hand/Clap", "Snare/Snare B",
                                   "Tom/Tom Low", "Hat/Hat Closed", "Hand/Conga", "Hat/Hat Pedal", "Tom/Tom Low", "Hat/Hat Loose",
                                   "Hand/Bongo High", "Tom/Tom High", "Cymbal/Crash 2", "Perc/Tambourine", "Cymbal/Ride Tip" });
    k[6] = sampleKit("Acoustic", { "Kick/Acoustic Kick", "Rim/Cross Stick", "Snare/Snare A", "Hand/Clap", "Snare/Rimshot",
                                   "Tom/Tom Low Mallet", "Hat/Hat Closed", "Tom/Tom Low", "Hat/Hat Pedal", "Tom/Tom Low", "Hat/Hat Open",
                                   "Tom/Tom High", "Tom/Tom High", "Cymbal/Crash", "Tom/Tom High", "Cymbal/Ride Tip" });
    k[7] = sampleKit("Percussion", { "Hand/Cajon Bass", "Perc/Woodblock", "Hand/Cajon Slap", "Hand/Clap Solo", "Hand/Cajon Mid",
                                     "Hand/Tumba", "Perc/Shaker", "Hand/Conga", "Perc/Shaker Small", "Hand/Conga Muted",
                                     "Perc/Tambourine", "Hand/Quinto", "Hand/Bongo High", "Hand/Bongo Low", "Perc/Claves", "Perc/Cowbell" });
    return k;
}

// Compares the text and not the pointers, since equal literals in two tables need not share an
// address. A null key or an unknown one gives null.
const RecordedDrum* findDrum(const char* key)
{
    if (!key)
        return nullptr;
    for (const RecordedDrum& d : recordedDrums())
        if (std::strcmp(d.key, key) == 0)
            return &d;
    return nullptr;
}

// Takes the text after the first slash: "Tom/Tom Low" gives "Tom Low". Without a slash indexOf
// returns -1, so the whole key is kept.
QString displayName(const char* key)
{
    const QString k = QString::fromLatin1(key);
    return k.mid(k.indexOf('/') + 1);
}

} // namespace

// Built on the first call and kept until the program ends, so references to a kit stay valid.
const std::array<DrumMachineKit, 8>& drumMachineKits()
{
    static const std::array<DrumMachineKit, 8> kits = makeKits();
    return kits;
}

// Each key does triple duty: sampleKit refers to it, it forms the resource path of the recording,
// and its second part is the name shown. A renamed key must change in all these places. The second
// value says which model sound the recording stands for.
const std::vector<RecordedDrum>& recordedDrums()
{
    static const std::vector<RecordedDrum> drums {
        { "Kick/Acoustic Kick", Kick }, { "Kick/Acoustic Kick Soft", Kick }, { "Kick/Concert Kick", Kick },
        { "Kick/Concert Kick Soft", Kick }, { "Hand/Cajon Bass", Kick }, { "Snare/Snare A", Snare },
        { "Snare/Snare A Hard", Snare }, { "Snare/Snare A Snares Off", Snare }, { "Snare/Snare B", Snare },
        { "Snare/Snare B Snares Off", Snare }, { "Snare/Snare C", Snare }, { "Snare/Rimshot", Snare },
        { "Hand/Cajon Slap", Snare }, { "Hand/Clap", Clap }, { "Hand/Clap Solo", Clap }, { "Rim/Cross Stick", Rim },
        { "Rim/Cross Stick 2", Rim }, { "Rim/Stick Click", Rim }, { "Rim/Tom Rim", Rim }, { "Hat/Hat Closed", ClosedHat },
        { "Hat/Hat Closed Soft", ClosedHat }, { "Hat/Hat Pedal", ClosedHat }, { "Hat/Hat Loose", OpenHat },
        { "Hat/Hat Open", OpenHat }, { "Cymbal/Crash", Crash }, { "Cymbal/Crash 2", Crash }, { "Cymbal/Ride Tip", Ride },
        { "Cymbal/Ride Tip 2", Ride }, { "Cymbal/Ride Bell", Ride }, { "Tom/Tom High", Tom }, { "Tom/Tom Low", Tom },
        { "Tom/Tom High Mallet", Tom }, { "Tom/Tom Low Mallet", Tom }, { "Hand/Cajon Mid", Tom }, { "Hand/Conga", Conga },
        { "Hand/Conga Muted", Conga }, { "Hand/Quinto", Conga }, { "Hand/Tumba", Conga }, { "Hand/Bongo High", Conga },
        { "Hand/Bongo Low", Conga }, { "Perc/Cowbell", Cowbell }, { "Perc/Cowbell 2", Cowbell },
        { "Perc/Cowbell Muted", Cowbell }, { "Perc/Claves", Clave }, { "Perc/Woodblock", Clave }, { "Perc/Shaker", Shaker },
        { "Perc/Shaker Small", Shaker }, { "Perc/Tambourine", Shaker },
    };
    return drums;
}

// Reduces a pad's sound to a broader drum class. For a recording the kind from the table takes the
// place of the sound, so "Hand/Cajon Bass" ends up as a kick; a recording not in the table counts
// as percussion. The pad index p is not checked and must be 0 to 15.
int drumClassOfSound(const DrumMachineKit& kit, int p)
{
    int s = std::clamp(kit.pads[std::size_t(p)].sound, 0, 15);
    if (s == Sample) {
        const RecordedDrum* d = findDrum(kit.recordedDrum[std::size_t(p)]);
        if (!d)
            return int(DrumClass::Perc);
        s = d->kind;
    }
    switch (s) {
    case Kick:
    case Eight08: return int(DrumClass::Kick);
    case Snare:
    case Clap:
    case Rim: return int(DrumClass::Snare);
    case ClosedHat: return int(DrumClass::ClosedHat);
    case OpenHat: return int(DrumClass::OpenHat);
    case Tom:
    case Conga: return int(DrumClass::Tom);
    case Crash:
    case Ride: return int(DrumClass::Ride);
    default: return int(DrumClass::Perc);
    }
}

// Names a pad so that repeated sounds can be told apart. It counts the pads with the same base
// name (j), ranks this one among them by tune (r) and counts those before it (m). Kit 1 has six
// toms: pad 5 at -7 ranks 0 and becomes "Low Floor", pad 14 at 6 ranks 5 and becomes "Hi". The kit
// index is clamped, the pad index is not.
QString drumKitPadName(int kitIndex, int p)
{
    const DrumMachineKit& kit = drumMachineKits()[std::size_t(std::clamp(kitIndex, 0, 7))];
    auto base = [&](int i) {
        const DrumPadSound& s = kit.pads[std::size_t(i)];
        if (std::clamp(s.sound, 0, 15) == Sample) {
            const RecordedDrum* d = findDrum(kit.recordedDrum[std::size_t(i)]);
            return d ? displayName(d->key) : QStringLiteral("Empty");
        }
        return QString::fromLatin1(drumSoundTable(s.sound).name);
    };
    const QString mine = base(p);
    int j = 0, r = 0, m = 0;
    for (int i = 0; i < 16; ++i) {
        if (base(i) != mine)
            continue;
        ++j;
        const float ti = kit.pads[std::size_t(i)].tune, tp = kit.pads[std::size_t(p)].tune;
        // Equal tunes are ranked by pad position, so no two pads share a rank and thereby a word.
        if (ti < tp || (ti == tp && i < p))
            ++r;
        if (i < p)
            ++m;
    }
    if (j == 1)
        return mine;
    const int sound = std::clamp(kit.pads[std::size_t(p)].sound, 0, 15);
    // Pitched sounds get a word by rank, from the row for their count. As r is below j, the empty
    // cells of the shorter rows are not reached, and more than six fall through to numbering.
    if (j >= 2 && j <= 6 && (sound == Eight08 || sound == Tom || sound == Conga || sound == Cowbell || sound == Perc)) {
        static const char* words[5][6] = {
            { "Low", "Hi" },
            { "Low", "Mid", "Hi" },
            { "Low", "Low Mid", "Hi Mid", "Hi" },
            { "Floor", "Low", "Mid", "Hi Mid", "Hi" },
            { "Low Floor", "Hi Floor", "Low", "Low Mid", "Hi Mid", "Hi" },
        };
        return QString::fromLatin1(words[j - 2][r]) + QLatin1Char(' ') + mine;
    }
    // The first pad keeps the plain name and later ones count from 2. Recordings end up here too:
    // the two low toms of "Boom Bap" become "Tom Low" and "Tom Low 2".
    return m == 0 ? mine : mine + QLatin1Char(' ') + QString::number(m + 1);
}

// Decodes audio held in memory to one mono channel. On failure it returns nothing and writes a
// reason if error is not null.
std::optional<DrumSample> decodeDrumSample(const QByteArray& bytes, QString* error)
{
    if (bytes.size() < 12) {
        if (error)
            *error = QStringLiteral("the file is empty");
        return std::nullopt;
    }
    audio::SndfileBytes mem { &bytes, 0 };
    SF_INFO info {};
    SNDFILE* f = audio::openSndfileBytes(mem, info);
    std::vector<float> interleaved;
    if (f && info.channels > 0 && info.samplerate > 0 && info.frames > 0) {
        // Keeps at most 30 seconds, which is 1,440,000 frames at 48000 Hz. The cast makes the
        // product 64 bits wide.
        const sf_count_t keep = std::min<sf_count_t>(info.frames, sf_count_t(info.samplerate) * 30);
        interleaved.resize(std::size_t(keep) * std::size_t(info.channels));
        // The second resize cuts the buffer to the frames really read, which may be fewer than the
        // header promised.
        interleaved.resize(std::size_t(sf_readf_float(f, interleaved.data(), keep)) * std::size_t(info.channels));
    }
    if (f)
        sf_close(f);
    // One test covers a failed open, unusable header values and a read that gave no frames. The
    // handle is already closed by then.
    if (interleaved.empty()) {
        if (error)
            *error = QStringLiteral("not an audio file this can read (WAV, AIFF, FLAC or MP3)");
        return std::nullopt;
    }
    DrumSample s;
    s.sampleRate = info.samplerate;
    s.samples = mixDownToMono(interleaved, info.channels);
    // Starts slightly above zero, so the peak of a silent recording is not zero either.
    s.peak = 1e-6f;
    for (float v : s.samples)
        s.peak = std::max(s.peak, std::fabs(v));
    return s;
}

// Plays the sound once on pad 0 of a private renderer and collects the output at 48000 Hz. A
// recording is copied into the renderer, so the caller keeps its own.
std::vector<float> renderDrumPad(const DrumPadSound& sound, float volume, const DrumSample* smp)
{
    DrumKitRenderer r;
    r.sampleRate = 48000.0;
    r.velocitySensitivity = 0.0f;
    r.pads[0] = sound;
    // The kit's volume is added to the pad's level, so both end up in the rendered audio.
    r.pads[0].level = volume + sound.level;
    r.pads[0].pan = 0.0f; // the pad sampler pans
    if (smp)
        r.samples[0] = std::make_shared<const DrumSample>(*smp);
    r.noteOn(0);
    std::vector<float> out;
    out.reserve(48000);
    float block[256];
    // Stops when the sound has died away, or after 1500 blocks of 256 frames, which is 384,000
    // frames or 8 seconds.
    for (int b = 0; b < 1500 && r.anyActive(); ++b) {
        r.renderKit(block, nullptr, 256);
        out.insert(out.end(), block, block + 256);
    }
    // Trims the near-silent tail but leaves at least one sample of a rendered sound.
    while (out.size() > 1 && std::fabs(out.back()) < 1e-5f)
        out.pop_back();
    return out;
}

// Replaces the pads' sounds with a kit and returns whether at least one pad was loaded. An index
// out of range or a declined question returns false before anything has changed. A pad that fails
// is skipped and the rest still load.
bool PadSamplerPanel::loadDrumMachineKit(int index, bool ask)
{
    if (index < 0 || index >= 8)
        return false;
    const DrumMachineKit& kit = drumMachineKits()[std::size_t(index)];
    const QString kitName = QString::fromLatin1(kit.name);
    if (ask && loadedPadCount() > 0
        && !askQuestion(QStringLiteral("Load %1 kit?").arg(kitName),
                        QStringLiteral("Replace the sounds on the pads with the Drum Machine's %1 kit?\nEach pad keeps its MIDI "
                                       "note and mixer routing.")
                            .arg(kitName),
                        true))
        return false;
    // Leaves letters, digits, spaces, underscores and hyphens in the folder name, so "Lo-Fi"
    // passes unchanged.
    static const QRegularExpression outside(QStringLiteral("[^A-Za-z0-9 _-]"));
    QString folderName = kitName;
    folderName.remove(outside);
    const QString folder = scratchFolder(QStringLiteral("Drum Machine Kits/") + folderName);
    // A kit has sixteen pads; with fewer slots in the panel just the first ones are loaded.
    const int n = std::min<int>(int(pads.size()), 16);
    // Recorded drums are resources of the Drum Machine module: loading the
    // in-house modules (the first listing does) makes them readable.
    if (std::any_of(kit.pads.begin(), kit.pads.begin() + n,
                    [](const DrumPadSound& s) { return std::clamp(s.sound, 0, 15) == Sample; }))
        engine::listInHousePluginDescriptors(nullptr, nullptr, nullptr, nullptr, 2, 1);
    // The flag and the batch stay open for the whole loop. Failures inside use continue and not
    // return, so that both are closed again below.
    loadingDrumKit = true;
    beginBatch();
    int missing = 0, loaded = 0;
    for (int i = 0; i < n; ++i) {
        const DrumPadSound& s = kit.pads[std::size_t(i)];
        std::optional<DrumSample> smp;
        if (std::clamp(s.sound, 0, 15) == Sample) {
            const RecordedDrum* d = findDrum(kit.recordedDrum[std::size_t(i)]);
            QFile res(d ? QStringLiteral(":/drumlib/%1.wav").arg(QString::fromLatin1(d->key)) : QString());
            if (d && res.open(QIODevice::ReadOnly))
                smp = decodeDrumSample(res.readAll());
            // A recording that cannot be found or decoded is counted, and its slot keeps what it
            // held before.
            if (!smp) {
                ++missing;
                continue;
            }
        }
        const std::vector<float> buffer = renderDrumPad(s, kit.volume, smp ? &*smp : nullptr);
        const QString name = drumKitPadName(index, i);
        // Because drumKitPadName tells repeated sounds apart, two pads with the same drum get
        // separate files and do not overwrite each other.
        const QString path = QDir(folder).filePath(QStringLiteral("%1 %2.wav").arg(kitName, name));
        // Writing comes before any change to the slot, so a failed write leaves the pad as it was.
        // It has its own message and does not count as missing.
        if (!writePadWav(path, buffer.data(), std::int64_t(buffer.size()), 1, 48000)) {
            emit statusMessage(QStringLiteral("Could not write %1").arg(QDir::toNativeSeparators(path)));
            continue;
        }
        AssetBin::instance().noteFile(path, 5, QStringLiteral("%1 %2").arg(kitName, name));
        PadSlot& slot = pads[i];
        // Pan and choke remain settings of the slot, as the file was rendered with pan 0. Level
        // and tune are already in the audio, so gain and pitch go back to neutral to avoid
        // applying them twice.
        slot.params.pan = s.pan;
        slot.params.choke = s.choke;
        slot.params.gain = 1.0f;
        slot.params.pitch = 0.0f;
        slot.params.start = 0.0f;
        slot.params.mode = 0;
        slot.params.muted = 0;
        slot.params.reverse = 0;
        slot.drumClass = drumClassOfSound(kit, i);
        slot.accent = QColor::fromRgba(drumClassColour(slot.drumClass, themeAccent().rgba()));
        slot.customAccent = true;
        if (loadSampleOntoPad(i, path, 0, 0, name))
            ++loaded;
    }
    endBatch();
    loadingDrumKit = false;
    savedKitName = kitName;
    // Remembered even when no pad loaded, so the next step goes on from this kit.
    drumKitIndex = index;
    // Lets stepDrumKit move on without a question; it stays false if nothing was loaded.
    kitUnchanged = loaded > 0;
    refreshKitName();
    if (missing == 0)
        emit statusMessage(QStringLiteral("Loaded the %1 kit onto %2 pads - play them with Z X C V / A S D F / Q W E R / 1 2 3 4")
                               .arg(kitName)
                               .arg(loaded));
    else
        emit statusMessage(QStringLiteral("Loaded the %1 kit onto %2 pads; %3 of its recorded drums could not be found (is the "
                                          "Drum Machine plugin installed?)")
                               .arg(kitName)
                               .arg(loaded)
                               .arg(missing));
    return loaded > 0;
}

// Moves through the eight kits in a circle. The remainder of a negative number is negative in C++,
// so 8 is added before the second remainder: from kit 0 a step of -1 gives -1, then 7. With no kit
// loaded yet, a forward step starts at 0 and any other at 7.
bool PadSamplerPanel::stepDrumKit(int step)
{
    const int next = drumKitIndex < 0 ? (step > 0 ? 0 : 7) : ((drumKitIndex + step) % 8 + 8) % 8;
    // Asks when there are sounds on the pads that are not just an unchanged kit, so browsing from
    // kit to kit is not interrupted.
    return loadDrumMachineKit(next, loadedPadCount() > 0 && !kitUnchanged);
}
