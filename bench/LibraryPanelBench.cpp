// The library panel's hot paths: painting 20 sound rows with warm caches
// (budget: an eighth of a 16.7 ms frame), filling the list with 3,000 rows
// of a cached pack (budget: three frames) and syncing a pattern over 200
// linked clips (budget: 1 ms). budget_ratio >= 1 means within budget.
#include "bench/BenchApplication.h"
#include "bench/BenchTimed.h"
#include "extensions/store/LibraryPanel.h"
#include "ui/browser/library/FileFacts.h"
#include "ui/browser/library/LibraryList.h"
#include "ui/browser/library/LinkedPatternSync.h"
#include "ui/browser/library/SoundRows.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>

#include <memory>

namespace {

// Times row painting, a list refill and a pattern sync, with the test data made before the clock
// starts. Painting calls the row delegate directly on an image, the refill goes through a real
// panel over a temporary pack folder, and the sync works on plain clip objects. This frame length
// gives 2.08 ms for an eighth of a frame and 50 ms for three.
constexpr double kFrameMs = 1000.0 / 60.0;

void Library_TwentyWarmSoundRowsAgainstAnEighthOfAFrame(benchmark::State& state)
{
    const BenchApplication app;
    QListWidget list;
    list.resize(320, 920);
    for (int i = 0; i < 20; ++i) {
        auto* row = new QListWidgetItem(QStringLiteral("Sound %1").arg(i), &list);
        const QString path = QStringLiteral("/bench/pack/sound %1.wav").arg(i);
        row->setData(userlib::KindRole, 0);
        row->setData(userlib::NameRole, row->text());
        row->setData(userlib::PathRole, path);
        row->setData(userlib::TagsRole, QStringLiteral("drums\tone shot"));
        row->setData(userlib::Colour1Role, QColor(63, 111, 181));
        row->setData(userlib::Colour2Role, QColor(22, 35, 58));
        audiofileinfo::Info facts;
        facts.valid = true;
        facts.format = QStringLiteral("WAV");
        facts.sampleRate = 44100;
        facts.bitsPerSample = 16;
        facts.channels = 2;
        facts.duration = 2.5 + i;
        // The facts go in under the path the row carries; nothing here creates those files, so
        // their facts could not come from disk.
        audioFactsCache().values.insert(path, facts);
    }
    soundpacks::SoundRowDelegate delegate;
    QImage image(320, 46 * 20, QImage::Format_ARGB32_Premultiplied);
    auto paint = [&] {
        QPainter p(&image);
        for (int i = 0; i < 20; ++i) {
            QStyleOptionViewItem option;
            // initFrom fills in the list's own rectangle and state, so the row's values must be
            // set after it. Row 3 alone is drawn selected.
            option.initFrom(&list);
            option.widget = &list;
            option.rect = QRect(0, i * 46, 320, 46);
            option.state = QStyle::State_Enabled | (i == 3 ? QStyle::State_Selected : QStyle::State_None);
            delegate.paint(&p, option, list.model()->index(i, 0));
        }
    };
    paint(); // warms the placeholder covers
    benchtimed::timed(state, kFrameMs / 8.0, paint);
}

void Library_ThreeThousandPackRowsAgainstThreeFrames(benchmark::State& state)
{
    const BenchApplication app;
    QTemporaryDir dir;
    const QString packs = dir.path() + QStringLiteral("/packs");
    // Both variables are set before the panel is made and unset after it is destroyed, so they
    // hold for its whole life. The address is a loopback one, so a fetch from it stays on this
    // machine.
    qputenv("MORVELLAN_SOUND_PACKS_HOME", packs.toUtf8());
    qputenv("MORVELLAN_PACKS_URL", "http://127.0.0.2:9/packs.json");
    QDir().mkpath(packs + QStringLiteral("/big"));
    QFile manifest(packs + QStringLiteral("/big/pack.json"));
    manifest.open(QIODevice::WriteOnly);
    manifest.write(R"({"name":"Big"})");
    manifest.close();
    for (int i = 0; i < 3200; ++i) {
        const QString sub = packs + QStringLiteral("/big/Folder %1").arg(i / 400);
        QDir().mkpath(sub);
        QFile f(sub + QStringLiteral("/hit %1.wav").arg(i));
        f.open(QIODevice::WriteOnly);
    }
    auto panel = std::make_unique<userlib::LibraryPanel>();
    panel->resize(320, 800);
    panel->openLibraryPack(0);
    benchtimed::timed(state, 3 * kFrameMs, [&] { panel->refreshLibraryList(); });
    state.counters["rows"] = panel->list->count();
    panel.reset();
    qunsetenv("MORVELLAN_SOUND_PACKS_HOME");
    qunsetenv("MORVELLAN_PACKS_URL");
}

void Library_SyncOverTwoHundredLinkedClipsAgainstAMillisecond(benchmark::State& state)
{
    // Each clip is its own heap object, so the bare pointers in clips stay valid while owned
    // grows.
    std::vector<std::unique_ptr<morvellan::ClipData>> owned;
    QList<morvellan::ClipData*> clips;
    for (int i = 0; i < 200; ++i) {
        auto clip = std::make_unique<morvellan::ClipData>();
        clip->kind = QStringLiteral("pattern");
        clip->patternId = QStringLiteral("p1");
        clip->patternSteps = 64;
        clip->patternBeats = 16;
        clips << clip.get();
        owned.push_back(std::move(clip));
    }
    morvellan::ClipData& edited = *clips[0];
    // Four notes fall on each of the 64 steps. From n = 192 on, pitch and step repeat those of n -
    // 192: notes 0 and 192 are both pitch 36 at step 0.
    for (int n = 0; n < 256; ++n) {
        morvellan::Note note;
        note.note = 36 + n % 48;
        note.startStep = n % 64;
        note.lengthSteps = 1;
        edited.midiNotes << note;
    }
    morvellan::PatternTable table;
    // Only the first clip has notes before the first run; table and clips carry over, so later
    // runs start from what the previous sync left.
    benchtimed::timed(state, 1.0, [&] { benchmark::DoNotOptimize(patternsync::syncLinkedPattern(edited, table, clips, {})); });
}

} // namespace

// Fixed counts spare the benchmark library from calling a function again just to find a count,
// which would repeat its set-up.
BENCHMARK(Library_TwentyWarmSoundRowsAgainstAnEighthOfAFrame)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(Library_ThreeThousandPackRowsAgainstThreeFrames)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(Library_SyncOverTwoHundredLinkedClipsAgainstAMillisecond)->Unit(benchmark::kMillisecond)->Iterations(50);
