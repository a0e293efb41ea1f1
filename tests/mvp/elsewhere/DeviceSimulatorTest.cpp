// Elsewhere's device models and simulator.
#include "mvp/elsewhere/DeviceSimulator.h"
#include "mvp/elsewhere/ElsewhereAnalysis.h"
#include "support/CountingNew.h"
#include "tests/mvp/tuner/TunerSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace mvew;

namespace {

std::vector<float> noise(std::size_t n, unsigned seed, float scale = 0.3f)
{
    std::mt19937 mt(seed);
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v)
        x = d(mt);
    return v;
}

std::unique_ptr<DeviceSimulator> simulatorFor(int device)
{
    auto sim = std::make_unique<DeviceSimulator>();
    sim->setParameter(ParamDevice, float(device));
    sim->setSampleRate(48000);
    return sim;
}

} // namespace

TEST(DeviceModels, TableRows)
{
    const char* names[] = { "Phone speaker", "Earbuds", "Laptop", "Car", "TV", "Bluetooth speaker", "Club PA", "Headphones" };
    const char* nouns[] = { "phone", "earbuds", "laptop", "car", "TV", "speaker", "PA", "headphones" };
    const int stages[] = { 6, 5, 6, 5, 5, 6, 4, 3 };
    const double limiters[] = { -6, 0, -4, 0, -3, -3, 0, 0 };
    const double widths[] = { 0, 1, 0.5, 0.8, 0.7, 0, 1, 1 };
    for (int d = 0; d < kDeviceCount; ++d) {
        const DeviceModel& m = kDeviceModels[std::size_t(d)];
        EXPECT_STREQ(m.name, names[d]);
        EXPECT_STREQ(m.noun, nouns[d]);
        EXPECT_EQ(m.stageCount, stages[d]);
        EXPECT_EQ(m.limiterDb, limiters[d]);
        EXPECT_EQ(m.width, widths[d]);
        EXPECT_EQ(m.mono, d == 0 || d == 5);
    }
    EXPECT_EQ(kDeviceModels[0].stages[2].frequency, 2700);
    EXPECT_EQ(kDeviceModels[0].stages[2].gain, 5);
    EXPECT_STREQ(kDeviceModels[6].pictureKey, "pa");
}

TEST(DeviceSimulator, MonoFoldsAndWidthOneLeavesTheImage)
{
    const auto l = noise(4096, 1), r = noise(4096, 2);
    for (int device : { 0, 5 }) {
        auto sim = simulatorFor(device);
        std::vector<float> ol(4096), orr(4096);
        sim->process(l.data(), r.data(), ol.data(), orr.data(), 4096, false);
        EXPECT_EQ(ol, orr) << device;
    }
    // A left-only signal leaks nothing to the right at width 1; at width 0.5 it does.
    const std::vector<float> silent(4096, 0.f);
    for (int device : { 1, 6, 7, 2 }) {
        auto sim = simulatorFor(device);
        std::vector<float> ol(4096), orr(4096, 1.f);
        sim->process(l.data(), silent.data(), ol.data(), orr.data(), 4096, false);
        double rightEnergy = 0.0;
        for (float x : orr)
            rightEnergy += double(x) * x;
        if (device == 2)
            EXPECT_GT(rightEnergy, 1.0);
        else
            EXPECT_EQ(rightEnergy, 0.0) << device;
    }
}

TEST(DeviceSimulator, DeviceChangeFadesOverThirtyMilliseconds)
{
    auto sim = simulatorFor(0);
    EXPECT_EQ(sim->fadeLength, 1440);
    const auto warm = noise(1024, 3);
    std::vector<float> ol(2048), orr(2048);
    sim->process(warm.data(), warm.data(), ol.data(), orr.data(), 1024, false);
    DeviceChain oldChain = sim->chains[std::size_t(sim->activeChain)];
    DeviceChain car;
    car.configure(3, 48000);
    car.clearHistory();

    sim->setParameter(ParamDevice, 3.f);
    const auto l = noise(2048, 4), r = noise(2048, 5);
    sim->process(l.data(), r.data(), ol.data(), orr.data(), 2048, false);
    EXPECT_EQ(sim->currentDevice.load(), 3);
    for (int i = 0; i < 2048; ++i) {
        float al = l[std::size_t(i)], ar = r[std::size_t(i)], bl = al, br = ar;
        oldChain.processFrame(al, ar, sim->attackCoefficient, sim->releaseCoefficient);
        car.processFrame(bl, br, sim->attackCoefficient, sim->releaseCoefficient);
        if (i == 0) {
            ASSERT_EQ(ol[0], al);
            ASSERT_EQ(orr[0], ar);
        } else if (i >= 1440) {
            ASSERT_EQ(ol[std::size_t(i)], bl) << i;
            ASSERT_EQ(orr[std::size_t(i)], br) << i;
        } else {
            const float f = float(i) / 1440.f;
            ASSERT_NEAR(ol[std::size_t(i)], al + (bl - al) * f, 1e-6f) << i;
        }
    }
    EXPECT_EQ(sim->fadeRemaining, 0);
}

TEST(DeviceSimulator, OutputGainRampsToItsTargetAtTheBlockEnd)
{
    auto sim = simulatorFor(7);
    DeviceChain ref = sim->chains[0];
    sim->setParameter(ParamOutput, 12.f);
    const auto l = noise(512, 6);
    std::vector<float> ol(512), orr(512);
    sim->process(l.data(), l.data(), ol.data(), orr.data(), 512, false);
    const double target = std::pow(10.0, 12.0 / 20.0);
    EXPECT_EQ(sim->gain, target);
    double g = 1.0;
    const double step = (target - 1.0) / 512;
    for (int i = 0; i < 512; ++i) {
        float a = l[std::size_t(i)], b = a;
        ref.processFrame(a, b, sim->attackCoefficient, sim->releaseCoefficient);
        g += step;
        ASSERT_NEAR(ol[std::size_t(i)], a * g, 1e-6) << i;
    }
}

TEST(DeviceSimulator, ParametersClampAndRates)
{
    DeviceSimulator sim;
    struct Case {
        int index;
        float value, stored;
    };
    const Case cases[] = { { 0, 7.6f, 7.f }, { 0, 9.f, 7.f }, { 0, 2.5f, 3.f }, { 1, -3.f, 0.f }, { 2, 13.f, 12.f },
                           { 2, -30.f, -24.f }, { 2, 1.25f, 1.25f },
                           { 0, std::numeric_limits<float>::quiet_NaN(), 0.f },
                           { 2, std::numeric_limits<float>::infinity(), 0.f } };
    for (const Case& c : cases) {
        sim.setParameter(c.index, c.value);
        EXPECT_EQ(sim.parameter(c.index), c.stored) << c.index << " " << c.value;
    }
    sim.setParameter(3, 1.f);
    EXPECT_EQ(sim.parameter(3), 0.f);
    sim.setSampleRate(0);
    EXPECT_EQ(sim.sampleRate, 48000.0);
    EXPECT_EQ(sim.fadeLength, 1440);
    sim.setSampleRate(33);
    EXPECT_EQ(sim.fadeLength, 1);
}

TEST(DeviceSimulator, PassThroughIsBitExactAndStillFeedsTheRing)
{
    auto sim = simulatorFor(0);
    sim->setParameter(ParamOutput, -9.f);
    const auto l = noise(1000, 7), r = noise(1000, 8);
    std::vector<float> ol(1000), orr(1000);
    sim->process(l.data(), r.data(), ol.data(), orr.data(), 1000, true);
    EXPECT_EQ(ol, l);
    EXPECT_EQ(orr, r);
    EXPECT_EQ(sim->writePosition.load(), 1000u);
    EXPECT_EQ(sim->blockCounter.load(), 1);
    EXPECT_EQ(sim->analysisRing[999].load(), (l[999] + r[999]) * 0.5f);
    sim->process(l.data(), nullptr, ol.data(), nullptr, 1000, false);
    EXPECT_NE(ol, l);
    EXPECT_EQ(sim->writePosition.load(), 2000u);
    EXPECT_EQ(sim->blockCounter.load(), 2);
    sim->process(l.data(), r.data(), ol.data(), orr.data(), 0, false);
    EXPECT_EQ(sim->blockCounter.load(), 2);
}

TEST(DeviceSimulator, LimiterEnvelope)
{
    auto quiet = simulatorFor(1); // no limiter
    const auto loud = noise(4800, 9, 0.9f);
    std::vector<float> o(4800), o2(4800);
    quiet->process(loud.data(), loud.data(), o.data(), o2.data(), 4800, false);
    EXPECT_EQ(quiet->chains[0].envelope, 0.0);

    auto phone = simulatorFor(0);
    phone->process(loud.data(), loud.data(), o.data(), o2.data(), 4800, false);
    const double before = phone->chains[0].envelope;
    EXPECT_GT(before, 0.0);
    const std::vector<float> silence(4800, 0.f);
    phone->process(silence.data(), silence.data(), o.data(), o2.data(), 4800, false);
    // A tail of the filters remains, so the envelope decays about as fast as the release.
    EXPECT_LT(phone->chains[0].envelope, before * std::exp(-0.1 / 0.12) * 1.5);
}

TEST(DeviceSimulator, SoxPinkNoiseFollowsEachDeviceResponse)
{
    const auto pink = tunertest::soxPink(48000, 4.0);
    if (pink.empty())
        GTEST_SKIP() << "sox is not installed";
    std::vector<float> in(pink.size());
    for (std::size_t i = 0; i < pink.size(); ++i)
        in[i] = pink[i] * 0.1f; // below every limiter ceiling
    const FftPlan plan(32768);
    const int n = 32768;
    for (int d = 0; d < kDeviceCount; ++d) {
        SCOPED_TRACE(kDeviceModels[std::size_t(d)].name);
        auto sim = simulatorFor(d);
        std::vector<float> out(in.size()), outR(in.size());
        for (std::size_t at = 0; at < in.size(); at += 512)
            sim->process(in.data() + at, in.data() + at, out.data() + at, outR.data() + at,
                         int(std::min<std::size_t>(512, in.size() - at)), false);
        // Welch averages of input and output power per bin, after the filters settle.
        std::vector<double> pin(static_cast<std::size_t>(n / 2)), pout(static_cast<std::size_t>(n / 2));
        std::vector<double> re(static_cast<std::size_t>(n)), im(static_cast<std::size_t>(n));
        for (std::size_t start = 9600; start + std::size_t(n) <= in.size(); start += std::size_t(n / 2)) {
            for (int which = 0; which < 2; ++which) {
                const std::vector<float>& src = which ? out : in;
                for (int i = 0; i < n; ++i) {
                    re[std::size_t(i)] = src[start + std::size_t(i)] * (0.5 - 0.5 * std::cos(2 * M_PI * i / (n - 1)));
                    im[std::size_t(i)] = 0.0;
                }
                plan.transform(re.data(), im.data(), false);
                auto& acc = which ? pout : pin;
                for (int k = 0; k < n / 2; ++k)
                    acc[std::size_t(k)] += re[std::size_t(k)] * re[std::size_t(k)] + im[std::size_t(k)] * im[std::size_t(k)];
            }
        }
        // Third-octave bands from 50 Hz to 15 kHz against the response's mean power in the band.
        const double binWidth = 48000.0 / n;
        for (double centre = 50.0; centre <= 15000.0; centre *= std::pow(2.0, 1.0 / 3.0)) {
            const int lo = int(std::ceil(centre * std::pow(2.0, -1.0 / 6.0) / binWidth));
            const int hi = int(std::floor(centre * std::pow(2.0, 1.0 / 6.0) / binWidth));
            double a = 0.0, b = 0.0, expected = 0.0;
            for (int k = lo; k <= hi; ++k) {
                a += pin[std::size_t(k)];
                b += pout[std::size_t(k)];
                expected += pin[std::size_t(k)]
                    * std::pow(10.0, ElsewhereAnalysis::deviceResponseDb(kDeviceModels[std::size_t(d)], k * binWidth, 48000) / 10.0);
            }
            ASSERT_GT(hi, lo);
            EXPECT_NEAR(10.0 * std::log10(b / a), 10.0 * std::log10(expected / a), 0.5) << centre << " Hz";
        }
    }
}

TEST(DeviceSimulator, ProcessingNeverAllocates)
{
    auto sim = simulatorFor(0);
    const auto l = noise(2048, 10), r = noise(2048, 11);
    std::vector<float> ol(2048), orr(2048);
    testsupport::gAllocations = 0;
    testsupport::gCounting = true;
    for (int block = 0; block < 40; ++block) {
        sim->setParameter(ParamDevice, float(block % 8));
        sim->setParameter(ParamOutput, float(block % 5) - 2.f);
        sim->process(l.data(), r.data(), ol.data(), orr.data(), 1 + (block * 97) % 2048, block % 7 == 0);
    }
    sim->reset();
    testsupport::gCounting = false;
    EXPECT_EQ(testsupport::gAllocations.load(), 0);
}
