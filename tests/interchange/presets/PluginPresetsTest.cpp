// Plug-in preset containers and the identifiers read from class ids and
// property lists.
#include "interchange/presets/PluginPresets.h"
#include "interchange/presets/Vst3StateBlob.h"

#include <gtest/gtest.h>

#include <QList>
#include <QtEndian>

#include <cstring>

namespace {

// Builds preset files byte by byte and checks that the plug-in code reads them, writes them and
// takes identifiers from them. Small helpers nest into whole files: numbers form a program,
// programs form a bank, and a wrapper adds the outer tag and size. Parameter lists are compared as
// an MPF0 block, the form the reader returns and the writer accepts. The containers are
// big-endian, while MPF0 and the .vstpreset fields are little-endian.
QByteArray be32(quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    return QByteArray(b, 4);
}

// Copies the bits with memcpy, since reading a float through an integer pointer is undefined.
QByteArray beFloat(float f)
{
    quint32 v;
    std::memcpy(&v, &f, 4);
    return be32(v);
}

// Starts with four zero bytes that callers remove with mid(4) before adding their own tag and
// size.
QByteArray program(QList<float> values)
{
    QByteArray p = be32(0) + QByteArray("FxCk") + be32(1) + be32(1234) + be32(1) + be32(quint32(values.size()))
        + QByteArray(28, '\0');
    for (float v : values)
        p += beFloat(v);
    return p;
}

// The size counts only what follows the size field.
QByteArray ccnk(const QByteArray& bodyAfterSize)
{
    return QByteArray("CcnK") + be32(quint32(bodyAfterSize.size())) + bodyAfterSize;
}

QByteArray mpf0(QList<float> values)
{
    QByteArray out("MPF0");
    char b[4];
    qToLittleEndian<quint32>(quint32(values.size()), b);
    out.append(b, 4);
    for (float v : values) {
        quint32 w;
        std::memcpy(&w, &v, 4);
        qToLittleEndian<quint32>(w, b);
        out.append(b, 4);
    }
    return out;
}

// Each nested program has a size of 0, so a reader must find the next one from its parameter
// count. The programs used here differ in length to make that matter.
QByteArray bank(quint32 version, quint32 current, QList<QList<float>> programs)
{
    QByteArray body = QByteArray("FxBk") + be32(version) + be32(99) + be32(1) + be32(quint32(programs.size()))
        + be32(current) + QByteArray(124, '\0');
    for (const auto& p : programs)
        body += QByteArray("CcnK") + be32(0) + program(p).mid(4);
    return ccnk(body);
}

} // namespace

TEST(PluginPresets, readsProgramAndBankFiles)
{
    QByteArray state;
    QString kind;
    ASSERT_TRUE(pluginstate::readFxp(ccnk(program({0.25f, 1.0f}).mid(4)), state, kind));
    EXPECT_EQ(kind, QStringLiteral("parameters"));
    EXPECT_EQ(state, mpf0({0.25f, 1.0f}));
    // Tag 4, count 4 and two floats of 4 bytes.
    EXPECT_EQ(state.size(), 16);

    // Version 1 ignores the current program; version 2 clamps it to the last.
    ASSERT_TRUE(pluginstate::readFxp(bank(1, 5, {{0.1f}, {0.2f, 0.3f}, {0.4f}}), state, kind));
    EXPECT_EQ(state, mpf0({0.1f}));
    ASSERT_TRUE(pluginstate::readFxp(bank(2, 9, {{0.1f}, {0.2f, 0.3f}, {0.4f}}), state, kind));
    EXPECT_EQ(state, mpf0({0.4f}));
    ASSERT_TRUE(pluginstate::readFxp(bank(2, 1, {{0.1f}, {0.2f, 0.3f}, {0.4f}}), state, kind));
    EXPECT_EQ(state, mpf0({0.2f, 0.3f}));
    // One byte short, the last program no longer fits, and it is the one selected.
    EXPECT_FALSE(pluginstate::readFxp(bank(2, 2, {{0.1f}, {0.2f, 0.3f}, {0.4f}}).chopped(1), state, kind));

    const QByteArray chunkProgram = ccnk(QByteArray("FPCh") + be32(1) + be32(7) + be32(1) + be32(0)
                                         + QByteArray(28, '\0') + be32(5) + QByteArray("hello"));
    ASSERT_TRUE(pluginstate::readFxp(chunkProgram, state, kind));
    EXPECT_EQ(kind, QStringLiteral("program"));
    EXPECT_EQ(state, QByteArray("hello"));
    QByteArray beyond = chunkProgram;
    // Offset 56 holds the chunk length. Six is one more than the five bytes that follow.
    beyond.replace(56, 4, be32(6));
    EXPECT_FALSE(pluginstate::readFxp(beyond, state, kind));
    beyond.replace(56, 4, be32(0xFFFFFFFF));
    EXPECT_FALSE(pluginstate::readFxp(beyond, state, kind));

    // Counts that overflow 32 bits fail instead of wrapping.
    QByteArray huge = ccnk(program({0.5f}).mid(4));
    // Offset 24 is the parameter count. 0x40000001 * 4 wraps to 4 in 32 bits, exactly the one
    // float present, so a wrapped size would look valid.
    huge.replace(24, 4, be32(0x40000001));
    EXPECT_FALSE(pluginstate::readFxp(huge, state, kind));
    for (const QByteArray& bad : {QByteArray("CcnK"), QByteArray(40, 'x'), ccnk(QByteArray("Abcd") + QByteArray(30, 0))})
        EXPECT_FALSE(pluginstate::readFxp(bad, state, kind));
}

TEST(PluginPresets, writesFilesThatReadBack)
{
    const QByteArray params = pluginstate::writeFxFile(mpf0({0.25f, 1.0f}), 1234, QString(40, QLatin1Char('n')));
    // 56 bytes of header and two floats.
    ASSERT_EQ(params.size(), 64);
    EXPECT_EQ(params.mid(8, 4), QByteArray("FxCk"));
    // The name field is 28 bytes, so 40 letters are cut to 27 and a closing zero.
    EXPECT_EQ(params.mid(28, 28), QByteArray(27, 'n') + char(0));
    QByteArray state;
    QString kind;
    ASSERT_TRUE(pluginstate::readFxp(params, state, kind));
    EXPECT_EQ(state, mpf0({0.25f, 1.0f}));

    // Ten bytes still carry the MPF0 tag and a count of 5, but not the floats. The writer returns
    // nothing and does not store them as an opaque chunk.
    EXPECT_TRUE(pluginstate::writeFxFile(mpf0({1, 2, 3, 4, 5}).left(10), 1, {}).isEmpty());
    const QByteArray opaque = pluginstate::writeFxFile(QByteArray("abc"), -5, {});
    // State without the MPF0 tag is stored as a bank chunk, and the negative id is written as 0.
    EXPECT_EQ(opaque.mid(8, 12), QByteArray("FBCh") + be32(2) + be32(0));
    ASSERT_TRUE(pluginstate::readFxp(opaque, state, kind));
    EXPECT_EQ(kind, QStringLiteral("bank"));
    EXPECT_EQ(state, QByteArray("abc"));

    const QByteArray wrapped = pluginstate::wrapVst2Bank(0x41424344, QByteArray("xyz"));
    EXPECT_EQ(wrapped.left(16), QByteArray("VstW") + be32(8) + be32(1) + be32(0));
    // 155 is 152 bytes of fields after the size, plus the three bytes of data.
    EXPECT_EQ(wrapped.mid(16, 20), QByteArray("CcnK") + be32(155) + QByteArray("FBCh") + be32(1) + QByteArray("ABCD"));
    ASSERT_TRUE(pluginstate::readFxp(wrapped.mid(16), state, kind));
    EXPECT_EQ(state, QByteArray("xyz"));

    const QByteArray preset = pluginstate::writeVstPreset(QStringLiteral("ABC"), QByteArray("comp"), QByteArray());
    EXPECT_EQ(preset.mid(8, 32), QByteArray("ABC") + QByteArray(29, '0'));
    const qint64 list = qFromLittleEndian<qint64>(preset.constData() + 40);
    // The 48-byte header is followed by the 4 component bytes, so the list starts at 52.
    ASSERT_EQ(list, 52);
    // One entry: the empty controller state gets none. The length is given because the literal
    // holds zeros.
    EXPECT_EQ(preset.mid(list, 8), QByteArray("List\x01\0\0\0", 8));
    EXPECT_EQ(preset.mid(list + 8, 4), QByteArray("Comp"));
    const qint64 offset = qFromLittleEndian<qint64>(preset.constData() + list + 12);
    const qint64 size = qFromLittleEndian<qint64>(preset.constData() + list + 20);
    EXPECT_EQ(preset.mid(offset, size), QByteArray("comp"));
}

TEST(PluginPresets, hostStateAndIdentifiers)
{
    std::vector<std::uint8_t> blob;
    vst3host::packState({1, 2, 3}, {4, 5}, blob);
    const std::uint8_t *component = nullptr, *controller = nullptr;
    std::size_t nc = 0, nk = 0;
    ASSERT_TRUE(vst3state::unpack(blob.data(), blob.size(), component, nc, controller, nk));
    EXPECT_EQ(nc, 3u);
    EXPECT_EQ(nk, 2u);
    EXPECT_EQ(controller[1], 5);
    blob.pop_back(); // the counts now add up to one byte more than the blob
    ASSERT_TRUE(vst3state::unpack(blob.data(), blob.size(), component, nc, controller, nk));
    // When the counts do not fit, the whole blob is taken as component state and the call still
    // succeeds.
    EXPECT_EQ(component, blob.data());
    EXPECT_EQ(nc, blob.size());
    EXPECT_EQ(nk, 0u);
    EXPECT_FALSE(vst3state::unpack(nullptr, 0, component, nc, controller, nk));

    EXPECT_EQ(vst2IdFromText(QStringLiteral(" 1651470451 ")), 1651470451);
    // After the bytes 56 53 54, "VST", the next four are the id: 41 42 43 44. Without that prefix,
    // or with a character that is not hex, the result is 0.
    EXPECT_EQ(vst2IdFromText(QStringLiteral("{56535441-4243-4461-6263-640000000000}")), 0x41424344);
    EXPECT_EQ(vst2IdFromText(QStringLiteral("{12345678-4243-4461-6263-640000000000}")), 0);
    EXPECT_EQ(vst2IdFromText(QStringLiteral("565354zz424344616263640000000000")), 0);
    EXPECT_EQ(vst2IdFromText(QString()), 0);

    const QByteArray plist = "<dict><key>type</key>\n  <integer>1635083896</integer><key>subtype</key><integer>"
                             "1634755692</integer><key>manufacturer</key><integer>1634755692</integer></dict>";
    EXPECT_EQ(pluginstate::audioUnitId(plist), QStringLiteral("aufx:apdl:apdl"));
    // All three keys are needed; one missing gives an empty id. The copy keeps replace from
    // changing plist.
    EXPECT_EQ(pluginstate::audioUnitId(QByteArray(plist).replace("manufacturer", "maker")), QString());
    EXPECT_EQ(pluginstate::readLe32(QByteArray("\x01\x02\x03\x04", 4), 0), 0x04030201u);
}
