// Elsewhere's analysis: the transform against numpy, the device responses,
// survival and the findings.
#include "mvp/elsewhere/DeviceSimulator.h"
#include "mvp/elsewhere/ElsewhereAnalysis.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace mvew;

namespace {

Curve typical()
{
    Curve c;
    for (int i = 0; i < kGridPoints; ++i)
        c[std::size_t(i)] = typicalSongCurve(i);
    return c;
}

Curve responseOf(int d)
{
    Curve c;
    for (int i = 0; i < kGridPoints; ++i)
        c[std::size_t(i)] = ElsewhereAnalysis::deviceResponseDb(kDeviceModels[std::size_t(d)], gridFrequency(i), 48000);
    return c;
}

QStringList titles(const std::vector<FindingText>& f)
{
    QStringList t;
    for (const auto& x : f)
        t << x.title;
    return t;
}

} // namespace

TEST(FftPlan, MatchesNumpy)
{
    const char* python = "/usr/bin/python3";
    QProcess probe;
    probe.start(python, { "-c", "import numpy" });
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-numpy is not installed";
    const int n = 1024;
    std::vector<double> re(n), im(n);
    for (int i = 0; i < n; ++i) {
        re[std::size_t(i)] = std::sin(0.37 * i) + 0.25 * std::cos(1.9 * i * i / n);
        im[std::size_t(i)] = 0.5 * std::sin(0.011 * i * i);
    }
    QTemporaryDir dir;
    QFile in(dir.filePath("in.bin"));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(reinterpret_cast<const char*>(re.data()), n * 8);
    in.write(reinterpret_cast<const char*>(im.data()), n * 8);
    in.close();
    const QString script = QStringLiteral(
        "import numpy as np,sys\n"
        "d=np.fromfile(sys.argv[1],dtype='<f8');n=len(d)//2\n"
        "x=d[:n]+1j*d[n:];y=np.fft.fft(x)\n"
        "np.concatenate([y.real,y.imag]).astype('<f8').tofile(sys.argv[2])\n");
    QProcess p;
    p.start(python, { "-c", script, in.fileName(), dir.filePath("out.bin") });
    ASSERT_TRUE(p.waitForFinished(30000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    QFile out(dir.filePath("out.bin"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    const QByteArray bytes = out.readAll();
    ASSERT_EQ(bytes.size(), n * 16);
    std::vector<double> expected(std::size_t(2 * n));
    std::memcpy(expected.data(), bytes.constData(), std::size_t(bytes.size()));

    const FftPlan plan(n);
    std::vector<double> r2 = re, i2 = im;
    plan.transform(r2.data(), i2.data(), false);
    for (int k = 0; k < n; ++k) {
        ASSERT_NEAR(r2[std::size_t(k)], expected[std::size_t(k)], 1e-9) << k;
        ASSERT_NEAR(i2[std::size_t(k)], expected[std::size_t(n + k)], 1e-9) << k;
    }
    plan.transform(r2.data(), i2.data(), true);
    for (int k = 0; k < n; ++k)
        ASSERT_NEAR(r2[std::size_t(k)] / n, re[std::size_t(k)], 1e-12);
    EXPECT_EQ(FftPlan(1000).size(), 0);
    FftPlan(1000).transform(re.data(), im.data(), false); // an empty plan does nothing
}

TEST(ElsewhereFindings, TypicalSongOnEachDevice)
{
    const Curve song = typical();
    auto findingsFor = [&](int d) { return ElsewhereAnalysis::writeFindings(song, kDeviceModels[std::size_t(d)], responseOf(d)); };
    const auto phone = findingsFor(0);
    ASSERT_EQ(phone.size(), 2u);
    EXPECT_EQ(phone[0].title, QStringLiteral("Your bass is gone"));
    EXPECT_TRUE(phone[0].sentence.endsWith(QStringLiteral(" never leaves the phone. Add harmonics so it is heard.")));
    EXPECT_TRUE(phone[0].sentence.startsWith(QStringLiteral("Under ")));
    EXPECT_EQ(phone[1].title, QStringLiteral("Vocal and lead get louder"));
    EXPECT_TRUE(phone[1].sentence.endsWith(QStringLiteral(" dB louder on the phone.")));
    EXPECT_EQ(titles(findingsFor(6)), QStringList { "Close to your mix" });
    EXPECT_EQ(titles(findingsFor(7)), QStringList { "Close to your mix" });
    EXPECT_EQ(findingsFor(7)[0].sentence, QStringLiteral("Little changes here. A good check that the balance holds."));

    // A song held in the middle band: the laptop's narrow image shows, the car's does not.
    Curve mids;
    for (int i = 0; i < kGridPoints; ++i)
        mids[std::size_t(i)] = gridFrequency(i) > 600 && gridFrequency(i) < 1200 ? 0.0 : -100.0;
    const auto laptop = ElsewhereAnalysis::writeFindings(mids, kDeviceModels[2], responseOf(2));
    EXPECT_EQ(titles(laptop), (QStringList { "Highs turn harsh", "Stereo gets narrow" }));
    EXPECT_EQ(laptop[1].sentence, QStringLiteral("Wide parts move toward the middle."));
    EXPECT_FALSE(titles(ElsewhereAnalysis::writeFindings(mids, kDeviceModels[3], responseOf(3))).contains(QStringLiteral("Stereo gets narrow")));
}

TEST(ElsewhereFindings, LabelsAndCuts)
{
    EXPECT_EQ(frequencyLabel(995), QStringLiteral("1000 Hz"));
    EXPECT_EQ(frequencyLabel(1000), QStringLiteral("1.0 kHz"));
    EXPECT_EQ(frequencyLabel(234), QStringLiteral("230 Hz"));
    EXPECT_EQ(frequencyLabel(12500), QStringLiteral("12.5 kHz"));
    Curve silent;
    silent.fill(-40.0);
    EXPECT_EQ(lowestAudibleFrequency(silent), 20000.0);
    EXPECT_NEAR(gridFrequency(0), 20.0, 1e-12);
    EXPECT_NEAR(gridFrequency(159), 20000.0, 1e-9);
    EXPECT_NEAR(typicalSongCurve(int(std::round(159 * std::log(70.0 / 20.0) / std::log(1000.0)))), 3.0, 0.1);
}

TEST(ElsewhereAnalysisRefresh, TypicalSongUntilASongIsHeard)
{
    ElsewhereAnalysis a;
    a.refresh(nullptr, 0);
    EXPECT_EQ(a.responseRate, 48000.0);
    EXPECT_FALSE(a.hasSong);
    EXPECT_EQ(a.findings[0].title, QStringLiteral("Your bass is gone"));
    for (double s : a.survival) {
        EXPECT_GT(s, 0.0);
        EXPECT_LE(s, 100.0);
    }
    EXPECT_LT(a.survival[0], a.survival[7]);

    auto sim = std::make_unique<DeviceSimulator>();
    std::vector<float> tone(4096);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * float(std::sin(2 * M_PI * 1000.0 * double(i) / 48000.0));
    std::vector<float> out(4096);
    sim->process(tone.data(), tone.data(), out.data(), out.data(), 4096, true);
    a.refresh(sim.get(), 0);
    EXPECT_FALSE(a.hasSong); // fewer than 8192 frames ever written
    sim->process(tone.data(), tone.data(), out.data(), out.data(), 4096, true);
    a.refresh(sim.get(), 0);
    EXPECT_TRUE(a.hasSong);
    const auto peak = std::max_element(a.songCurve.begin(), a.songCurve.end());
    EXPECT_NEAR(gridFrequency(int(peak - a.songCurve.begin())), 1000.0, 50.0);

    // Silence below the gate leaves the song curve alone.
    const Curve before = a.songCurve;
    const std::vector<float> hush(4096, 1e-6f);
    sim->process(hush.data(), hush.data(), out.data(), out.data(), 4096, true);
    sim->process(hush.data(), hush.data(), out.data(), out.data(), 4096, true);
    a.refresh(sim.get(), 0);
    EXPECT_EQ(a.songCurve, before);
}
