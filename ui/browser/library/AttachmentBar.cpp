/*
 * Stages photos and videos for a report: each accepted item becomes a copy in the staging folder,
 * a path in the shared list and a row on screen. Dialog picks, drops and pastes end in addFile or
 * addImage, which ask canAdd before addEntry records the copy. The limits are worked out from that
 * list and the sizes on disk, so a path has to enter and leave it together with its file and row.
 * Refusals and failures are reported through the hint label, which the next success resets.
 */
#include "ui/browser/library/AttachmentBar.h"

#include "ui/theme/ThemeTemplate.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QStandardPaths>
#include <QUrl>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace helpui {

AttachmentBar::AttachmentBar(const QString& stagingFolder, QWidget* parent)
    : QWidget(parent)
    , m_staging(stagingFolder)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    addButton = new QPushButton(QStringLiteral("Add Photos or Videos..."), this);
    addButton->setCursor(Qt::PointingHandCursor);
    applyThemeTemplate(addButton, QStringLiteral("QPushButton { background: ${surfaceRaised}; color: ${textStandard};  "
                                                 "border: 1px solid ${border}; border-radius: 4px; padding: 6px 12px; "
                                                 "font-size: 11px; }QPushButton:hover { background: ${hoverBg}; color: "
                                                 "${textBright}; }"));
    connect(addButton, &QPushButton::clicked, this, [this] { pickFiles(); });
    // Held as a replaceable function so that pickFiles can run without opening a real dialog.
    chooseFiles = [](QWidget* owner, const QString& title, const QString& start, const QString& filter) {
        return QFileDialog::getOpenFileNames(owner, title, start, filter);
    };
    top->addWidget(addButton);
    hint = new QLabel(this);
    hint->setWordWrap(true);
    // The hint also shows file names, so plain text keeps a name that contains markup from being
    // rendered as rich text.
    hint->setTextFormat(Qt::PlainText);
    applyThemeTemplate(hint, QStringLiteral("color: ${textMuted}; font-size: 11px;"));
    top->addWidget(hint, 1);
    layout->addLayout(top);
    m_rows = new QVBoxLayout;
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(2);
    layout->addLayout(m_rows);
    setStatusText(QString());
}

QString AttachmentBar::defaultHint()
{
    return QStringLiteral("Or drop them here, or paste a screenshot above with Ctrl+V. Up to %1 files, %2 MB together.")
        .arg(maxFiles)
        .arg(maxBytes / 1048576);
}

void AttachmentBar::setStatusText(const QString& text)
{
    hint->setText(text.isEmpty() ? defaultHint() : text);
}

// Call this before the new file enters the list, or its size is counted twice. Both limits are
// inclusive: with 15 MB staged, another 5 MB passes and 6 MB is refused.
bool AttachmentBar::canAdd(qint64 size, const QString& fileName)
{
    if (paths.size() >= maxFiles) {
        setStatusText(QStringLiteral("A report holds up to %1 photos and videos.").arg(maxFiles));
        return false;
    }
    qint64 total = size;
    // Sizes are read from disk on each call instead of being kept in a running sum; a staged copy
    // that has vanished counts as 0.
    for (const QString& path : std::as_const(paths))
        total += QFileInfo(path).exists() ? QFileInfo(path).size() : 0;
    if (total <= maxBytes)
        return true;
    setStatusText(QStringLiteral("%1 is too big (%2 MB). A report holds %3 MB of photos and videos: a shorter clip will fit.")
                      .arg(fileName)
                      .arg(double(size) / 1048576.0, 0, 'f', 0)
                      .arg(maxBytes / 1048576));
    return false;
}

// Checks no limit itself: the callers must have had a yes from canAdd and must have written the
// staged file already, since its size is read here.
void AttachmentBar::addEntry(const QString& stagedPath, const QString& displayName)
{
    paths.append(stagedPath);
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(8);
    // Whole kilobytes rounded down, but at least 1: 300 bytes shows as 1 KB, and so does 1500.
    const qint64 kb = std::max<qint64>(1, QFileInfo(stagedPath).size() / 1024);
    auto* label = new QLabel(row);
    label->setTextFormat(Qt::PlainText);
    // Cutting the middle out of a long name keeps its start and its extension visible.
    label->setText(QStringLiteral("%1  (%2 KB)").arg(fontMetrics().elidedText(displayName, Qt::ElideMiddle, 420)).arg(kb));
    applyThemeTemplate(label, QStringLiteral("color: ${textStandard}; font-size: 11px;"));
    auto* remove = new QPushButton(QStringLiteral("Remove"), row);
    remove->setCursor(Qt::PointingHandCursor);
    applyThemeTemplate(remove, QStringLiteral("QPushButton { background: transparent; border: none; color: ${textMuted}; "
                                              "font-size: 11px; padding: 1px 4px; }QPushButton:hover { color: "
                                              "${textBright}; }"));
    layout->addWidget(label);
    layout->addWidget(remove);
    layout->addStretch(1);
    m_rows->addWidget(row);
    // removeEntry finds the row by this property, so it must hold exactly the string stored in the
    // path list.
    row->setProperty("attachmentPath", stagedPath);
    // The path is captured instead of a row index, because indexes shift when an earlier row is
    // removed.
    connect(remove, &QPushButton::clicked, this, [this, stagedPath] { removeEntry(stagedPath); });
    setStatusText(QString());
}

void AttachmentBar::removeEntry(const QString& stagedPath)
{
    paths.removeAll(stagedPath);
    // Only the staged copy is deleted; the file the user picked is left alone.
    QFile::remove(stagedPath);
    for (int i = 0; i < m_rows->count(); ++i) {
        QWidget* row = m_rows->itemAt(i)->widget();
        if (row && row->property("attachmentPath").toString() == stagedPath) {
            m_rows->removeWidget(row);
            row->hide();
            // The call can come from the clicked signal of a button inside this row, so deleting
            // the row at once would destroy the sender while it is still emitting. Hiding it first
            // makes it disappear without waiting for the event loop.
            row->deleteLater();
            break;
        }
    }
    setStatusText(QString());
}

// The counter keeps equal base names apart: two pastes become attachment-1-screenshot.jpg and
// attachment-2-screenshot.jpg. A number is used up even when the save or copy then fails.
QString AttachmentBar::nextAttachmentFile(const QString& baseName, const QString& suffix)
{
    ++m_counter;
    QDir().mkpath(m_staging);
    // The three values go into one arg call, which replaces them in a single pass, so a "%2"
    // inside a base name stays as it is. The base is cut to 48 characters to bound the file name.
    return m_staging + QStringLiteral("/attachment-%1-%2.%3").arg(QString::number(m_counter), baseName.left(48), suffix);
}

// Saves first and checks the limits afterwards, because the JPEG's size is known only once it is
// encoded. A copy that does not fit is deleted again.
bool AttachmentBar::addImage(const QImage& image, const QString& baseName)
{
    const QString target = nextAttachmentFile(baseName, QStringLiteral("jpg"));
    const QString name = QFileInfo(target).fileName();
    if (image.isNull() || !image.save(target, "JPG", 90)) {
        setStatusText(QStringLiteral("Could not save %1.").arg(name));
        return false;
    }
    if (!canAdd(QFileInfo(target).size(), name)) {
        QFile::remove(target);
        return false;
    }
    addEntry(target, name);
    return true;
}

bool AttachmentBar::addFile(const QString& source)
{
    const QFileInfo info(source);
    const QString suffix = info.suffix().toLower();
    if (!attachableSuffixes().contains(suffix)) {
        setStatusText(QStringLiteral("%1 is not a photo or video.").arg(info.fileName()));
        return false;
    }
    const QString base = info.completeBaseName();
    // A GIF is copied unchanged, as re-encoding it to JPEG would keep a single frame of an
    // animation.
    if (suffix != QLatin1String("gif")) {
        QImageReader reader(source);
        // Applies the stored orientation to the pixels, since the new JPEG is written from the
        // pixels alone and could otherwise appear turned.
        reader.setAutoTransform(true);
        const QImage image = reader.read();
        // A null image is no error here: videos, and pictures Qt has no decoder for, fall through
        // to the plain copy below.
        if (!image.isNull())
            return addImage(image, base);
    }
    // A plain copy keeps its size, so the limit can be checked before anything is written.
    if (!canAdd(info.size(), info.fileName()))
        return false;
    const QString target = nextAttachmentFile(base, suffix);
    if (!QFile::copy(source, target)) {
        setStatusText(QStringLiteral("Could not read %1.").arg(info.fileName()));
        return false;
    }
    addEntry(target, info.fileName());
    return true;
}

void AttachmentBar::pickFiles()
{
    // The "*." in the text serves the first suffix and the separator supplies it for the others,
    // giving "*.png *.jpg *.jpeg" and so on.
    const QString filter = QStringLiteral("Photos and videos (*.%1)").arg(attachableSuffixes().join(QStringLiteral(" *.")));
    const QStringList chosen = chooseFiles ? chooseFiles(window(), QStringLiteral("Add Photos or Videos"),
                                                         QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                                         filter)
                                           : QStringList();
    // A refused file does not stop the ones after it.
    for (const QString& file : chosen)
        addFile(file);
}

const QStringList& attachableSuffixes()
{
    // Kept in lower case without dots; callers lower-case a suffix before they look it up.
    static const QStringList suffixes{ "png", "jpg", "jpeg", "webp", "bmp", "gif", "heic",
                                       "mp4", "mov", "m4v", "webm", "mkv", "avi" };
    return suffixes;
}

bool carriesAttachment(const QMimeData* data)
{
    if (!data)
        return false;
    if (data->hasImage())
        return true;
    // One acceptable file is enough; takeAttachments then lets addFile judge each file separately.
    for (const QUrl& url : data->urls())
        if (url.isLocalFile() && attachableSuffixes().contains(QFileInfo(url.toLocalFile()).suffix().toLower()))
            return true;
    return false;
}

void takeAttachments(AttachmentBar* bar, const QMimeData* data)
{
    if (!bar || !data)
        return;
    bool anyFile = false;
    for (const QUrl& url : data->urls()) {
        if (!url.isLocalFile())
            continue;
        // Set even if addFile refuses the file. Data can offer a file and its picture at once, and
        // the picture must not then be added as a second attachment.
        anyFile = true;
        bar->addFile(url.toLocalFile());
    }
    if (!anyFile && data->hasImage())
        bar->addImage(qvariant_cast<QImage>(data->imageData()), QStringLiteral("screenshot"));
}

} // namespace helpui
