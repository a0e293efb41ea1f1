#include "ui/browser/library/AttachmentBar.h"

#include "ui/theme/ThemeTemplate.h"

#include <QDir>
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
    top->addWidget(addButton);
    hint = new QLabel(this);
    hint->setWordWrap(true);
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

bool AttachmentBar::canAdd(qint64 size, const QString& fileName)
{
    if (paths.size() >= maxFiles) {
        setStatusText(QStringLiteral("A report holds up to %1 photos and videos.").arg(maxFiles));
        return false;
    }
    qint64 total = size;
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

void AttachmentBar::addRow(const QString& stagedPath, const QString& displayName)
{
    paths.append(stagedPath);
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(2, 0, 0, 0);
    layout->setSpacing(8);
    const qint64 kb = std::max<qint64>(1, QFileInfo(stagedPath).size() / 1024);
    auto* label = new QLabel(row);
    label->setTextFormat(Qt::PlainText);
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
    QPointer<QWidget> guard(row);
    connect(remove, &QPushButton::clicked, this, [this, stagedPath, guard] {
        paths.removeAll(stagedPath);
        QFile::remove(stagedPath);
        if (guard) {
            guard->hide();
            guard->deleteLater();
        }
        setStatusText(QString());
    });
    setStatusText(QString());
}

bool AttachmentBar::addFile(const QString& source)
{
    const QFileInfo info(source);
    if (!info.isFile() || !canAdd(info.size(), info.fileName()))
        return false;
    QDir().mkpath(m_staging);
    QString target = m_staging + QLatin1Char('/') + info.fileName();
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = m_staging + QStringLiteral("/%1 (%2).%3").arg(info.completeBaseName()).arg(n).arg(info.suffix());
    if (!QFile::copy(source, target))
        return false;
    addRow(target, info.fileName());
    return true;
}

} // namespace helpui
