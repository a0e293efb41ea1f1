// Instrument files, cover pictures, SFZ listing and Splice folders, on fixtures
// made at test time.
#include "model/CoverArt.h"
#include "model/DecodedAudioCache.h"
#include "model/InstrumentFile.h"
#include "model/SfzFiles.h"
#include "model/SpliceFolders.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Creates the parent folders too, so a test can name a nested path directly. The assertion inside
// leaves just this helper: after a failed open the calling test is marked as failed but carries
// on.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A file that cannot be opened and an empty one look the same to the caller.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray json(const QJsonObject& o) { return QJsonDocument(o).toJson(); }

// ---- instrument files -------------------------------------------------------

class InstrumentFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // The samples hold four bytes and no sound, so these tests rely on the reader checking
        // that a file exists without decoding it. The folder INSTR differs from the instrument's
        // own folder in case alone: a containment check that ignored case would take its sample
        // for an inner one.
        folder = tmp.path() + QStringLiteral("/Instr");
        writeFile(folder + QStringLiteral("/Kick.wav"), "RIFF");
        writeFile(folder + QStringLiteral("/sub/Snare.wav"), "RIFF");
        writeFile(tmp.path() + QStringLiteral("/Other/Kick.wav"), "RIFF");
        writeFile(tmp.path() + QStringLiteral("/INSTR/Kick.wav"), "RIFF");
    }

    // The default name has two dots on purpose, because a file without a name field is named after
    // everything before the last one.
    QString write(const QJsonObject& o, const QString& name = QStringLiteral("Piano.final.mvinst"))
    {
        const QString p = folder + QLatin1Char('/') + name;
        writeFile(p, json(o));
        return p;
    }

    static QJsonObject zone(const char* sample, QJsonObject extra = {})
    {
        extra.insert(QStringLiteral("sample"), QString::fromUtf8(sample));
        return extra;
    }

    // Adds a valid format number unless the caller has given one, which lets a test pass a wrong
    // number or type through extra.
    static QJsonObject file(QJsonArray zones, QJsonObject extra = {})
    {
        if (!extra.contains(QStringLiteral("format")))
            extra.insert(QStringLiteral("format"), 1);
        extra.insert(QStringLiteral("zones"), zones);
        return extra;
    }

    // Writes the file, expects it to be refused and returns the reason. 99 is above the limit of
    // 64 voices that reading applies, so it cannot have come from a file and shows that the state
    // was left alone.
    QString refused(const QJsonObject& o)
    {
        SamplerState state;
        state.maxVoices = 99;
        QString message;
        EXPECT_FALSE(readInstrumentFile(write(o), state, nullptr, &message));
        EXPECT_EQ(state.maxVoices, 99); // untouched
        return message;
    }

    QTemporaryDir tmp;
    QString folder;
};

TEST_F(InstrumentFile, RefusalsGiveTheirExactMessages)
{
    SamplerState state;
    QString message;
    EXPECT_FALSE(readInstrumentFile(folder + QStringLiteral("/none.mvinst"), state, nullptr, &message));
    EXPECT_EQ(message, QStringLiteral("The instrument file could not be opened"));

    const QString newer = QStringLiteral("This instrument file needs a newer Morvellan");
    // No format, a higher format and a format given as a string all count as too new, and so does
    // a file that is not JSON. The format check therefore has to come before the look at the
    // zones.
    EXPECT_EQ(refused(QJsonObject{{"zones", QJsonArray{zone("Kick.wav")}}}), newer);
    EXPECT_EQ(refused(file({zone("Kick.wav")}, {{"format", 2}})), newer);
    EXPECT_EQ(refused(file({zone("Kick.wav")}, {{"format", "1"}})), newer);
    writeFile(folder + QStringLiteral("/bad.mvinst"), "not json at all");
    EXPECT_FALSE(readInstrumentFile(folder + QStringLiteral("/bad.mvinst"), state, nullptr, &message));
    EXPECT_EQ(message, newer);

    EXPECT_EQ(refused(file({})), QStringLiteral("The instrument has no samples"));
    EXPECT_EQ(refused(QJsonObject{{"format", 1}}), QStringLiteral("The instrument has no samples"));
    // Missing samples refuse the file when none is left. If at least one exists, the file loads
    // and the message gives the number missing.
    EXPECT_EQ(refused(file({zone("gone.wav"), zone("sub/gone.wav")})),
              QStringLiteral("None of the instrument's samples are on this computer"));

    QJsonArray many;
    // One more than the limit of 16384, so that taking a single zone off below tests both sides of
    // it.
    for (int i = 0; i < 16385; ++i)
        many.append(zone("Kick.wav"));
    EXPECT_EQ(refused(file(many)), QStringLiteral("The instrument has too many samples"));
    many.removeLast();
    ASSERT_TRUE(readInstrumentFile(write(file(many)), state));
    EXPECT_EQ(state.zones.size(), 16384);
}

TEST_F(InstrumentFile, NoSampleOutsideTheFolderIsAccepted)
{
    const QString outside = QStringLiteral("The instrument names a sample outside its own folder");
    // Symlinks inside the folder that lead out of it, to a file and to a folder.
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/Other/Kick.wav"), folder + QStringLiteral("/Link.wav")));
    ASSERT_TRUE(QFile::link(tmp.path() + QStringLiteral("/Other"), folder + QStringLiteral("/linked")));
    // Drive letters and backslashes have to be refused on every platform, since an instrument file
    // can travel between them. In "sub/../../Other/Kick.wav" the first step up cancels sub and the
    // second leaves the folder, so looking at the start of the path is not enough. The last two
    // look harmless as text and are caught when the links are resolved.
    for (const char* bad : {"", "../Other/Kick.wav", "../INSTR/Kick.wav", "/etc/passwd", "C:\\Windows\\win.ini",
                            "..\\Other\\Kick.wav", "sub/../../Other/Kick.wav", "Link.wav", "linked/Kick.wav"}) {
        // Earlier good zones do not save the file.
        EXPECT_EQ(refused(file({zone("Kick.wav"), zone(bad)})), outside) << bad;
    }

    SamplerState state;
    // A path may leave the folder as long as it ends up inside again, and a backslash counts as a
    // separator. The state stores cleaned absolute paths in UTF-8.
    ASSERT_TRUE(readInstrumentFile(write(file({zone("../Instr/Kick.wav"), zone("sub\\Snare.wav")})), state));
    ASSERT_EQ(state.zones.size(), 2);
    EXPECT_EQ(state.zones[0].path, (folder + QStringLiteral("/Kick.wav")).toUtf8());
    EXPECT_EQ(state.zones[1].path, (folder + QStringLiteral("/sub/Snare.wav")).toUtf8());

    // A link that stays inside is fine.
    ASSERT_TRUE(QFile::link(folder + QStringLiteral("/Kick.wav"), folder + QStringLiteral("/sub/Inner.wav")));
    EXPECT_TRUE(readInstrumentFile(write(file({zone("sub/Inner.wav"), zone("Kick.wav")})), state));
}

TEST_F(InstrumentFile, FieldsAreClampedSplitAndCounted)
{
    SamplerState state;
    QString name;
    QString message;
    // Nearly every value here is out of range or of an odd form. Such values are brought into
    // range instead of refusing the file, so one bad number does not cost the user the whole
    // instrument.
    const QJsonObject o = file(
        {zone("Kick.wav", {{"keyLo", 70}, {"keyHi", 50}, {"velLo", 0}, {"tune", -150}, {"gainDb", 40},
                           {"loop", "Forward"}, {"loopStart", 5}, {"start", -3}, {"end", 1e300}}),
         zone("gone.wav"),
         zone("sub/Snare.wav", {{"tune", 250}, {"gainDb", -100}, {"loop", "forward"}, {"loopStart", -4},
                                {"loopEnd", 900}, {"pan", 3}, {"root", 200.7}})},
        {{"maxVoices", 0}, {"outputDb", -30}, {"velocityToAmp", 2}, {"amp", QJsonObject{{"sustain", 4}, {"attackMs", 9}}}});
    ASSERT_TRUE(readInstrumentFile(write(o), state, &name, &message));
    EXPECT_EQ(name, QStringLiteral("Piano.final"));
    // The zone for gone.wav is dropped and counted, so the second zone kept is the third in the
    // file.
    EXPECT_EQ(message, QStringLiteral("1 of its samples are missing"));
    ASSERT_EQ(state.zones.size(), 2);
    const SamplerZone& a = state.zones[0];
    EXPECT_EQ(a.keyLow, 70);
    // A high key below the low key is raised to it, which leaves a zone of one key rather than an
    // empty range.
    EXPECT_EQ(a.keyHigh, 70);
    EXPECT_EQ(a.velLow, 1);
    // Tuning is stored in cents and split into whole semitones and a rest, both cut towards zero:
    // -150 becomes -1 and -50, and 250 becomes 2 and 50.
    EXPECT_EQ(a.tune, -1.0f);
    EXPECT_EQ(a.fine, -50.0f);
    EXPECT_EQ(a.gainDb, 24.0f);
    // The loop word is matched with its case, so "Forward" means no loop. The loop start of 5 is
    // then read as 0, because this zone does not loop.
    EXPECT_EQ(a.loopMode, 0);
    EXPECT_EQ(a.loopStart, 0);
    EXPECT_EQ(a.start, 0);
    // 1e300 does not fit an integer. The exact result is left open here, but it must not wrap
    // round to a negative end.
    EXPECT_GT(a.end, 0);
    const SamplerZone& b = state.zones[1];
    EXPECT_EQ(b.tune, 2.0f);
    EXPECT_EQ(b.fine, 50.0f);
    EXPECT_EQ(b.gainDb, -60.0f);
    EXPECT_EQ(b.loopMode, 1);
    EXPECT_EQ(b.loopStart, 0);
    EXPECT_EQ(b.loopEnd, 900);
    EXPECT_EQ(b.pan, 1.0f);
    EXPECT_EQ(b.rootKey, 127);
    EXPECT_EQ(state.maxVoices, 1);
    EXPECT_EQ(state.outputDb, -24.0f);
    EXPECT_EQ(state.velocityAmp, 1.0f);
    EXPECT_EQ(state.ampEnvelope.sustain, 1.0f);
    EXPECT_EQ(state.ampEnvelope.attack, 9.0f);
    // The file gives no decay, so the default stays, although other fields of the same envelope
    // are set.
    EXPECT_EQ(state.ampEnvelope.decay, 300.0f);

    ASSERT_TRUE(readInstrumentFile(write(file({zone("Kick.wav")}, {{"maxVoices", 100}})), state));
    EXPECT_EQ(state.maxVoices, 64);
    ASSERT_TRUE(readInstrumentFile(write(file({zone("Kick.wav")}, {{"name", "Grand"}})), state, &name));
    EXPECT_EQ(state.maxVoices, 32);
    EXPECT_EQ(name, QStringLiteral("Grand"));
}

// A lone zone is cut into two at (36 + 84) / 2 = 60: the lower half keeps the middle key, the
// upper one starts at 61, and both play the same file. Nothing is missing here, so the message
// keeps the caller's text.
TEST_F(InstrumentFile, ASingleZoneSplitsAtItsMiddleKey)
{
    SamplerState state;
    QString message = QStringLiteral("kept");
    ASSERT_TRUE(readInstrumentFile(write(file({zone("Kick.wav", {{"keyLo", 36}, {"keyHi", 84}})})), state, nullptr,
                                   &message));
    EXPECT_EQ(message, QStringLiteral("kept"));
    ASSERT_EQ(state.zones.size(), 2);
    EXPECT_EQ(state.zones[0].keyLow, 36);
    EXPECT_EQ(state.zones[0].keyHigh, 60);
    EXPECT_EQ(state.zones[1].keyLow, 61);
    EXPECT_EQ(state.zones[1].keyHigh, 84);
    EXPECT_EQ(state.zones[1].path, state.zones[0].path);

    // A zone of one key has no second half and stays whole.
    ASSERT_TRUE(readInstrumentFile(write(file({zone("Kick.wav", {{"keyLo", 60}, {"keyHi", 60}})})), state));
    EXPECT_EQ(state.zones.size(), 1);
    // The split counts the zones kept, not those in the file.
    ASSERT_TRUE(readInstrumentFile(write(file({zone("Kick.wav"), zone("gone.wav")})), state));
    EXPECT_EQ(state.zones.size(), 2);
}

// ---- cover pictures ---------------------------------------------------------

QByteArray pngBytes()
{
    // A picture this small keeps the tags short. flacPicture states the same width of 7 and height
    // of 5, so the two have to change together.
    QImage image(7, 5, QImage::Format_RGB32);
    image.fill(qRgb(200, 40, 90));
    image.setPixel(3, 2, qRgb(1, 2, 3));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    image.save(&b, "PNG");
    return bytes;
}

QByteArray be32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, reinterpret_cast<uchar*>(b.data()));
    return b;
}

// ID3 sizes carry seven bits per byte with the top bit clear, highest group first. 200 = 1 * 128 +
// 72 becomes the bytes 0, 0, 1, 72.
QByteArray syncSafe(quint32 v)
{
    QByteArray b(4, '\0');
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (7 * (3 - i))) & 0x7f);
    return b;
}

// The three tag versions frame their data differently. Version 2.2 has three-letter ids, sizes of
// three bytes and no flags. Version 2.3 has a plain big-endian size and version 2.4 a sync-safe
// one, both followed by two flag bytes. A frame built for the wrong version would give the reader
// a false length.
QByteArray id3Frame(int version, const QByteArray& id, const QByteArray& payload)
{
    if (version == 2) {
        const quint32 n = payload.size();
        return id + QByteArray(1, char(n >> 16)) + QByteArray(1, char(n >> 8)) + QByteArray(1, char(n)) + payload;
    }
    return id + (version == 4 ? syncSafe(payload.size()) : be32(payload.size())) + QByteArray(2, '\0') + payload;
}

// The two zero bytes are the revision and the flags. A declared size of 0 or more replaces the
// true one, which is how a test makes a header that disagrees with its body; the default of -1
// means the real size.
QByteArray id3Tag(int version, const QByteArray& frames, int declared = -1)
{
    return QByteArray("ID3") + char(version) + '\0' + '\0' + syncSafe(declared < 0 ? frames.size() : declared) + frames;
}

// The length of a box includes its own header of four length bytes and four type bytes, hence the
// 8.
QByteArray box(const char* type, const QByteArray& payload)
{
    return be32(payload.size() + 8) + QByteArray(type, 4) + payload;
}

QByteArray m4aWithData(const QByteArray& dataPayload)
{
    const QByteArray ilst = box("ilst", box("covr", box("data", dataPayload)));
    // The meta box has four bytes of version and flags before its children, unlike the boxes
    // around it. A reader that does not skip them would take them for the length of the next box.
    return box("ftyp", "M4A ") + box("moov", box("udta", box("meta", QByteArray(4, '\0') + ilst)));
}

// The top bit of the first byte marks the last metadata block, the other seven hold the type, and
// three bytes give the length. The expression starts with a QByteArray so that each + appends; two
// plain chars would be added as numbers.
QByteArray flacBlock(int type, const QByteArray& payload, bool last)
{
    const quint32 n = payload.size();
    return QByteArray(1, char(type | (last ? 0x80 : 0))) + char(n >> 16) + char(n >> 8) + char(n) + payload;
}

// The order is fixed by the format: picture type, MIME type, an empty description, width, height,
// colour depth, number of palette colours and then the data, with its length before it.
QByteArray flacPicture(int pictureType, const QByteArray& picture)
{
    const QByteArray mime("image/png");
    return be32(pictureType) + be32(mime.size()) + mime + be32(0) + be32(7) + be32(5) + be32(24) + be32(0)
         + be32(picture.size()) + picture;
}

// QBuffer needs an array it could change and that outlives it, hence the local copy. Taking the
// reader as a function pointer lets the ID3 and FLAC readers share this helper.
QByteArray fromDevice(const QByteArray& bytes, QByteArray (*reader)(QIODevice&))
{
    QByteArray copy = bytes;
    QBuffer b(&copy);
    b.open(QIODevice::ReadOnly);
    return reader(b);
}

TEST(CoverArt, HandMadeTagsAndBoxes)
{
    const QByteArray png = pngBytes();
    // The payload is a text encoding, the MIME type, the picture type, a description and then the
    // picture. The zero bytes are added as single chars because a string literal would end at
    // them.
    const QByteArray apic3 = QByteArray(1, '\0') + "image/png" + '\0' + char(3) + "Front" + '\0' + png;
    // A text frame ahead of the picture makes the reader step over a frame by its size instead of
    // finding the picture at once.
    const QByteArray tit2 = id3Frame(3, "TIT2", QByteArray(1, '\0') + "Song");
    // An empty expected value means that no picture may be returned. The UTF-16 description ends
    // with two zero bytes and has a zero after each letter, so a search for a single zero would
    // stop inside "Cover" and return text in front of the picture. Padding ends the frames, so
    // what follows it is ignored. In the cut tag, the frame claims four bytes more than there are
    // and is dropped rather than returned short.
    struct Case { const char* what; QByteArray tag; QByteArray expected; } cases[] = {
        {"v2.3 TIT2 then APIC", id3Tag(3, tit2 + id3Frame(3, "APIC", apic3)), png},
        {"v2.4 sync-safe frame size", id3Tag(4, id3Frame(4, "APIC", apic3)), png},
        {"v2.3 UTF-16 description with BOM",
         id3Tag(3, id3Frame(3, "APIC", QByteArray(1, '\1') + "image/png" + '\0' + char(3)
                                        + QByteArray("\xff\xfe" "C\0o\0v\0e\0r\0\0\0", 14) + png)),
         png},
        {"v2.2 PIC with an empty description",
         id3Tag(2, id3Frame(2, "PIC", QByteArray(1, '\0') + "PNG" + char(3) + '\0' + png)), png},
        {"version 5", QByteArray("ID3\5\0\0") + syncSafe(100) + id3Frame(3, "APIC", apic3), {}},
        {"declared size 0", id3Tag(3, id3Frame(3, "APIC", apic3), 0), {}},
        {"padding before APIC", id3Tag(3, tit2 + QByteArray(20, '\0') + id3Frame(3, "APIC", apic3)), {}},
        {"frame past the body", id3Tag(3, id3Frame(3, "APIC", apic3)).chopped(4), {}},
        {"no tag", QByteArray("RIFF....WAVE"), {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fromDevice(c.tag, readId3Picture), c.expected) << c.what;

    const QByteArray info(34, '\0');
    // The first picture block wins, whatever its picture type: the front cover in the second block
    // is not preferred.
    EXPECT_EQ(fromDevice("fLaC" + flacBlock(0, info, false) + flacBlock(6, flacPicture(0, png), false)
                             + flacBlock(6, flacPicture(3, "other"), true),
                         readFlacPicture),
              png);
    // Here the first block is already marked as the last one, so the picture behind it counts as
    // audio data and is not looked at.
    EXPECT_TRUE(fromDevice("fLaC" + flacBlock(0, info, true) + flacBlock(6, flacPicture(3, png), true),
                           readFlacPicture).isEmpty());
    // With one byte gone, the stated picture length reaches past the end of its block.
    EXPECT_TRUE(fromDevice("fLaC" + flacBlock(6, flacPicture(3, png).chopped(1), true), readFlacPicture).isEmpty());

    QTemporaryDir tmp;
    const QString dir = tmp.path();
    // The eight bytes before the picture are the header of the data box. b.m4a has that header and
    // nothing after it, which must give no picture.
    writeFile(dir + QStringLiteral("/a.m4a"), m4aWithData(QByteArray(8, '\0') + png));
    writeFile(dir + QStringLiteral("/b.m4a"), m4aWithData(QByteArray(8, '\0')));
    writeFile(dir + QStringLiteral("/c.aac"), QByteArray("\xff\xf1\x50\x80\x02\x1f\xfc", 7) + QByteArray(64, 'x'));
    writeFile(dir + QStringLiteral("/Song.MP3"), id3Tag(3, id3Frame(3, "APIC", apic3)));
    // The same bytes as in Song.MP3. The extension decides whether a tag is looked for at all, and
    // its case does not matter.
    writeFile(dir + QStringLiteral("/Song.wav"), id3Tag(3, id3Frame(3, "APIC", apic3)));
    const QImage expected = QImage::fromData(png);
    EXPECT_EQ(audioFileCoverImage(dir + QStringLiteral("/a.m4a")), expected);
    EXPECT_TRUE(audioFileCoverImage(dir + QStringLiteral("/b.m4a")).isNull());
    EXPECT_TRUE(audioFileCoverImage(dir + QStringLiteral("/c.aac")).isNull());
    EXPECT_EQ(audioFileCoverImage(dir + QStringLiteral("/Song.MP3")), expected);
    EXPECT_TRUE(audioFileCoverImage(dir + QStringLiteral("/Song.wav")).isNull());
    EXPECT_TRUE(audioFileCoverImage(dir + QStringLiteral("/missing.mp3")).isNull());
    EXPECT_TRUE(mayCarryCoverImage(QStringLiteral("x.FLAC")));
    EXPECT_FALSE(mayCarryCoverImage(QStringLiteral("x.ogg")));
}

// Checks the readers against files tagged by other programs, which guards against the hand-made
// tags and the readers sharing the same mistake. Tests whose programs are not installed are
// skipped.
class CoverFixtures : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        png = pngBytes();
        cover = tmp.path() + QStringLiteral("/cover.png");
        writeFile(cover, png);
    }

    // Both output channels are joined so that the failure text includes what the program wrote to
    // its error output. A program that does not start, runs over 60 seconds, crashes or returns an
    // error gives false, with the failure already recorded.
    static bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << ": " << p.readAll().toStdString();
            return false;
        }
        return true;
    }

    // The path is empty if the program is not found, which the tests use to decide whether to
    // skip.
    QString tool(const char* name)
    {
        const QString path = QStandardPaths::findExecutable(QString::fromLatin1(name));
        return path;
    }

    // ffmpeg picks the format from the extension of the name. The result of the run is not passed
    // on, since a failure is already recorded and the next step then fails on the missing file.
    QString silence(const QString& name)
    {
        const QString out = tmp.path() + QLatin1Char('/') + name;
        run(tool("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "anullsrc=r=8000:cl=mono", "-t", "0.2", out});
        return out;
    }

    QByteArray pictureOf(const QString& path, QByteArray (*reader)(QIODevice&))
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return reader(f);
    }

    QTemporaryDir tmp;
    QByteArray png;
    QString cover;
};

TEST_F(CoverFixtures, FfmpegAttachedPicturesInMp3AndM4a)
{
    if (tool("ffmpeg").isEmpty())
        GTEST_SKIP() << "ffmpeg is not installed";
    for (const char* ext : {"mp3", "m4a"}) {
        const QString out = tmp.path() + QStringLiteral("/ff.") + QLatin1String(ext);
        // The cover is the second input, mapped as a video stream and marked as an attached
        // picture. Copying that stream keeps the PNG bytes as they are, which the exact comparison
        // for MP3 below depends on.
        ASSERT_TRUE(run(tool("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                         "anullsrc=r=8000:cl=mono", "-i", cover, "-t", "0.2", "-map", "0:a",
                                         "-map", "1:v", "-c:v", "copy", "-disposition:v", "attached_pic", out}));
        if (QLatin1String(ext) == QLatin1String("mp3")) {
            EXPECT_EQ(pictureOf(out, readId3Picture), png);
        }
        // For M4A this is the one check, by the decoded picture instead of the bytes.
        EXPECT_EQ(audioFileCoverImage(out), QImage::fromData(png)) << ext;
    }
}

TEST_F(CoverFixtures, MetaflacPictureBlock)
{
    if (tool("ffmpeg").isEmpty() || tool("metaflac").isEmpty())
        GTEST_SKIP() << "ffmpeg or metaflac is not installed";
    const QString flac = silence(QStringLiteral("tone.flac"));
    // The fields between the bars are picture type, MIME type, description, dimensions and file.
    // The empty ones are left for metaflac to work out.
    ASSERT_TRUE(run(tool("metaflac"), {"--import-picture-from=3||Front||" + cover, flac}));
    EXPECT_EQ(pictureOf(flac, readFlacPicture), png);
    EXPECT_FALSE(audioFileCoverImage(flac).isNull());
}

TEST_F(CoverFixtures, EyeD3FramesInVersions23And24)
{
    if (tool("ffmpeg").isEmpty() || tool("eyeD3").isEmpty())
        GTEST_SKIP() << "ffmpeg or eyeD3 is not installed";
    for (const char* version : {"--to-v2.3", "--to-v2.4"}) {
        // Skipping seven characters of "--to-v2.3" leaves ".3", so the two rounds write eye.3.mp3
        // and eye.4.mp3 and do not touch each other's tags.
        const QString mp3 = silence(QStringLiteral("eye%1.mp3").arg(QLatin1String(version + 7)));
        ASSERT_TRUE(run(tool("eyeD3"), {"--quiet", "--no-color", version, "-t", "A Title", "--add-image",
                                        cover + ":FRONT_COVER:Cover art", mp3}));
        const QByteArray head = readFile(mp3).left(4);
        // The byte after "ID3" is the major version. Checking it proves that eyeD3 wrote the
        // version asked for, without which one of the two frame size forms would go untested.
        EXPECT_EQ(head.at(3), QLatin1String(version).endsWith(QLatin1String("3")) ? 3 : 4);
        EXPECT_EQ(pictureOf(mp3, readId3Picture), png) << version;
    }
}

// ---- SFZ --------------------------------------------------------------------

TEST(SfzFiles, ListsTheClosureOfIncludesAndExistingSamples)
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFile(d + QStringLiteral("/sub/a.wav"), "x");
    writeFile(d + QStringLiteral("/samples/b c.wav"), "x");
    writeFile(d + QStringLiteral("/samples/d.wav"), "x");
    writeFile(d + QStringLiteral("/inc/samples/d.wav"), "x"); // the wrong folder for d.wav
    writeFile(d + QStringLiteral("/hidden.wav"), "x");
    writeFile(d + QStringLiteral("/secret.txt"), "x");
    writeFile(d + QStringLiteral("/notes.txt"), "sample=hidden.wav\n");
    // The first region finds a.wav through default_path, and the second <control> clears that path
    // again. A value with a space runs on until the next opcode. The built-in "*sine", the missing
    // file and the absolute path outside the folder add nothing, a sample named twice is listed
    // once, and notes.txt is neither listed nor scanned because it is no SFZ file.
    writeFile(d + QStringLiteral("/root.sfz"),
              "// a comment sample=hidden.wav\n"
              "#define $DIR samples\n"
              "<control> default_path=sub/\n"
              "<region> sample=a.wav lokey=1\n"
              "<control>\n"
              "<region> sample=$DIR/b c.wav lokey=10 hikey=20\n"
              "<region> sample=*sine\n"
              "<region> sample=missing.wav\n"
              "<region> sample=samples/b c.wav\n"
              "<region> sample=" + (d + QStringLiteral("/secret.txt")).toUtf8() + "\n"
              "/* sample=hidden.wav\n sample=hidden.wav */\n"
              "#include \"inc/child.sfz\"\n"
              "#include \"root.sfz\"\n"
              "#include \"notes.txt\"\n");
    // Paths in an included file start from the folder of the top file, for samples as well as for
    // further includes. The child includes itself and its parent, so the scan has to remember
    // which files it has seen in order to end.
    writeFile(d + QStringLiteral("/inc/child.sfz"),
              "<region> sample=samples\\d.wav\n#include \"inc/child.sfz\"\n#include \"root.sfz\"\n");

    // The list comes back sorted, without repeats, and includes the SFZ files themselves.
    const QStringList expected{d + QStringLiteral("/inc/child.sfz"), d + QStringLiteral("/root.sfz"),
                               d + QStringLiteral("/samples/b c.wav"), d + QStringLiteral("/samples/d.wav"),
                               d + QStringLiteral("/sub/a.wav")};
    EXPECT_EQ(sfzReferencedFiles(d + QStringLiteral("/root.sfz")), expected);
    EXPECT_TRUE(sfzReferencedFiles(d + QStringLiteral("/nothing.sfz")).isEmpty());
}

TEST(SfzFiles, CommentsGoBlocksFirstThenLines)
{
    const std::pair<const char*, const char*> cases[] = {
        {"a /* one\ntwo */ b\nc", "a  b\nc"},              // a block across lines goes with its break
        {"a // note\nb", "a \nb"},                           // a line comment keeps the break
        {"a /* open\nb", "a /* open\nb"},                    // unclosed: stays
        {"sample=http://x/y.wav lokey=1\nz", "sample=http:\nz"}, // "//" in a value cuts the line
        {"/* a */ /* b */x", " x"},                           // each block up to its nearest end
        {"/* // */x // y", "x "},                             // blocks first: the "//" inside is gone
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(stripSfzComments(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

TEST(SfzFiles, IncludesStopSixteenLevelsBelowTheTopFile)
{
    QTemporaryDir tmp;
    // Each file includes the next, in a chain longer than the limit. The top file and sixteen
    // levels below it make 17 files, so l16 is the last one read.
    for (int i = 0; i < 20; ++i)
        writeFile(tmp.path() + QStringLiteral("/l%1.sfz").arg(i), QStringLiteral("#include \"l%1.sfz\"\n").arg(i + 1).toUtf8());
    const QStringList files = sfzReferencedFiles(tmp.path() + QStringLiteral("/l0.sfz"));
    EXPECT_EQ(files.size(), 17);
    EXPECT_TRUE(files.contains(tmp.path() + QStringLiteral("/l16.sfz")));
    EXPECT_FALSE(files.contains(tmp.path() + QStringLiteral("/l17.sfz")));
}

// Defines are expanded once, in order, each value when it is defined; a
// define chain that doubles at every line or too many names stop the scan
// with the file and line, well before they could take the time they ask for.
TEST(SfzFiles, DefinesExpandOnceAndStopAtTheirLimits)
{
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFile(d + QStringLiteral("/samples/sub/x.wav"), "RIFF");
    writeFile(d + QStringLiteral("/samples/y.wav"), "RIFF");
    QByteArray chain = "#define $a0 x\n";
    for (int i = 1; i < 26; ++i)
        chain += QByteArray("#define $a") + QByteArray::number(i) + " $a" + QByteArray::number(i - 1) + "$a" +
                 QByteArray::number(i - 1) + "\n";
    chain += "<region> sample=$a25.wav\n";
    QByteArray many;
    for (int i = 0; i < 2000; ++i)
        many += "#define $d" + QByteArray::number(i) + " v\n";
    const struct {
        const char* name;
        QByteArray text;
        QStringList files;  // besides the file itself
        const char* error;  // after the file's path
    } cases[] = {
        {"a value names an earlier define",
         "#define $DIR samples\n#define $SUB $DIR/sub\n<region> sample=$SUB/x.wav\n", {"samples/sub/x.wav"}, nullptr},
        {"the longest name wins", "#define $D samples\n#define $DY samples/y\n<region> sample=$DY.wav\n",
         {"samples/y.wav"}, nullptr},
        {"a value is not scanned again", "#define $A $B\n#define $B samples/y.wav\n<region> sample=$A\n", {}, nullptr},
        {"a chain doubling 26 times", chain, {}, ", line 21: the #define values expand the text past 1 MiB."},
        {"2,000 defines", many, {}, ", line 1025: more than 1,024 #define names."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = d + QStringLiteral("/case.sfz");
        QFile::remove(path);
        writeFile(path, c.text);
        QStringList expected;
        // After an error the list is empty: not even the file itself is returned, so a caller
        // cannot mistake a partial scan for a full one.
        if (!c.error) {
            expected << path;
            for (const QString& f : c.files)
                expected << d + QLatin1Char('/') + f;
            expected.sort();
        }
        QElapsedTimer clock;
        clock.start();
        QString error;
        EXPECT_EQ(sfzReferencedFiles(path, &error), expected);
        // Guards against an expansion that does the whole work first and complains afterwards. The
        // results alone would not show that.
        EXPECT_LT(clock.elapsed(), 100);
        EXPECT_EQ(error, c.error ? QDir::toNativeSeparators(path) + QString::fromUtf8(c.error) : QString());
    }
}

// ---- The old decoded-audio cache --------------------------------------------

TEST(DecodedAudioCache, OnlyCacheFilesGoAndTheFolderOnlyWhenEmpty)
{
    QTemporaryDir tmp;
    const QString mixed = tmp.path() + QStringLiteral("/mixed");
    // The extension is matched without regard to case, and unfinished files ending in .part go as
    // well. The sound file and the subfolder are not cache files, so they stay and keep the folder
    // in place.
    writeFile(mixed + QStringLiteral("/a.mvdc"), "x");
    writeFile(mixed + QStringLiteral("/b.MVDC.part"), "x");
    writeFile(mixed + QStringLiteral("/keep.wav"), "x");
    writeFile(mixed + QStringLiteral("/sub.mvdc/inner.mvdc"), "x"); // a folder is not a cache file
    deleteCacheFolderAsync(mixed);
    // The folder is read straight after the call, so despite the name the deletion has to be
    // finished when the function returns.
    EXPECT_EQ(QDir(mixed).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("keep.wav"), QStringLiteral("sub.mvdc")}));

    const QString only = tmp.path() + QStringLiteral("/only");
    writeFile(only + QStringLiteral("/x.mvdc"), "x");
    // A hidden file must be found too, otherwise the folder would not be empty and could not be
    // removed.
    writeFile(only + QStringLiteral("/.y.mvdc"), "x");
    deleteCacheFolderAsync(only);
    EXPECT_FALSE(QFileInfo::exists(only));
    deleteCacheFolderAsync(only); // gone already: nothing happens
}

TEST(DecodedAudioCache, TheStartUpCleanUpRunsOnItsOwnThread)
{
    const QString folder = decodedAudioCacheFolder();
    // This is the real cache location for the account running the test, so the path is checked
    // before anything is written or deleted there.
    ASSERT_TRUE(folder.endsWith(QStringLiteral("/Morvellan/Decoded Audio"))) << folder.toStdString();
    removeDecodedAudioCache(); // no folder: nothing
    writeFile(folder + QStringLiteral("/song.wav.mvdc"), "x");
    removeDecodedAudioCache();
    QElapsedTimer clock;
    clock.start();
    // The removal goes on after the call has returned, so the test polls for up to 20 seconds.
    // Events are processed while waiting, in case the clean-up needs the event loop to finish.
    while (QFileInfo::exists(folder) && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(QFileInfo::exists(folder));
}

// ---- Splice -----------------------------------------------------------------

TEST(SpliceFolders, ReadsTheSpliceStateFiles)
{
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/SpliceSettings");
    const QString samplesA = tmp.path() + QStringLiteral("/SamplesA");
    const QString samplesB = tmp.path() + QStringLiteral("/SamplesB");
    QDir().mkpath(samplesA);
    QDir().mkpath(samplesB);
    // Writes the settings of one user, who exists for the reader through the folder of that name
    // under users/default.
    auto settings = [&](const QString& user, const QString& folder) {
        writeFile(root + QStringLiteral("/users/default/") + user + QStringLiteral("/settings.json"),
                  json({{"splice_folder", folder}}));
    };
    settings(QStringLiteral("zed"), QString(samplesA).replace(QLatin1Char('/'), QLatin1Char('\\')));
    writeFile(root + QStringLiteral("/appState.json"), json({{"other", 1}}));

    EXPECT_EQ(currentSpliceSampleFolder(root), samplesA); // the only user; backslashes made slashes
    settings(QStringLiteral("amy"), samplesB);
    EXPECT_TRUE(currentSpliceSampleFolder(root).isEmpty()); // two users, none current
    // With several users the app state decides, through user.username. Before this line it held no
    // user, and the folder was left open rather than guessed.
    writeFile(root + QStringLiteral("/appState.json"), json({{"user", QJsonObject{{"username", "amy"}}}}));
    EXPECT_EQ(currentSpliceSampleFolder(root), samplesB);

    // This user's sample folder does not exist on disk, so the list leaves the user out. The rest
    // come sorted by name: amy is first although zed was written earlier.
    settings(QStringLiteral("gone"), tmp.path() + QStringLiteral("/Deleted"));
    const SpliceFolderList all = spliceUserSampleFolders(root);
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0], qMakePair(QStringLiteral("amy"), samplesB));
    EXPECT_EQ(all[1], qMakePair(QStringLiteral("zed"), samplesA));

    // Names that would leave the users folder read nothing.
    writeFile(root + QStringLiteral("/users/settings.json"), json({{"splice_folder", samplesA}}));
    // From users/default, the name ".." leads to the settings file just written, which holds a
    // valid folder. An empty result therefore shows that the name was refused and not merely that
    // nothing was found.
    for (const char* user : {"..", ".", "a/b", "..\\x", ""})
        EXPECT_TRUE(spliceUserSampleFolder(root, QString::fromLatin1(user)).isEmpty()) << user;

    QByteArray big = json({{"splice_folder", samplesA}});
    // Trailing spaces keep the JSON valid, so the size of over 9 MiB is the sole reason for
    // reading nothing. The same user was read without trouble above.
    big.append(QByteArray(9 * 1024 * 1024, ' '));
    writeFile(root + QStringLiteral("/users/default/zed/settings.json"), big);
    EXPECT_TRUE(spliceUserSampleFolder(root, QStringLiteral("zed")).isEmpty());
    EXPECT_TRUE(readJsonObjectFile(root + QStringLiteral("/users/default/zed/settings.json")).isEmpty());
    EXPECT_TRUE(currentSpliceSampleFolder(tmp.path() + QStringLiteral("/nowhere")).isEmpty());
}

TEST(SpliceFolders, FallsBackToTheDocumentsSpliceFolder)
{
    const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(docs.isEmpty());
    // This needs an account without Splice settings and without a Splice folder in its documents.
    // It has to come before the folder is made, to show that the fallback depends on the folder
    // being there.
    EXPECT_TRUE(spliceSampleFolders().isEmpty());
    QDir().mkpath(docs + QStringLiteral("/Splice"));
    const SpliceFolderList list = spliceSampleFolders();
    ASSERT_EQ(list.size(), 1);
    // The fallback belongs to no user, which the empty name tells the caller.
    EXPECT_TRUE(list[0].first.isEmpty());
    EXPECT_EQ(list[0].second, QDir::cleanPath(docs + QStringLiteral("/Splice")));
}

} // namespace
