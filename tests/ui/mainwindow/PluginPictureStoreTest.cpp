// The picture store (keys, look-ups, shot pictures, forgetting), the picture
// service of the lists (decode, cache cost, generations, listeners) and the
// bookkeeping of shot children (target keys, file stamps, limits).
#include "ui/shared/PluginPictureService.h"
#include "ui/shared/PluginPictures.h"
#include "ui/plugins/controller/PluginShots.h"
#include "plugins/scan/PluginStems.h"
#include "support/PictureFolders.h"
#include "support/ScopedEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QSettings>
#include <QThread>

#include <cstdlib>

namespace {

QString freshFolder(const QString& name)
{
    // The prefix sets this file's folders apart from those that other names in the shared sandbox
    // would give.
    return testsupport::freshSandboxFolder(QStringLiteral("store-"), name);
}

using testsupport::editorLike;

/** Points the pictures folder at a fresh folder and forgets every index. */
QString usePicturesFolder(const QString& name)
{
    // The variable is set before the indexes are dropped, so the next look-up builds them from the
    // new folder. It is not put back here: each test that calls this holds a ScopedEnv for that.
    const QString folder = freshFolder(name);
    ::setenv("MORVELLAN_PLUGIN_PREVIEW_DIR", folder.toUtf8().constData(), 1);
    pictureIndexBuilt() = false;
    markHarvestPicturesStale();
    return folder;
}

/** Processes events until the condition holds or 20 s pass. */
template <typename F>
bool waitFor(F condition)
{
    // Results from other threads arrive through the event loop, so waiting without processing
    // events would never see them. The short sleep keeps the loop from spinning.
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    // Evaluated once more after the time limit, so a condition met in the last round still counts.
    return condition();
}

} // namespace

TEST(PluginPictureKeys, SlugsAndKeys)
{
    struct Case { QString text; QString slug; };
    // Letters become lower case; spaces, dots and underscores each become a hyphen, and brackets
    // and other signs are dropped. Hyphens are not merged: the two spaces in "A  B" give "a--b". A
    // text of signs alone gives an empty slug.
    const QList<Case> slugs {
        { QStringLiteral("Pad Synth (x64)"), QStringLiteral("pad-synth-x64") },
        { QStringLiteral("A  B"), QStringLiteral("a--b") },
        { QStringLiteral("!?()"), QString() },
        { QStringLiteral("com.vendor.synth"), QStringLiteral("com-vendor-synth") },
        { QStringLiteral("Zam_Comp-2"), QStringLiteral("zam-comp-2") },
    };
    for (const Case& c : slugs)
        EXPECT_EQ(pluginPictureSlug(c.text), c.slug) << c.text.toStdString();

    struct KeyCase { QString id; QString name; QStringList keys; };
    // The id's key comes before the name's. An empty slug adds no key, and equal slugs give one:
    // "Synth" and "synth" both become "synth". A plug-in can therefore end up with no keys at all.
    const QList<KeyCase> keys {
        { QStringLiteral("com.vendor.synth"), QStringLiteral("Synth"), { "com-vendor-synth", "synth" } },
        { QString(), QStringLiteral("Synth"), { "synth" } },
        { QStringLiteral("Synth"), QStringLiteral("synth"), { "synth" } },
        { QStringLiteral("()"), QStringLiteral("!!"), {} },
    };
    for (const KeyCase& c : keys)
        EXPECT_EQ(pluginPictureKeys(c.id, c.name), c.keys) << c.name.toStdString();
}

TEST(PluginPictureStore, MissIsCachedUntilForgottenAndAStoredShotIsFound)
{
    const testsupport::ScopedEnv restoreFolder("MORVELLAN_PLUGIN_PREVIEW_DIR", nullptr); // put back at the end
    const QString folder = usePicturesFolder(QStringLiteral("miss"));
    // The counter runs for the whole process, so the test compares against its value here and not
    // against a fixed number.
    const int builds = pluginpictures::displayIndexBuilds();
    EXPECT_TRUE(pluginPicture(QString(), QStringLiteral("Reverb One")).isNull());
    EXPECT_TRUE(pluginPicture(QString(), QStringLiteral("Reverb One")).isNull());
    EXPECT_EQ(pluginpictures::displayIndexBuilds(), builds + 1) << "a miss reads the folders once";

    const QString shot = folder + QStringLiteral("/shot.bmp");
    // Twice the stored width, so that storing has to scale it down to 640.
    ASSERT_TRUE(editorLike(1280, 400).save(shot));
    // The shot already lies in the pictures folder, but its file name is not one of the plug-in's
    // keys, so it does not count as a picture.
    EXPECT_FALSE(hasPluginPicture(QString(), QStringLiteral("Reverb One")));
    ASSERT_TRUE(storeShotPicture(shot, QString(), QStringLiteral("Reverb One")));
    // The file is named after the slug of the plug-in's name, "Reverb One" giving "reverb-one",
    // and is a PNG although the shot was a BMP.
    const QImage stored(folder + QStringLiteral("/reverb-one.png"));
    EXPECT_EQ(stored.width(), 640) << "stored at most 640 wide";
    // This check sees the new file at once, while the look-up on the next line still answers from
    // its cache. Code that stores a picture must forget the plug-in before a list can show it.
    EXPECT_TRUE(hasPluginPicture(QString(), QStringLiteral("Reverb One")));
    EXPECT_TRUE(pluginPicture(QString(), QStringLiteral("Reverb One")).isNull()) << "still the cached miss";
    forgetPluginPictures(QString(), QStringLiteral("Reverb One"));
    EXPECT_EQ(pluginPicture(QString(), QStringLiteral("Reverb One")).width(), 640);
    EXPECT_EQ(pluginPicturePath(QString(), QStringLiteral("Reverb One")), folder + QStringLiteral("/reverb-one.png"));
    EXPECT_EQ(pluginPictureFileForKey(QStringLiteral("reverb-one")), folder + QStringLiteral("/reverb-one.png"));
}

TEST(PluginPictureStore, ShotPicturesThatAreRefusedOrKept)
{
    const testsupport::ScopedEnv restoreFolder("MORVELLAN_PLUGIN_PREVIEW_DIR", nullptr); // put back at the end
    const QString folder = usePicturesFolder(QStringLiteral("shots"));
    struct Case { const char* what; QImage image; bool stored; };
    QImage flat(300, 200, QImage::Format_RGB32);
    flat.fill(qRgb(20, 20, 20));
    // The 79 pixel case fails on its width alone, since a height of 200 passes in the last case.
    // The flat image is large enough and is refused only for having a single colour.
    const QList<Case> cases {
        { "60 x 40 is too small", editorLike(60, 40), false },
        { "79 x 200 is too narrow", editorLike(79, 200), false },
        { "one colour is blank", flat, false },
        { "a usable editor", editorLike(300, 200), true },
    };
    int n = 0;
    for (const Case& c : cases) {
        // The number is raised before either name is built, so shot and plug-in share it. The
        // fourth case, the only one stored, becomes "Plug 4", which is used again below.
        const QString name = QStringLiteral("Plug %1").arg(++n);
        const QString shot = folder + QStringLiteral("/shot%1.bmp").arg(n);
        ASSERT_TRUE(c.image.save(shot));
        EXPECT_EQ(storeShotPicture(shot, QString(), name), c.stored) << c.what;
        // A refused shot must leave no file behind, or later look-ups would take it for a picture.
        EXPECT_EQ(QFileInfo::exists(pluginPictureSavePath(pluginPictureSlug(name))), c.stored) << c.what;
    }
    // A shot file that was never written is an ordinary refusal.
    EXPECT_FALSE(storeShotPicture(folder + QStringLiteral("/none.bmp"), QString(), QStringLiteral("Gone")));

    // One that has a picture: true, nothing written.
    const QString shot = folder + QStringLiteral("/again.bmp");
    // 500 wide against the stored 300, so an overwrite would show in the width as well as in the
    // file time.
    ASSERT_TRUE(editorLike(500, 300).save(shot));
    const QString existing = pluginPictureSavePath(QStringLiteral("plug-4"));
    const QDateTime before = QFileInfo(existing).lastModified();
    // True means that the plug-in has a picture afterwards, not that this call wrote one.
    EXPECT_TRUE(storeShotPicture(shot, QString(), QStringLiteral("Plug 4")));
    EXPECT_EQ(QImage(existing).width(), 300);
    EXPECT_EQ(QFileInfo(existing).lastModified(), before);

    // A CLAP picture goes under its id and under its name, which the lists look up.
    EXPECT_TRUE(storeShotPicture(shot, QStringLiteral("com.zam.comp"), QStringLiteral("ZamComp")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/com-zam-comp.png")));
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/zamcomp.png")));
    // Looked up without an id, so only the copy stored under the name can answer.
    EXPECT_FALSE(pluginPicturePath(QString(), QStringLiteral("ZamComp")).isEmpty());
}

TEST(PluginPictureStore, EditorGrabsAreStoredOnlyWhenTheyShowSomething)
{
    const testsupport::ScopedEnv restoreFolder("MORVELLAN_PLUGIN_PREVIEW_DIR", nullptr); // put back at the end
    const QString folder = usePicturesFolder(QStringLiteral("grabs"));
    struct Case { const char* what; QSize size; bool flat; bool stored; };
    const QList<Case> cases {
        { "79 wide", { 79, 200 }, false, false },
        { "flat grey", { 300, 200 }, true, false },
        { "1280 wide", { 1280, 300 }, false, true },
    };
    int n = 0;
    for (const Case& c : cases) {
        // A plain label plays the plug-in editor. It lives for one round, so each case is grabbed
        // from a new widget.
        QLabel label;
        label.resize(c.size);
        // The flat case starts from a null image here and gets its single-colour pixmap just
        // below.
        QPixmap pixmap = QPixmap::fromImage(c.flat ? QImage() : editorLike(c.size.width(), c.size.height()));
        if (c.flat) {
            pixmap = QPixmap(c.size);
            pixmap.fill(QColor(90, 90, 90));
        }
        label.setPixmap(pixmap);
        // With no margins the pixmap covers the whole label. A border in another colour would keep
        // the flat case from being flat.
        label.setContentsMargins(0, 0, 0, 0);
        label.show();
        const QString name = QStringLiteral("Editor %1").arg(++n);
        captureEditorPicture(&label, QString(), name);
        const QString file = pluginPictureSavePath(pluginPictureSlug(name));
        EXPECT_EQ(QFileInfo::exists(file), c.stored) << c.what;
        // The 1280 wide grab is halved to 640, the same limit as for shots.
        if (c.stored)
            EXPECT_EQ(QImage(file).width(), 640) << c.what;
    }
    // A missing widget is ignored: no crash and no file.
    captureEditorPicture(nullptr, QString(), QStringLiteral("Nothing"));
    EXPECT_FALSE(QFileInfo::exists(folder + QStringLiteral("/nothing.png")));
}

TEST(PluginPictureService, CostsAndTargetSizes)
{
    // The cost is in whole KiB: 100 x 100 pixels of 4 bytes are 40000 bytes, and 40000 / 1024
    // gives 39. The 400 bytes of the next image would round to 0, so the cost is raised to 1;
    // otherwise tiny pictures would never count towards the limit.
    EXPECT_EQ(PluginPictureService::costOf(QImage(100, 100, QImage::Format_ARGB32_Premultiplied)), 39);
    EXPECT_EQ(PluginPictureService::costOf(QImage(10, 10, QImage::Format_ARGB32_Premultiplied)), 1);
    // The base size is 250 x 88, multiplied by the scale: 1.5 gives 375 x 132. Scales below 1 are
    // treated as 1, so 0.5 gives the base size.
    EXPECT_EQ(PluginPictureService::targetSizeFor(1.5), QSize(375, 132));
    EXPECT_EQ(PluginPictureService::targetSizeFor(0.5), QSize(250, 88));
    // Measured in the same KiB as the costs, so the cache holds at most 64 MiB of pixels.
    EXPECT_EQ(PluginPictureService().images.maxCost(), 65536);
}

TEST(PluginPictureService, DecodesOnceCachesAndMarksFailures)
{
    const QString folder = freshFolder(QStringLiteral("service"));
    const QString good = folder + QStringLiteral("/good.png");
    // An aspect of 5 is wider than the 250 x 88 box, so the width decides: 250 wide and 250 / 5 =
    // 50 high.
    ASSERT_TRUE(editorLike(1000, 200).save(good));
    const QString bad = folder + QStringLiteral("/bad.png");
    QFile file(bad);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The name says PNG but the content does not, so the file opens and only the decoding fails.
    file.write("not a picture");
    file.close();

    // This service is shared by the whole process, so the number of queued decodes is compared
    // with its value at this point.
    PluginPictureService& service = pluginPictureCache();
    QStringList told;
    // The callback refers to a local list, so it has to be removed before the test returns.
    const int token = service.addListener([&](const QString& path) { told.append(path); });
    const int queued = service.queuedDecodes;
    EXPECT_TRUE(service.request(good).isNull());
    EXPECT_TRUE(service.request(good).isNull());
    EXPECT_EQ(service.queuedDecodes, queued + 1) << "a path being decoded queues nothing more";
    ASSERT_TRUE(waitFor([&] { return told.contains(good); }));
    const QImage picture = service.request(good);
    EXPECT_EQ(picture.size(), QSize(250, 50)) << "scaled to fit 250 x 88 keeping the aspect";
    EXPECT_EQ(picture.format(), QImage::Format_ARGB32_Premultiplied);
    // The aspect is kept apart from the image and comes from the source: 1000 / 200.
    EXPECT_DOUBLE_EQ(service.aspects.value(good), 5.0);

    EXPECT_TRUE(service.request(bad).isNull());
    ASSERT_TRUE(waitFor([&] { return told.contains(bad); })) << "listeners hear of failures too";
    // A negative aspect is the mark of a failed decode. It is what lets a later request answer
    // without queuing the file again.
    EXPECT_LT(service.aspects.value(bad), 0.0);
    const int afterFailure = service.queuedDecodes;
    EXPECT_TRUE(service.request(bad).isNull());
    EXPECT_EQ(service.queuedDecodes, afterFailure) << "a failed file is not tried again";
    service.forget(bad);
    EXPECT_TRUE(service.request(bad).isNull());
    EXPECT_EQ(service.queuedDecodes, afterFailure + 1) << "until it is forgotten";
    // The last request is still being decoded; waiting for it keeps its result from arriving after
    // this test has ended.
    ASSERT_TRUE(waitFor([&] { return !service.inFlight.contains(bad); }));
    service.removeListener(token);
}

TEST(PluginPictureService, StaleResultsAreDroppedAndListenersWalkACopy)
{
    PluginPictureService service;
    const QString path = QStringLiteral("/pictures/a.png");
    // Marks the path as being decoded by hand, so that deliver can be called directly and no
    // worker thread takes part.
    service.inFlight.insert(path);
    const std::uint32_t old = service.generation;
    // The generation belongs to the whole service and not to one path: forgetting another picture
    // also makes this pending result stale.
    service.forget(QStringLiteral("/pictures/other.png"));
    int calls = 0;
    service.addListener([&](const QString&) { ++calls; });
    service.deliver(path, editorLike(100, 100), 1.0, old);
    // The stale result is thrown away, image and aspect alike, and no listener hears of it, but
    // the in-flight mark must still go. If it stayed, each later request would take the path for
    // one being decoded and never queue it.
    EXPECT_FALSE(service.inFlight.contains(path)) << "a later request decodes the replaced file";
    EXPECT_FALSE(service.images.contains(path));
    EXPECT_FALSE(service.aspects.contains(path));
    EXPECT_EQ(calls, 0);

    int first = 0, second = 0;
    // Declared on its own because the callback refers to it and runs only later, when addListener
    // has already filled in the token.
    int selfToken = 0;
    selfToken = service.addListener([&](const QString&) {
        ++first;
        service.removeListener(selfToken);
    });
    service.addListener([&](const QString&) { ++second; });
    // Carries the current generation, so this time the result is accepted and all three listeners
    // are told.
    service.deliver(path, editorLike(100, 100), 1.0, service.generation);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1) << "a listener leaving in its callback does not stop the others";
    EXPECT_EQ(calls, 1);
    // One 100 x 100 picture at its cost of 39, so the stale delivery added nothing to the cache.
    EXPECT_EQ(service.images.totalCost(), 39);
    service.deliver(path, editorLike(100, 100), 1.0, service.generation);
    // Still 1 after a second delivery: the listener that removed itself is really gone.
    EXPECT_EQ(first, 1);
}

TEST(PluginShotBookkeeping, TargetKeysStampsAndLimits)
{
    const QString folder = freshFolder(QStringLiteral("stamps"));
    const QString clap = folder + QStringLiteral("/Synth.clap");
    QFile f(clap);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Ten bytes here and three in the next file; the lengths return as the last part of the stamps
    // checked below.
    f.write("0123456789");
    f.close();
    const QString hashed = folder + QStringLiteral("/odd#name.so");
    QFile h(hashed);
    ASSERT_TRUE(h.open(QIODevice::WriteOnly));
    h.write("abc");
    h.close();

    struct KeyCase { pluginshot::Target target; QString key; };
    // A CLAP file or VST3 bundle can hold several plug-ins, so the plug-in's own id follows the
    // path after a #. The plain .so keeps its path alone even with an id set, an Audio Unit has no
    // path and uses its identifier, and a VST3 without a class id falls back to the path.
    const QList<KeyCase> keys {
        { { clap, QStringLiteral("Synth"), QStringLiteral("com.a.synth"), {}, {}, 0 }, clap + QStringLiteral("#com.a.synth") },
        { { QStringLiteral("/x/A.so"), QStringLiteral("A"), QStringLiteral("com.a"), {}, {}, 0 }, QStringLiteral("/x/A.so") },
        { { {}, QStringLiteral("AU"), {}, QStringLiteral("aufx:abcd:vend"), {}, 0 }, QStringLiteral("aufx:abcd:vend") },
        { { QStringLiteral("/x/S.vst3"), QStringLiteral("S"), {}, {}, QStringLiteral("ABCD"), 0 }, QStringLiteral("/x/S.vst3#ABCD") },
        { { QStringLiteral("/x/S.vst3"), QStringLiteral("S"), {}, {}, {}, 0 }, QStringLiteral("/x/S.vst3") },
    };
    for (const KeyCase& c : keys)
        EXPECT_EQ(pluginshot::targetKey(c.target), c.key);

    const QFileInfo info(clap);
    // The stamp is built from the modification time in whole seconds, milliseconds cut off, and
    // the size in bytes, so a change to either one gives a new stamp.
    const QString clapStamp = QStringLiteral("g2:%1:10").arg(info.lastModified().toMSecsSinceEpoch() / 1000);
    EXPECT_EQ(shotFileStamp(clap + QStringLiteral("#com.a.synth")), clapStamp) << "the file without the # part";
    // A key that names no file has no time or size to read, so it gets a fixed stamp.
    EXPECT_EQ(shotFileStamp(QStringLiteral("aufx:abcd:vend")), QStringLiteral("g2:id"));
    // Cutting this name at its # would leave a path that does not exist, so the whole name has to
    // be tried first.
    EXPECT_TRUE(shotFileStamp(hashed).endsWith(QStringLiteral(":3"))) << "an existing name with # is kept whole";
    // The settings key ends in the MD5 of the text in hex, which keeps slashes in a path from
    // splitting it into settings groups.
    EXPECT_EQ(previewSeenKey(QStringLiteral("abc")), QStringLiteral("previewSeen/900150983cd24fb0d6963f7d28e17f72"));

    struct LimitCase { int stored; int next; };
    // The limit starts at 30000 and doubles up to 120000. After that the answer is 0, meaning no
    // further try, and a stored value beyond the last step gives 0 as well.
    for (const LimitCase& c : QList<LimitCase> { { 0, 30000 }, { 30000, 60000 }, { 60000, 120000 }, { 120000, 0 }, { 500000, 0 } })
        EXPECT_EQ(nextShotLimit(c.stored), c.next) << c.stored;

    struct StemCase { QString text; QString stem; };
    // Folder, extension and format or bitness endings go, one after another: "Synth_x64_32" loses
    // "_32" and then "_x64". "Synth32" keeps its digits because no separator precedes them, and
    // "x64" alone stays, since removing it would leave an empty stem.
    const QList<StemCase> stems {
        { QStringLiteral("Synth_x64_32"), QStringLiteral("synth") },
        { QStringLiteral("Synth32"), QStringLiteral("synth32") },
        { QStringLiteral("/usr/lib/vst/ZamComp-vst.so"), QStringLiteral("zamcomp") },
        { QStringLiteral("Pad VSTi x64"), QStringLiteral("pad") },
        { QStringLiteral("x64"), QStringLiteral("x64") },
    };
    for (const StemCase& c : stems)
        EXPECT_EQ(pluginVariantStem(c.text), c.stem) << c.text.toStdString();
}
