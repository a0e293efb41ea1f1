#pragma once
// The sound-pack side of the user library: packs found in the sound packs
// folder, the signed list of downloadable packs and their one-at-a-time
// download and unpack, the library panel's home page with its pack tiles and
// status line, and the credits text and dialog. [[ gui_thread ]]

#include "extensions/updates/FileDownload.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/browser/library/PackInstall.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>

class QDialog;
class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QVBoxLayout;

namespace soundpacks {

/** One downloadable pack of the signed pack list. */
struct ListEntry
{
    QString id;
    QString name;
    int files = 0;
    qint64 size = 0;
    QByteArray sha256;
    QUrl url;
};

/** Verifies the signed envelope and reads the packs; on failure none and *error set. */
QList<ListEntry> readPackList(const QByteArray& bytes, const QUrl& listUrl, QString* error);

/** The tile of a downloadable pack: its name, a status text and a progress bar (−1: none). */
class Tile : public QWidget
{
public:
    explicit Tile(const QString& name, QWidget* parent = nullptr);
    QString name;
    QString status;
    double progress = -1.0;
    std::function<void()> onClick;
    std::array<QColor, 2> colors;  // invalid: from the name
    QString cover;                 // picture path; empty: the placeholder art
    int glyphKind = 0;
    bool showArt = false;          // the art fills the tile under the texts
    bool downloadable = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace soundpacks

namespace packstore {

class Store
{
public:
    explicit Store(QObject* parent);
    ~Store();

    std::function<void()> listChanged;
    std::function<void(const QString& id, double fraction, bool unpacking)> progress;
    std::function<void(const QString& id)> installed;
    std::function<void(const QString& id, const QString& message)> failed;

    QObject* parent = nullptr;
    QNetworkAccessManager* network = nullptr;
    FileDownload download;
    QList<soundpacks::ListEntry> entries;
    QPointer<QNetworkReply> listReply;
    bool loaded = false;
    QString currentId;
    QString archivePath;
    Installer installer { nullptr };

    void fetchList();

private:
    void downloadDone(bool ok, const QString& message);
};

/** Starts downloading a pack of the list; one at a time. */
void downloadPack(Store& store, const QString& id);

/** MORVELLAN_PACKS_URL, else "packs/packs.json" beside the update feed. */
QUrl packListUrl();

} // namespace packstore

/** The waveform overview of an audio file in `columns` values; empty for no path or no columns. */
QList<float> audioOverviewPeaks(const QString& path, int columns);

/** Whether a library row draws a waveform: a sound (kind 0) that is no ".mvinst" instrument. */
bool libraryRowHasWaveform(int kind, const QString& path);

/** The credits of one pack. */
QString describePackCredits(const soundpacks::Pack& pack);

/** The credits dialog of the packs (620 × 520), not yet shown. */
QDialog* makePackCreditsDialog(QWidget* parent, const QList<soundpacks::Pack>& packs, const QString& title);

/** Runs the credits dialog modally; tests replace the runner. */
void showPackCredits(QWidget* parent, const QList<soundpacks::Pack>& packs, const QString& title);
std::function<void(QDialog*)>& packCreditsRunner();
