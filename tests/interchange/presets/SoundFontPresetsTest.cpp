// SoundFont 2 preset lists: synthetic files for the edge rules, and
// FluidR3_GM.sf2 against fluidsynth's own listing.
#include "interchange/presets/SoundFontPresets.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtEndian>

namespace {

QByteArray le32(quint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

// Builds one RIFF chunk. The size field counts the data without the pad byte: "odd" gives 4 + 4 +
// 3 + 1 = 12 bytes in all, with a size field of 3.
QByteArray chunk(const char* id, const QByteArray& data)
{
    QByteArray c = QByteArray(id, 4) + le32(quint32(data.size())) + data;
    if (data.size() & 1)
        c.append('\0');
    return c;
}

// Builds a 38-byte preset header record: 20 bytes of name, the preset and bank as 16-bit numbers,
// and 14 zero bytes for the fields these tests do not use. A longer name is cut at 20 bytes, and a
// name of exactly 20 has no closing zero.
QByteArray record(const QByteArray& name, int preset, int bank)
{
    QByteArray r = name.left(20);
    r.append(QByteArray(20 - r.size(), '\0'));
    char b[2];
    qToLittleEndian<quint16>(quint16(preset), b);
    r.append(b, 2);
    qToLittleEndian<quint16>(quint16(bank), b);
    r.append(b, 2);
    return r + QByteArray(14, '\0');
}

// Wraps the records as phdr inside a pdta list. Whole chunks given in `before` come ahead of that
// list, and `form` replaces the form type to make a file of the wrong kind. The RIFF size counts
// the form type and all that follows it.
QByteArray soundFont(const QByteArray& phdr, const QByteArray& before = {}, const char* form = "sfbk")
{
    const QByteArray pdta = QByteArray("pdta") + chunk("phdr", phdr);
    const QByteArray body = QByteArray(form, 4) + before + chunk("LIST", pdta);
    return QByteArray("RIFF") + le32(quint32(body.size())) + body;
}

} // namespace

TEST(SoundFontPresets, recordRules)
{
    QTemporaryDir dir;
    // Each call overwrites the same a.sf2. The file is closed before it is read so that no written
    // bytes remain in QFile's buffer.
    auto read = [&](const QByteArray& bytes, SoundFontPreset* terminal = nullptr) {
        QFile f(dir.filePath(QStringLiteral("a.sf2")));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        return soundfont::readPresets(f.fileName().toStdWString(), terminal);
    };
    // The last record closes the list and is no preset itself. Alone it gives an empty list, while
    // its numbers, 255 and 7, come back through the optional pointer.
    const QByteArray eos = record("EOP", 255, 7);
    SoundFontPreset terminal;
    EXPECT_TRUE(read(soundFont(eos), &terminal).empty());
    EXPECT_EQ(terminal.preset, 255);
    EXPECT_EQ(terminal.bank, 7);
    // One byte more makes phdr 39 bytes long, no multiple of 38, and the result is an empty list.
    EXPECT_TRUE(read(soundFont(eos + 'x')).empty());

    // A 20-byte name without a zero, after an odd-sized chunk and its pad byte.
    const std::vector<SoundFontPreset> presets =
        read(soundFont(record("ABCDEFGHIJKLMNOPQRST", 5, 128) + record("Piano", 0, 0) + eos,
                       chunk("INFO", QByteArray("odd"))));
    // Three records give two presets, as the closing one is left out. A reader that missed the pad
    // byte of INFO would look for the next chunk one byte too early.
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[0].name, "ABCDEFGHIJKLMNOPQRST");
    EXPECT_EQ(presets[0].preset, 5);
    EXPECT_EQ(presets[0].bank, 128);
    EXPECT_EQ(presets[1].name, "Piano");

    // A wrong form type and a file that does not exist both give an empty list, so callers cannot
    // tell them from a file without presets.
    EXPECT_TRUE(read(soundFont(record("Piano", 0, 0) + eos, {}, "sfbx")).empty());
    EXPECT_TRUE(soundfont::readPresets(dir.filePath(QStringLiteral("none.sf2")).toStdWString()).empty());
}

TEST(SoundFontPresets, fluidR3ListsWhatFluidsynthLists)
{
    const QString path = QStringLiteral("/usr/share/sounds/sf2/FluidR3_GM.sf2");
    if (!QFile::exists(path))
        GTEST_SKIP() << "fluid-soundfont-gm is not installed";
    QTemporaryDir dir;
    QFile commands(dir.filePath(QStringLiteral("commands.txt")));
    ASSERT_TRUE(commands.open(QIODevice::WriteOnly));
    // Asks fluidsynth for the instruments of the first SoundFont it loaded, which has the id 1.
    commands.write("inst 1\n");
    commands.close();
    QProcess fluid;
    // Input comes from the null device, and audio goes to a file in the temporary directory, so
    // the run needs neither a terminal nor a sound card.
    fluid.setStandardInputFile(QProcess::nullDevice());
    fluid.start(QStringLiteral("fluidsynth"), {QStringLiteral("-n"), QStringLiteral("-i"), QStringLiteral("-a"),
                                               QStringLiteral("file"), QStringLiteral("-o"),
                                               QStringLiteral("audio.file.name=") + dir.filePath("out.wav"),
                                               QStringLiteral("-f"), commands.fileName(), path});
    // This is false both when fluidsynth cannot be started and when it runs for more than 60
    // seconds.
    ASSERT_TRUE(fluid.waitForFinished(60000));
    QSet<QString> expected;
    static const QRegularExpression line(QStringLiteral("^(\\d{3})-(\\d{3}) (.*)$"));
    for (const QString& l : QString::fromUtf8(fluid.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = line.match(l.trimmed());
        // The numbers go through toInt to drop their leading zeros, so a line starting "008-004"
        // becomes "8-4" and matches the form built from our own presets.
        if (m.hasMatch())
            expected.insert(QStringLiteral("%1-%2 %3").arg(m.captured(1).toInt()).arg(m.captured(2).toInt()).arg(m.captured(3)));
    }
    // Guards against a listing that was not understood: two nearly empty sets could otherwise
    // agree without proving anything.
    ASSERT_GT(expected.size(), 100);
    QSet<QString> ours;
    // Bank comes before preset, as in fluidsynth's lines, and the name is trimmed because those
    // lines were trimmed too. Comparing sets leaves the order of the presets out of the test.
    for (const SoundFontPreset& p : soundfont::readPresets(path.toStdWString()))
        ours.insert(QStringLiteral("%1-%2 %3").arg(p.bank).arg(p.preset).arg(QString::fromStdString(p.name).trimmed()));
    EXPECT_EQ(ours, expected);
}
