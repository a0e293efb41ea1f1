#pragma once
// The attachments of a bug report: an add button, a hint line and one row
// per staged copy of a photo or video, each with its Remove button. At most
// five files and 20 MB together. [[ gui_thread ]]

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QImage;
class QLabel;
class QMimeData;
class QPushButton;
class QVBoxLayout;

namespace helpui {

class AttachmentBar : public QWidget
{
public:
    static constexpr int maxFiles = 5;
    static constexpr qint64 maxBytes = 20LL * 1048576;

    /** Staged copies go into `stagingFolder` (created when missing). */
    explicit AttachmentBar(const QString& stagingFolder, QWidget* parent = nullptr);

    QStringList paths;
    QPushButton* addButton = nullptr;
    QLabel* hint = nullptr;

    /** Whether one more file of that size fits; on refusal the hint says why. */
    bool canAdd(qint64 size, const QString& fileName);
    /** Appends a staged file and shows its row. */
    void addEntry(const QString& stagedPath, const QString& displayName);
    /** Drops a staged file, its copy and its row. */
    void removeEntry(const QString& stagedPath);
    /** Stores a picture as "attachment-<n>-<base>.jpg" when it fits. */
    bool addImage(const QImage& image, const QString& baseName);
    /** Adds a photo or video from anywhere: readable pictures re-encoded as
        JPEG, the rest copied; problems go to the status line. */
    bool addFile(const QString& source);
    /** The Add button's file dialog. */
    void pickFiles();
    /** The staging path for the next attachment (the counter always advances). */
    QString nextAttachmentFile(const QString& baseName, const QString& suffix);
    /** Asks for files to add (multi-file dialog); a test replaces it. */
    std::function<QStringList(QWidget*, const QString&, const QString&, const QString&)> chooseFiles;
    /** An empty text restores the default hint. */
    void setStatusText(const QString& text);
    /** The default hint. */
    static QString defaultHint();

private:
    QString m_staging;
    QVBoxLayout* m_rows = nullptr;
    int m_counter = 0;
};

/** png jpg jpeg webp bmp gif heic mp4 mov m4v webm mkv avi */
const QStringList& attachableSuffixes();
/** Clipboard or drag data that holds a picture or an accepted local file. */
bool carriesAttachment(const QMimeData* data);
/** Moves the data's local files (else its picture, as "screenshot") into the bar. */
void takeAttachments(AttachmentBar* bar, const QMimeData* data);

} // namespace helpui
