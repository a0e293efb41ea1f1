// The services published to in-house plug-ins as application properties.
#include "engine/MvpEngineHooks.h"
#include "engine/Vst3EngineHooks.h"
#include "engine/transport/TransportState.h"
#include "plugins/mvphost/HostServices.h"
#include "support/TestSandbox.h"
#include "ui/theme/ThemePalette.h"

#include <QApplication>
#include <QVariantMap>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstring>
#include <string>
#include <vector>

using morvellan::mvp::MvpMusicalPosition;
using morvellan::mvp::MvpProjectKey;

namespace {

// Turns a published property back into a callable pointer, or null if the property is missing. The
// number carries no type, so Fn must match the real signature; a wrong one would go unnoticed
// until the call.
template <typename Fn>
Fn service(const char* name)
{
    const QVariant v = qApp->property(name);
    if (!v.isValid())
        return nullptr;
    return reinterpret_cast<Fn>(static_cast<quintptr>(v.toULongLong()));
}

// Writes a file whose samples reveal their place: channel c starts at (c + 1) / 10 and rises by
// 0.00001 per frame. Frame 999 of the second channel is thus 0.20999.
std::string writeWav(const std::string& name, int channels, int frames)
{
    const std::string path = testsupport::sandboxDir() + "/" + name;
    SF_INFO info {};
    info.channels = channels;
    info.samplerate = 44100;
    // Float samples keep the values free of integer rounding, so the tests can compare them
    // closely.
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    std::vector<float> data(std::size_t(channels) * std::size_t(frames));
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            data[std::size_t(n * channels + c)] = float(c + 1) / 10.f + float(n) / 100000.f;
    sf_writef_float(f, data.data(), frames);
    // Closing completes the file; until then a decoder could find it unfinished.
    sf_close(f);
    return path;
}

class HostServicesTest : public ::testing::Test {
protected:
    // Publishes anew before every test. The properties sit on the application object and so
    // outlast a single test.
    void SetUp() override { mvphost::publishHostServices(qApp, &themeColourMap); }
};

} // namespace

TEST_F(HostServicesTest, ServicesArePublishedAsFunctionAddresses)
{
    EXPECT_EQ(service<mvphost::DecodeAudioFn>("mvpHostDecodeAudio"), &mvphost::hostDecodeAudio);
    EXPECT_EQ(service<mvphost::FreeAudioFn>("mvpHostFreeAudio"), &mvphost::hostFreeAudio);
    EXPECT_EQ(service<mvphost::MusicalPositionFn>("mvpHostMusicalPosition"), &mvphost::hostMusicalPosition);
    EXPECT_EQ(service<mvphost::ProjectKeyFn>("mvpHostProjectKey"), &mvphost::hostProjectKey);
    EXPECT_EQ(service<mvphost::OfflineRenderFn>("mvpHostOfflineRender"), &mvphost::hostOfflineRender);
    // The address must be stored as an unsigned 64-bit integer, the form that service() reads
    // back.
    EXPECT_EQ(qApp->property("mvpHostDecodeAudio").userType(), QMetaType::ULongLong);
}

TEST_F(HostServicesTest, DecodingKeepsAtMostTwoChannels)
{
    auto decode = service<mvphost::DecodeAudioFn>("mvpHostDecodeAudio");
    auto release = service<mvphost::FreeAudioFn>("mvpHostFreeAudio");
    // Six channels go in and the first two come out, at their own levels 0.1 and 0.2 and not as a
    // mix of all six.
    const std::string six = writeWav("six.wav", 6, 1000);
    float* samples = nullptr;
    std::int64_t frames = 0;
    std::int32_t channels = 0;
    double rate = 0;
    char error[64] = "untouched";
    ASSERT_EQ(decode(six.c_str(), &samples, &frames, &channels, &rate, error, 64), 1);
    EXPECT_EQ(frames, 1000);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(rate, 44100.0);
    EXPECT_FLOAT_EQ(samples[0], 0.1f);
    EXPECT_FLOAT_EQ(samples[1], 0.2f);
    // The right sample of the last frame: index 1999 in the interleaved pair, about 0.20999. It
    // shows that the data is packed for two channels and not for six.
    EXPECT_FLOAT_EQ(samples[2 * 999 + 1], 0.2f + 999.f / 100000.f);
    // The host allocated the samples, so they go back through its own free function.
    release(samples);

    const std::string mono = writeWav("mono.wav", 1, 10);
    // A null error buffer with size 0 is allowed, and a mono file stays mono.
    ASSERT_EQ(decode(mono.c_str(), &samples, &frames, &channels, &rate, nullptr, 0), 1);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(frames, 10);
    release(samples);
}

TEST_F(HostServicesTest, DecodingFailuresFillTheErrorBuffer)
{
    auto decode = service<mvphost::DecodeAudioFn>("mvpHostDecodeAudio");
    // The outputs start with junk so that it shows whether a failure clears them. This pointer
    // value must not be dereferenced.
    float* samples = reinterpret_cast<float*>(1);
    std::int64_t frames = 9;
    std::int32_t channels = 9;
    double rate = 9;
    char error[64];
    EXPECT_EQ(decode(nullptr, &samples, &frames, &channels, &rate, error, 64), 0);
    EXPECT_STREQ(error, "bad arguments");
    EXPECT_EQ(decode("x.wav", nullptr, &frames, &channels, &rate, error, 64), 0);

    // A valid file without any frames counts as a failure.
    const std::string empty = writeWav("empty.wav", 2, 0);
    std::memset(error, 'x', sizeof error);
    // With room for 5 bytes the message is cut to 4 characters and a terminator; the x in the
    // sixth byte proves that nothing was written past the limit.
    EXPECT_EQ(decode(empty.c_str(), &samples, &frames, &channels, &rate, error, 5), 0);
    EXPECT_STREQ(error, "the ");
    EXPECT_EQ(error[5], 'x');
    EXPECT_EQ(samples, nullptr);
    EXPECT_EQ(frames, 0);

    const std::string missing = testsupport::sandboxDir() + "/missing.wav";
    EXPECT_EQ(decode(missing.c_str(), &samples, &frames, &channels, &rate, error, 64), 0);
    // The wording for a missing file is left open; the message just must not be empty.
    EXPECT_GT(std::strlen(error), 0u);
}

TEST_F(HostServicesTest, MusicalPositionAtConstantTempo)
{
    auto position = service<mvphost::MusicalPositionFn>("mvpHostMusicalPosition");
    MvpMusicalPosition p;
    // Without a place for the result the service answers 0.
    EXPECT_EQ(position(0, 48000, 120, nullptr), 0);

    ASSERT_TRUE(engine::setTimeSignature(3, 4));
    // 96000 frames at 48 kHz are 2 seconds, which is 4 beats at 120 BPM. With 3 beats to the bar,
    // the bar that contains beat 4 began at beat 3.
    ASSERT_EQ(position(96000, 48000, 120, &p), 1);
    EXPECT_DOUBLE_EQ(p.beats, 4.0);
    EXPECT_DOUBLE_EQ(p.barStart, 3.0);
    EXPECT_EQ(p.numerator, 3);
    EXPECT_EQ(p.denominator, 4);

    ASSERT_TRUE(engine::setTimeSignature(4, 4));
    // Again 2 seconds and 4 beats, now exactly on a bar line: the position belongs to the bar that
    // starts there, not to the one that ends.
    ASSERT_EQ(position(88200, 44100, 120, &p), 1);
    EXPECT_DOUBLE_EQ(p.beats, 4.0);
    EXPECT_DOUBLE_EQ(p.barStart, 4.0);
    // A rate of zero gives no time to compute from, so the call succeeds and reports the start of
    // the song.
    ASSERT_EQ(position(88200, 0, 120, &p), 1);
    EXPECT_EQ(p.beats, 0.0);
    EXPECT_EQ(p.barStart, 0.0);
    ASSERT_EQ(position(44100, 44100, 0, &p), 1); // no tempo: 120 BPM
    EXPECT_DOUBLE_EQ(p.beats, 2.0);
}

TEST_F(HostServicesTest, MusicalPositionOfTheCurrentBlockComesFromTheEngine)
{
    auto position = service<mvphost::MusicalPositionFn>("mvpHostMusicalPosition");
    engine::BlockMusicalPosition block;
    block.samplePosition = 12345.0;
    // Computed from sample 12345 at 48 kHz and 120 BPM, the position would be about 0.51 beats, so
    // 7.25 can come from the published block alone.
    block.beats = 7.25;
    block.barStartBeats = 6.0;
    block.numerator = 6;
    block.denominator = 8;
    engine::publishBlockMusicalPosition(block);
    MvpMusicalPosition p;
    ASSERT_EQ(position(12345.0, 48000, 120, &p), 1);
    EXPECT_EQ(p.beats, 7.25);
    EXPECT_EQ(p.barStart, 6.0);
    EXPECT_EQ(p.numerator, 6);
    EXPECT_EQ(p.denominator, 8);
    // One sample further the published position no longer matches, and the answer is not taken
    // from it any more.
    ASSERT_EQ(position(12346.0, 48000, 120, &p), 1);
    EXPECT_NE(p.beats, 7.25);
}

TEST_F(HostServicesTest, ProjectKeyAndOfflineRender)
{
    auto key = service<mvphost::ProjectKeyFn>("mvpHostProjectKey");
    MvpProjectKey k;
    // Packed into one word: the serial from bit 16 up, the root in the four bits from 12, the
    // scale mask in the low 12 bits. Here the mask is 0.
    mvphost::publishedProjectKey().store((3u << 16) | (5u << 12));
    EXPECT_EQ(key(&k), 0); // no key set, but root and serial are filled
    EXPECT_EQ(k.root, 5);
    EXPECT_EQ(k.serial, 3);
    EXPECT_EQ(k.scaleMask, 0);
    // 2741 has bits 0, 2, 4, 5, 7, 9 and 11 set. It stays below 4096, so it can be combined with
    // root and serial without touching them.
    EXPECT_EQ(mvphost::scaleMask(1), 2741);
    EXPECT_EQ(mvphost::scaleMask(10), 661);
    // An index outside the known scales gives 0, which reads the same as no key.
    EXPECT_EQ(mvphost::scaleMask(13), 0);
    mvphost::publishedProjectKey().store((4u << 16) | (2u << 12) | std::uint32_t(mvphost::scaleMask(1)));
    EXPECT_EQ(key(&k), 1);
    EXPECT_EQ(k.root, 2);
    EXPECT_EQ(k.scaleMask, 2741);
    EXPECT_EQ(k.serial, 4);
    // The answer whether a key is set does not depend on having a place for the details.
    EXPECT_EQ(key(nullptr), 1);

    auto offline = service<mvphost::OfflineRenderFn>("mvpHostOfflineRender");
    EXPECT_EQ(offline(), 0);
    engine::transportState().offlineRendering.store(true);
    EXPECT_EQ(offline(), 1);
    // The flag is global to the process, so it is put back for the tests that follow.
    engine::transportState().offlineRendering.store(false);
}

TEST_F(HostServicesTest, ThemeIsRepublishedAfterAPaletteChange)
{
    QVariantMap map = qApp->property("mvpHostTheme").toMap();
    // One entry per palette role, no more and no fewer; the loop then compares each colour by its
    // name string.
    ASSERT_EQ(map.size(), int(paletteRoleTable().size()));
    for (const PaletteRoleEntry& e : paletteRoleTable())
        EXPECT_EQ(map.value(QString::fromLatin1(e.name)).toString(), currentPalette()[e.role].name()) << e.name;
    const PaletteRoleEntry accent = paletteRoleTable()[0];

    // Writing to the palette alone is not the signal. The application palette has to change too,
    // and a colour unrelated to the accent is enough for that.
    currentPalette()[accent.role] = QColor(0x12, 0x34, 0x56);
    QPalette changed = QApplication::palette();
    changed.setColor(QPalette::Window, QColor(1, 2, 3));
    QApplication::setPalette(changed);
    // Lets queued events run, so that a republish that arrives through the event loop has happened
    // before the map is read again.
    QCoreApplication::processEvents();
    map = qApp->property("mvpHostTheme").toMap();
    EXPECT_EQ(map.value(QString::fromLatin1(accent.name)).toString(), QStringLiteral("#123456"));
}

TEST_F(HostServicesTest, AnimateInterfaceSwitchesTheEffects)
{
    // Sets the property and also switches Qt's own menu and tooltip effects, which are global to
    // the application.
    mvphost::setAnimateInterface(false);
    EXPECT_EQ(qApp->property("mvpAnimateInterface"), QVariant(false));
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_AnimateMenu));
    EXPECT_FALSE(QApplication::isEffectEnabled(Qt::UI_FadeTooltip));
    mvphost::publishAnimateInterface(true);
    EXPECT_EQ(qApp->property("mvpAnimateInterface"), QVariant(true));
}
