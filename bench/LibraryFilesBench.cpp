// Library files on disk: listing a 20,000-file pack and searching 60,000
// files for missing audio, each against a bare walk of the same tree
// (budget_ratio >= 1: within 1.5 times the bare walk), and the 220 peaks of
// a three-minute WAV against a third of a 16.7 ms frame.
#include "bench/BenchTimed.h"
#include "model/MissingMedia.h"
#include "ui/browser/library/FilePeaks.h"
#include "ui/browser/library/PackContents.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Builds a tree of 60,000 empty files once per process and times two library scans against a bare
// walk of it, so the disk weighs on both sides. The first call of tree() makes the files, before
// the clock starts, and both scan benchmarks share them. The peaks benchmark writes its own WAV
// file instead. The folder name holds the process id, from which cleanup finds it again at exit.
struct Tree
{
    QString root;
    QString pack; // 20,000 of the files
};

const Tree& tree()
{
    static const Tree t = [] {
        Tree out;
        out.root = QString::fromStdString((std::filesystem::temp_directory_path()
                                           / ("morvellan-librarybench-" + std::to_string(::getpid())))
                                              .string());
        out.pack = out.root + QStringLiteral("/Pack");
        const char* kinds[] = { "wav", "flac", "mid", "txt" };
        // Folders 0 to 199 go under Pack, so 200 x 100 gives its 20,000 files; folders 200 to 599
        // add 40,000 under Other. Each folder gets 25 files of each kind.
        for (int folder = 0; folder < 600; ++folder) {
            const QString dir = (folder < 200 ? out.pack : out.root + QStringLiteral("/Other"))
                + QStringLiteral("/f%1").arg(folder);
            QDir().mkpath(dir);
            for (int i = 0; i < 100; ++i) {
                QFile f(dir + QStringLiteral("/sound %1.%2").arg(i).arg(QLatin1String(kinds[i % 4])));
                f.open(QIODevice::WriteOnly);
            }
        }
        return out;
    }();
    return t;
}

// Stops after cap files and returns the count. Taking each path and name, and keeping the
// optimiser from dropping them, makes the walk pay for those strings too.
int bareWalk(const QString& folder, int cap)
{
    int n = 0;
    QDirIterator it(folder, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (n < cap && it.hasNext()) {
        benchmark::DoNotOptimize(it.next());
        benchmark::DoNotOptimize(it.fileName());
        ++n;
    }
    return n;
}

// Keeps the fastest run, which discards a first one slowed by cold directory caches.
template<typename F>
double bestMs(int runs, F&& f)
{
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

void Library_CollectFilesOf20000AgainstABareWalk(benchmark::State& state)
{
    const Tree& t = tree();
    const double bare = bestMs(3, [&] { bareWalk(t.pack, 1 << 30); });
    state.counters["bare_ms"] = bare;
    qsizetype kept = 0;
    benchtimed::timed(state, 1.5 * bare, [&] { kept = library::collectFiles(t.pack).size(); });
    state.counters["files_kept"] = double(kept);
}

void Library_SearchFolderOf60000AgainstABareWalk(benchmark::State& state)
{
    const Tree& t = tree();
    const double bare = bestMs(3, [&] { bareWalk(t.root, 60000); });
    state.counters["bare_ms"] = bare;
    // The tree's files are all named sound N, so none carries one of these eight names. The list
    // is made anew in each run, and its cost counts in the time.
    benchtimed::timed(state, 1.5 * bare, [&] {
        QList<missingmedia::Item> items;
        for (int i = 0; i < 8; ++i) {
            missingmedia::Item item;
            item.path = QStringLiteral("C:/Old/Drums/missing %1.wav").arg(i);
            item.fileName = QStringLiteral("missing %1.wav").arg(i);
            items << item;
        }
        benchmark::DoNotOptimize(missingmedia::searchFolder(items, t.root, true));
    });
}

void Library_PeaksOfAThreeMinuteWavAgainstAThirdOfAFrame(benchmark::State& state)
{
    const std::string path = (std::filesystem::temp_directory_path()
                              / ("morvellan-peaksbench-" + std::to_string(::getpid()) + ".wav"))
                                 .string();
    SF_INFO info {};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!f) {
        state.SkipWithError("could not write the file");
        return;
    }
    std::vector<short> block(4096 * 2);
    // 180 x 48000 is 8,640,000 frames, not a multiple of 4096, so 2110 whole blocks are written,
    // 8,642,560 frames or about 180.05 s. Adding done to i carries the sine on across block edges.
    for (sf_count_t done = 0; done < 180 * 48000; done += 4096) {
        for (int i = 0; i < 4096; ++i)
            block[std::size_t(i) * 2] = block[std::size_t(i) * 2 + 1] = short(8000 * std::sin(double(done + i) * 0.01));
        sf_writef_short(f, block.data(), 4096);
    }
    // Closing completes the WAV header, so it must come before the file is read.
    sf_close(f);
    const QString file = QString::fromStdString(path);
    benchtimed::timed(state, 16.7 / 3.0, [&] { benchmark::DoNotOptimize(peaksForFile(file, 220).size()); });
    std::filesystem::remove(path);
}

// Outlives the static in tree(), which is made later and destroyed first, so the path is built
// again here rather than read from there. The error_code form keeps a failed removal from throwing
// out of the destructor.
struct Cleanup
{
    ~Cleanup()
    {
        std::error_code ec;
        std::filesystem::remove_all(std::filesystem::temp_directory_path()
                                        / ("morvellan-librarybench-" + std::to_string(::getpid())),
                                    ec);
    }
} cleanup;

} // namespace

BENCHMARK(Library_CollectFilesOf20000AgainstABareWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Library_SearchFolderOf60000AgainstABareWalk)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Library_PeaksOfAThreeMinuteWavAgainstAThirdOfAFrame)->Unit(benchmark::kMillisecond)->Iterations(20);
