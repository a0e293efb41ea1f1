#pragma once
// The sound-pack side of the user library: packs found in the sound packs
// folder, the signed list of downloadable packs and their one-at-a-time
// download and unpack, the library panel's home page with its pack tiles and
// status line, and the credits text and dialog. [[ gui_thread ]]

#include "extensions/store/HoverFade.h"
#include "extensions/updates/FileDownload.h"
#include "ui/browser/library/LibraryFolders.h"
#include "ui/browser/library/PackInstall.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPixmap>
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
class QPainter;
class QVBoxLayout;

namespace soundpacks {

/** One downloadable pack of the signed pack list. */
struct ListEntry
{
    QString id;
    QString name;
    QString description;
    QString licence;
    int files = 0;       // "count": the number of sounds
    qint64 size = 0;
    QByteArray sha256;
    QUrl url;            // "file", resolved against the list's address
    QColor color1, color2; // "colors", else the placeholder colours of the name
    QByteArray thumb;    // picture bytes
};

/** Verifies the signed envelope and reads the packs, leaving out unusable ones
    (an id outside the package id rule among them); on refusal none and *error set. */
QList<ListEntry> readPackList(const QByteArray& bytes, const QUrl& listUrl, QString* error);

/** A tile of the library's home: a category, "Add a Folder", an installed pack
    or one offered for download, plain (48 px) or with a 78-px picture band. */
class Tile : public QWidget
{
public:
    explicit Tile(const QString& name, QWidget* parent = nullptr);
    Tile(const QString& name, const QString& subtitle, QWidget* parent);
    QString name;
    QString status;                // the subline
    double progress = -1.0;        // 0..1 while downloading
    std::function<void()> onClick;
    std::function<void(const QPoint& at)> onContextMenu;
    std::array<QColor, 2> colors;  // invalid: from the name
    QString cover;                 // picture path; empty: the thumbnail or the generated art
    QImage picture;                // the list's thumbnail
    int glyphKind = 0;             // the generated art's kind
    int coverSeed = 0;
    bool showArt = false;          // the 78-px picture band
    bool downloadable = false;     // offered for download, not on disk
    bool pressed = false;
    double hover = 0.0;

    void paintDownloadBadge(QPainter& painter, double hover);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QPixmap m_scaled;
    QSize m_scaledFor;
    HoverFade m_fade { this, &hover };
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

/** Where a pack's archive is downloaded: ".downloads/<id>.mvpack" in the private
    downloads folder; empty with *error for an unusable id or an unsafe folder. */
QString packDownloadPath(const QString& id, QString* error);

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
