#pragma once
/*
 * What the song loses on each device: the song's spectrum from the
 * simulator's ring on a 160-point log grid, each device's filter response on
 * the same grid, the share of the song that gets through and at most two plain
 * findings for one device. GUI thread only; never touches the audio path.
 */

#include "mvp/elsewhere/DeviceModels.h"

#include <QElapsedTimer>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace mvew {

class DeviceSimulator;

inline constexpr int kGridPoints = 160;
using Curve = std::array<double, kGridPoints>;

double gridFrequency(int i);
double typicalSongCurve(int i);
/** First grid frequency whose response is -12 dB or more; 20000 when none is. */
double lowestAudibleFrequency(const Curve& response);
/** "%d Hz" rounded to 10 below 1000, "%.1f kHz" from there. */
QString frequencyLabel(double f);

/** Radix-2 complex transform of a fixed power-of-two size. */
class FftPlan {
public:
    explicit FftPlan(int size);
    int size() const { return n_; }
    void transform(double* real, double* imaginary, bool inverse) const;

private:
    int n_ = 0;
    int log2n_ = 0;
    std::vector<int> bitReverse_;
    std::vector<double> cos_, sin_;
};

struct FindingText {
    QString title;
    QString sentence;
};

class ElsewhereAnalysis {
public:
    static constexpr int kFftSize = 8192;

    ElsewhereAnalysis();

    /** Brings responses, the song curve, survival and findings up to date;
        simulator may be null (48000 Hz and the typical song). */
    void refresh(const DeviceSimulator* simulator, int deviceOnScreen);

    static void measureSpectrum(const std::atomic<float>* ring, int ringLength, std::uint64_t writePosition,
                                const FftPlan& plan, double sampleRate, std::vector<double>& realPart,
                                std::vector<double>& imagPart, Curve& out);
    static double deviceResponseDb(const DeviceModel& model, double frequency, double sampleRate);
    static std::vector<FindingText> writeFindings(const Curve& curve, const DeviceModel& model, const Curve& response);

    FftPlan plan { kFftSize };
    std::vector<double> realPart, imagPart;
    double responseRate = 0.0;
    std::array<Curve, kDeviceCount> deviceResponse {};
    std::uint64_t lastAnalysisPosition = 0;
    Curve songCurve {};
    bool hasSong = false;
    QElapsedTimer lastHeard;
    std::array<double, kDeviceCount> survival {};
    std::vector<FindingText> findings;
};

} // namespace mvew
