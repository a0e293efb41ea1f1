/*
 * Reads a tempo from a path, and estimates tempo and loop length from audio. The estimate turns
 * samples into an onset envelope, autocorrelates it, and sweeps tempos for the lag multiples that
 * repeat best. It then tries three sources in order: a hinted tempo the audio supports, a tempo
 * that makes the audio whole beats, and an octave relative of the best tempo. Analysis carries the
 * shared envelope data, and its fields must be filled in that order, because each score reads what
 * earlier steps stored.
 */
#include "ui/browser/BeatGrid.h"

#include "ui/editors/cliprender/OnsetDetection.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace beatgrid {
namespace {

// Linear read between whole indices; below 0 reads 0, the last element its value, beyond it 0.
double readAt(const std::vector<double>& v, double x)
{
    if (x < 0.0 || v.empty())
        return 0.0;
    const double f = std::floor(x);
    const std::size_t i = std::size_t(f);
    if (i + 1 == v.size())
        return v[i];
    if (i + 1 > v.size())
        return 0.0;
    return v[i] + (v[i + 1] - v[i]) * (x - f);
}

// Bell curve over octaves, so half and double tempo are penalised alike. With centre 120 and width
// 1, both 60 and 240 give exp(-0.5), about 0.61.
double prior(double bpm, double centre, double width)
{
    const double o = std::fabs(std::log2(bpm / centre)) / width;
    return std::exp(-0.5 * o * o);
}

// Working data of one estimate: e is the onset envelope, ac its normalised autocorrelation by lag,
// R the envelope frames per second and L the longest usable lag. meanEnv and h serve gridValue
// alone and are set late.
struct Analysis {
    std::vector<double> e;
    std::vector<double> ac;
    double R = 0.0;
    double L = 0.0;
    double minB = 20.0;
    double maxB = 21.0;
    double meanEnv = 1e-12;
    long h = 1;

    // Averages the autocorrelation at each multiple of the beat lag that fits in L. At 120 BPM and
    // R = 100 a beat is 50 frames, so L = 1200 gives 24 multiples. Beats under two frames or
    // longer than L score 0.
    double tempoScore(double bpm) const
    {
        if (bpm <= 0.0)
            return 0.0;
        const double g = 60.0 / bpm * R;
        if (g < 2.0 || g > L)
            return 0.0;
        const long k = std::max(1L, long(std::floor(L / g)));
        double sum = 0.0;
        for (long m = 1; m <= k; ++m) {
            const double x = double(m) * g;
            // Half the weight goes to the best of three neighbouring lags, so a beat length
            // slightly off the frame grid still scores.
            const double peak = std::max({ readAt(ac, x - 1.0), readAt(ac, x), readAt(ac, x + 1.0) });
            sum += 0.5 * peak + 0.5 * readAt(ac, x);
        }
        return sum / double(k);
    }

    // Three passes of 13 points, each centred on the previous winner, reach 0.6, then 0.12, then
    // 0.03 BPM to either side. Only a higher score replaces the best, so the result never scores
    // below rough.
    double refineTempo(double rough) const
    {
        double best = rough;
        double bestScore = tempoScore(rough);
        for (const double step : { 0.1, 0.02, 0.005 }) {
            const double centre = best;
            for (int k = -6; k <= 6; ++k) {
                const double v = centre + k * step;
                if (v < 0.5 * minB || v > 2.0 * maxB)
                    continue;
                const double s = tempoScore(v);
                if (s > bestScore) {
                    bestScore = s;
                    best = v;
                }
            }
        }
        return best;
    }

    // Weighted mean of the envelope's peaks on a sixteenth grid from start, over the mean envelope.
    double gridValue(double start, double beat) const
    {
        const double n = double(e.size());
        if (start >= n - 1.0 || beat <= 0.0)
            return 0.0;
        double sum = 0.0;
        double weights = 0.0;
        for (long k = 0;; ++k) {
            const double x = start + double(k) * beat / 4.0;
            if (x >= n - 1.0)
                break;
            const long c = std::lround(x);
            double peak = 0.0;
            for (long i = std::max(0L, c - h); i <= std::min(long(e.size()) - 1, c + h); ++i)
                peak = std::max(peak, e[std::size_t(i)]);
            // Beats weigh 1, the eighths between them 0.5 and the remaining sixteenths 0.25.
            const double w = (k % 4 == 0) ? 1.0 : (k % 2 == 0 ? 0.5 : 0.25);
            sum += w * peak;
            weights += w;
        }
        return weights > 0.0 ? sum / weights / meanEnv : 0.0;
    }

    // Tries 24 start phases across one beat, since the first beat may fall anywhere in the audio.
    double gridAlignment(double bpm) const
    {
        const double b = 60.0 / bpm * R;
        double best = 0.0;
        for (int p = 0; p < 24; ++p)
            best = std::max(best, gridValue(b * p / 24.0, b));
        return best;
    }

    // Tries only the first four frames as start, because a cut loop is expected to begin on its
    // beat.
    double loopAlignment(double bpm) const
    {
        const double b = 60.0 / bpm * R;
        double best = 0.0;
        for (int s = 0; s < 4; ++s)
            best = std::max(best, gridValue(double(s), b));
        return best;
    }

    // Best score within 1.5 percent of bpm in 0.1 percent steps, so a rounded tempo is not judged
    // by one exact lag.
    double bestNear(double bpm) const
    {
        double best = 0.0;
        for (int j = -15; j <= 15; ++j)
            best = std::max(best, tempoScore(bpm * (1.0 + 0.001 * j)));
        return best;
    }
};

bool within(double a, double b, double fraction)
{
    return b > 0.0 && std::fabs(a / b - 1.0) <= fraction;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isAlnum(char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isSeparator(char c) { return c == ' ' || c == '_' || c == '-'; }

// The range must hold at least one digit, because std::stod throws on text without a number.
// Callers check the length first.
double numberIn(const std::string& s, std::size_t from, std::size_t to)
{
    return std::stod(s.substr(from, to - from));
}

// Expects lower-case text. The number before "bpm" is tried ahead of the one after it, and a run
// of more than three digits is refused whole.
double tempoFromTag(const std::string& s)
{
    if (s.size() < 3)
        return 0.0;
    for (std::size_t i = s.find("bpm"); i != std::string::npos; i = s.find("bpm", i + 1)) {
        std::size_t end = i;
        while (end > 0 && isSeparator(s[end - 1]))
            --end;
        std::size_t start = end;
        while (start > 0 && isDigit(s[start - 1]))
            --start;
        if (end - start >= 1 && end - start <= 3) {
            const double v = numberIn(s, start, end);
            if (v >= 40.0 && v <= 300.0)
                return v;
        }
        std::size_t a = i + 3;
        while (a < s.size() && isSeparator(s[a]))
            ++a;
        std::size_t b = a;
        while (b < s.size() && isDigit(s[b]))
            ++b;
        if (b - a >= 1 && b - a <= 3) {
            const double v = numberIn(s, a, b);
            if (v >= 40.0 && v <= 300.0)
                return v;
        }
    }
    for (std::size_t j = s.find("pl_"); j != std::string::npos; j = s.find("pl_", j + 1)) {
        // "pl_" must start a word and its number must be followed by an underscore or space:
        // "pl_128_kick" gives 128, while "apl_128_kick" gives nothing.
        if (j > 0 && isAlnum(s[j - 1]))
            continue;
        const std::size_t a = j + 3;
        std::size_t b = a;
        while (b < s.size() && isDigit(s[b]))
            ++b;
        if (b - a < 2 || b - a > 3 || b >= s.size() || (s[b] != '_' && s[b] != ' '))
            continue;
        const double v = numberIn(s, a, b);
        if (v >= 40.0 && v <= 300.0)
            return v;
    }
    return 0.0;
}

// Accepts a bare number only when it is the sole candidate from 60 to 200 and the name also holds
// a loop word. "drum loop 92.wav" gives 92; "loop 92 120" has two candidates and gives 0.
double tempoFromLoopName(const std::string& s)
{
    int candidates = 0;
    double value = 0.0;
    for (std::size_t i = 0; i < s.size();) {
        if (!isDigit(s[i])) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < s.size() && isDigit(s[j]))
            ++j;
        const char before = i > 0 ? s[i - 1] : '\0';
        const char after = j < s.size() ? s[j] : '\0';
        const bool startOk = i == 0 || before == '_' || before == ' ' || before == '-' || before == '(';
        const bool endOk = j == s.size() || after == '_' || after == ' ' || after == '-' || after == '.' || after == ')';
        // Both ends of a range such as "90-100" are skipped, as neither is the tempo of the file.
        const bool firstOfRange = after == '-' && j + 1 < s.size() && isDigit(s[j + 1]);
        const bool secondOfRange = before == '-' && i >= 2 && isDigit(s[i - 2]);
        const std::size_t len = j - i;
        if (startOk && endOk && !firstOfRange && !secondOfRange && len >= 2 && len <= 3 && s[i] != '0') {
            const double v = numberIn(s, i, j);
            if (v >= 60.0 && v <= 200.0) {
                ++candidates;
                value = v;
            }
        }
        i = j;
    }
    if (candidates != 1)
        return 0.0;
    static const char* const words[] = { "loop", "drum", "beat", "break", "groove", "perc", "top",
                                         "full", "fill", "melod", "chord", "riff", "hook", "arp",
                                         "vox", "vocal", "bassline", "sample", "stem", "phrase" };
    for (const char* w : words)
        if (s.find(w) != std::string::npos)
            return value;
    return 0.0;
}

} // namespace

BeatGridResult estimateBeatGrid(const float* samples, std::int64_t count, int sampleRate,
                                const BeatGridOptions& options)
{
    if (!samples || count <= 0 || sampleRate <= 0)
        return {};
    Analysis a;
    a.e = onsetEnvelope(samples, count, sampleRate, a.R);
    const std::size_t N = a.e.size();
    double total = 0.0;
    for (double v : a.e)
        total += v;
    // Too few frames or a silent envelope end here; the negated comparison also catches a NaN
    // total.
    if (N < 16 || a.R <= 0.0 || !(total > 1e-9))
        return {};
    const double D = double(count) / double(sampleRate);
    a.minB = std::max(options.minBpm, 20.0);
    a.maxB = std::max(options.maxBpm, a.minB + 1.0);
    // Lags stop at 12 seconds or half the audio, so at least about half the frames overlap at each
    // lag.
    const long L = std::min(long(std::floor(std::min(12.0, D * 0.5) * a.R)), long(N) - 1);
    a.L = double(std::max(0L, L));

    a.ac.assign(std::size_t(std::max(0L, L)) + 1, 0.0);
    for (long i = 0; i <= L; ++i) {
        double sum = 0.0;
        for (std::size_t j = 0; j + std::size_t(i) < N; ++j)
            sum += a.e[j + std::size_t(i)] * a.e[j];
        // Dividing by the overlap keeps long lags, which sum fewer products, comparable with short
        // ones.
        a.ac[std::size_t(i)] = sum / double(N - std::size_t(i));
    }
    const double ac0 = a.ac[0] > 0.0 ? a.ac[0] : 1.0;
    for (double& v : a.ac)
        v /= ac0;

    // Sweep in quarter-BPM steps weighted toward 120.
    std::vector<double> scores;
    double rough = 0.0;
    double bestWeighted = -1.0;
    double K = 0.0;
    // At 30 * R BPM a beat is exactly two frames, the shortest that tempoScore accepts.
    const double top = std::min(30.0 * a.R, a.maxB) + 1e-9;
    for (long i = 0;; ++i) {
        const double t = a.minB + 0.25 * double(i);
        if (t > top)
            break;
        const double s = a.tempoScore(t);
        scores.push_back(s);
        const double w = s * prior(t, 120.0, 1.2);
        if (w > bestWeighted) {
            bestWeighted = w;
            rough = t;
        }
        // K is the best unweighted score and the scale for later thresholds; above zero it also
        // proves that scores is not empty for the median.
        K = std::max(K, s);
    }
    if (!(K > 0.0))
        return {};

    const double A = a.refineTempo(rough);
    const double scoreA = a.tempoScore(A);
    std::sort(scores.begin(), scores.end());
    // The median stands for an ordinary tempo. A best score of 0.8 over a median of 0.2 gives
    // confidence 0.75.
    const double med = scores[scores.size() / 2];
    const double confidence = std::clamp((scoreA - med) / std::max(scoreA, 1e-9), 0.0, 1.0);

    BeatGridResult r;
    r.ok = true;
    r.confidence = confidence;
    r.audioBpm = A;
    const bool loopRules = options.loopAware && options.maxLoopSeconds >= D;

    // A file-name tempo the audio supports wins, made an exact loop when close.
    const double hint = options.hintBpm;
    if (hint > 0.0 && a.bestNear(hint) >= 0.3 * K) {
        r.bpm = hint;
        r.fromFileName = true;
        if (loopRules) {
            // A hint of 120 over 8.05 seconds is 16.1 beats, rounded to 16, which makes Z about
            // 119.25. That is within 2 percent, so the loop tempo replaces the hint.
            const double n = std::round(hint * D / 60.0);
            const double Z = n * 60.0 / D;
            if (n >= 2.0 && std::fabs(Z / hint - 1.0) < 0.02) {
                r.bpm = Z;
                r.exactLoop = true;
                r.loopBeats = int(n);
            }
        }
        return r;
    }

    double mean = total / double(N);
    // gridValue reads meanEnv and h, so both must be set before the alignment calls below. h spans
    // 20 ms to each side, at least one frame.
    a.meanEnv = std::max(mean, 1e-12);
    a.h = std::max(1L, std::lround(a.R * 0.02));
    // A song tempo narrows the prior around itself and lowers T, so weaker candidates near the
    // song may compete.
    const double centre = options.songBpm > 0.0 ? options.songBpm : 120.0;
    const double width = options.songBpm > 0.0 ? 0.4 : 1.0;
    const double T = options.songBpm > 0.0 ? 0.35 : 0.6;

    // Tempos that make the audio a whole number of beats.
    if (loopRules) {
        struct Candidate {
            int beats;
            double bpm;
            double score;
        };
        std::vector<Candidate> cands;
        for (const int n : { 2, 3, 4, 6, 8, 12, 16, 24, 32, 48, 64, 96, 128, 192, 256 }) {
            // For 8 seconds and the default range, 8, 12, 16 and 24 beats remain, at 60, 90, 120
            // and 180 BPM.
            const double t = n * 60.0 / D;
            if (t < a.minB || t > a.maxB)
                continue;
            const double c = a.bestNear(t);
            // Four times a power of two (4, 8, 16, 32 and so on) keeps full weight; 12 or 24 beats
            // get 0.85, and 2, 3 or 6 get 0.6.
            const bool fourPow = n % 4 == 0 && ((n / 4) & (n / 4 - 1)) == 0;
            const double w = fourPow ? 1.0 : (n % 4 == 0 ? 0.85 : 0.6);
            cands.push_back({ n, t, a.loopAlignment(t) * (c / K) * w });
        }
        double Y = 0.0;
        for (const Candidate& c : cands)
            Y = std::max(Y, c.score);
        // The loop reading must come close enough to the free tempo's own grid fit; audio under 8
        // seconds has the lower bar.
        const double need = (D < 8.0 ? 0.35 : 0.6) * (scoreA / K) * a.gridAlignment(A);
        if (!cands.empty() && Y >= need) {
            const Candidate* chosen = nullptr;
            if (hint > 0.0) {
                for (const Candidate& c : cands)
                    if (c.score >= 0.3 * Y && within(c.bpm, hint, 0.04)) {
                        chosen = &c;
                        r.fromFileName = true;
                        break;
                    }
            }
            if (!chosen) {
                double best = -1.0;
                for (const Candidate& c : cands) {
                    if (c.score < T * Y)
                        continue;
                    const double v = c.score * prior(c.bpm, centre, width);
                    if (v > best) {
                        best = v;
                        chosen = &c;
                    }
                }
            }
            if (chosen) {
                r.bpm = chosen->bpm;
                r.loopBeats = chosen->beats;
                r.exactLoop = true;
                return r;
            }
        }
    }

    // Octave choice among half, two thirds, one, three halves and double.
    std::vector<double> kept;
    for (const double f : { 0.5, 2.0 / 3.0, 1.0, 1.5, 2.0 }) {
        double z = f * A;
        if (z < a.minB - 1e-9 || z > a.maxB + 1e-9)
            continue;
        if (f != 1.0)
            z = a.refineTempo(z);
        // A itself stays without a test; its relatives need a share T of its score. For A = 90 and
        // the default range, 45 is dropped and 60, 135 and 180 are tested.
        if (f == 1.0 || a.tempoScore(z) >= T * scoreA)
            kept.push_back(z);
    }
    // Refinement can move A just outside the tempo range, which would leave no candidate.
    if (kept.empty())
        kept.push_back(A);
    double bpm = 0.0;
    bool chosen = false;
    if (hint > 0.0) {
        for (double z : kept)
            if (within(z, hint, 0.04)) {
                bpm = z;
                chosen = true;
                r.fromFileName = true;
                break;
            }
    }
    if (!chosen) {
        double best = -1.0;
        for (double z : kept) {
            const double v = prior(z, centre, width) * a.tempoScore(z) * a.gridAlignment(z);
            if (v > best) {
                best = v;
                bpm = z;
            }
        }
    }

    // Snap to a whole BPM when it scores as well.
    const double whole = std::round(bpm);
    // 127.97 becomes 128 when the score there drops by at most 1 percent.
    if (std::fabs(whole - bpm) <= 0.05 && a.tempoScore(whole) >= 0.99 * a.tempoScore(bpm))
        bpm = whole;
    r.bpm = bpm;
    return r;
}

// Checks each path part for a marked tempo, file name first and then folders upward, so
// "bpm_128/kick 01.wav" gives 128. The looser loop-name rule applies to the file name alone.
double tempoHintFromPath(const QString& path)
{
    std::string text = path.toUtf8().toStdString();
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == '/' || c == '\\') {
            if (!current.empty())
                parts.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty())
        parts.push_back(current);
    std::reverse(parts.begin(), parts.end());
    for (const std::string& p : parts) {
        const double v = tempoFromTag(p);
        if (v > 0.0)
            return v;
    }
    return parts.empty() ? 0.0 : tempoFromLoopName(parts.front());
}

} // namespace beatgrid
