#pragma once
// Editor pictures of installed plug-ins, taken by child processes: the record
// of one plug-in to picture, its bookkeeping in the settings (tried, failed on
// an unchanged file, the time limit it ran out of, seen), the choice of what
// to picture (variants of one plug-in wait behind its best format) and the
// harvester that runs the shot children a few at a time.
// [[ gui_thread ]]

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QSettings;
class QTemporaryDir;
class QTimer;
struct PluginDescriptor;

namespace pluginshot {

struct Target {
    QString path;
    QString name;
    QString clapPluginId;
    QString auId;
    QString vst3ClassId;
    int waitMs = 0;  // 0 or less: 30,000
    bool operator==(const Target&) const = default;
};

/** path#id for a CLAP file with an id, else the auId, else path#class when a class is set, else the path. */
QString targetKey(const Target& target);

/** Targets of the descriptors, skipping in-house ones and those with neither path nor auId. */
void appendTargets(QList<Target>& out, const QList<PluginDescriptor>& descriptors);

/** 0 for an Audio Unit or VST3, 1 for VST2, 2 for a 32-bit VST2. */
int formatRank(const Target& target);

/** The program that pictures the target: the program itself for CLAP, else the host program. */
QString shotProgramFor(const Target& target);

/** The shot child's arguments. */
QStringList shotArguments(const Target& target, const QString& shotFile);

class Harvester : public QObject
{
public:
    explicit Harvester(QObject* parent = nullptr);
    ~Harvester() override;

    std::function<void(const QString& clapPluginId, const QString& name)> pictureCallback;
    std::function<void(int captured, int attempted)> finishedCallback;
    std::function<void(const QString& name, bool pictured, int remaining)> progressCallback;

    QList<Target> queue;
    int next = 0;
    QSet<QString> tried;
    QHash<QString, QString> stems;                // stem -> target key standing for it
    QHash<QString, QList<Target>> deferred;       // target key -> variants waiting behind it
    bool allowSlow = false;
    int hasPicture = 0, triedCount = 0, seen = 0, queuedEarlier = 0, neverLoads = 0, fileMissing = 0,
        notHostable = 0, noTarget = 0, retried = 0, copied = 0;
    int captured = 0;
    int attempted = 0;
    bool active = false;
    int step = 0;
    QTimer* pumpTimer = nullptr;
    int maxParallel = 1;
    int running = 0;
    QList<QPointer<QProcess>> processes;
    /** Tests: the program started for every target ("" for a CLAP target means this program). */
    std::function<QString(const Target&)> programFor;
    /** The folder of the shot files; a private one of the harvester by default. */
    QString shotFolder;

    void pump();
    void launchOne();
    void onShotFinished(QProcess* process, const Target& target, const QString& shotFile, int exitCode,
                        QProcess::ExitStatus status);
    QString statsText() const;
    void chooseTargets(const QList<Target>& targets);
    void settleSiblings(const Target& finished, bool succeeded, bool tryOtherFormat, int limitMs);
    void allowRetry(const QList<Target>& targets);
    int queuedIndexOf(const QString& key) const;
    /** Starts a harvest of the queued targets. */
    void start();

private:
    std::unique_ptr<QTemporaryDir> m_privateFolder;
};

} // namespace pluginshot

/** The bookkeeping store: MORVELLAN_PREVIEW_SHOT_SETTINGS as an INI file when set, else the user settings. */
std::unique_ptr<QSettings> openShotSettings();
QString previewShotsKey(const QString& targetKey);
QString previewShotWaitKey(const QString& targetKey);
QString previewSeenKey(const QString& targetKey);
/** "g2:<seconds>:<size>" of the key's file (without its "#" part when the whole name is no file), else "g2:id". */
QString shotFileStamp(const QString& targetKey);
void forgetShotRecords(const QList<pluginshot::Target>& targets);
/** The next longer time limit after the stored one: 30,000, 60,000 or 120,000; 0 when none is left. */
int nextShotLimit(int storedMs);
/** The stem of a name for variants: a trailing "32" goes only when it uncovers a format word. */
QString pluginVariantStem(const QString& text);
/** The probe of the file (or its bundle) ran out of 30 s or more on the unchanged file. */
bool probeTimedOutBefore(const QString& path);
/** Copies pictures to the other builds of a plug-in that lack one; how many were copied. */
int sharePicturesAcrossVariants(const QList<pluginshot::Target>& targets);
