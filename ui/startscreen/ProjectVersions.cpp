#include "ui/startscreen/ProjectVersions.h"

#include "model/ProjectState.h"
#include "ui/mainwindow/MainWindow.h"
#include "ui/startscreen/StartTimeTexts.h"
#include "ui/theme/ThemePalette.h"
#include "ui/theme/ThemeTemplate.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace versions {

QString newestPicture(const QString& projectPath)
{
    const QFileInfo project(projectPath);
    const QDir folder = project.absoluteDir();
    if (folder.entryList({ QStringLiteral("*.morvellan") }, QDir::Files).size() != 1)
        return {};
    QString best;
    QDateTime bestTime;
    QDirIterator it(folder.filePath(QStringLiteral("Versions")), { QStringLiteral("*.png") }, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QDateTime t = it.fileInfo().lastModified();
        if (best.isEmpty() || t > bestTime) {
            best = it.filePath();
            bestTime = t;
        }
    }
    return best;
}

} // namespace versions

namespace recentversions {

Popup::Popup(const QList<versions::Entry>& entries, int width, QWidget* parent)
    : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint)
    , m_entries(entries)
{
    setObjectName(QStringLiteral("RecentVersionsPopup"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(width);
    applyThemeTemplate(this, QStringLiteral(
        "QFrame#RecentVersionsPopup { background: ${popupBg}; border: 1px solid ${popupEdge}; border-radius: 8px; }"
        "QPushButton { background: transparent; border: none; color: ${textStandard}; text-align: left; "
        "padding: 6px 10px; font-size: 12px; }QPushButton:hover { background: ${popupHover}; }"));
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(6, 6, 6, 6);
    l->setSpacing(0);
    for (int i = 0; i < m_entries.size(); ++i) {
        const versions::Entry& e = m_entries[i];
        auto* row = new QPushButton(QStringLiteral("%1   %2").arg(e.name.isEmpty() ? e.id : e.name, dayAndTimeText(e.time)), this);
        row->setCursor(Qt::PointingHandCursor);
        connect(row, &QPushButton::clicked, this, [this, i] { pick(i); });
        l->addWidget(row);
    }
}

Popup::~Popup()
{
    if (!m_closed && onClose)
        onClose();
}

void Popup::pick(int index)
{
    if (index < 0 || index >= m_entries.size())
        return;
    const versions::Entry chosen = m_entries[index];
    auto pickCallback = onPick;
    close();
    if (pickCallback)
        pickCallback(chosen);
}

void Popup::place()
{
    adjustSize();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1 << 20, 1 << 20);
    QPoint at(anchor.left(), anchor.bottom() + 1);
    if (at.y() + height() > area.bottom())
        at.setY(anchor.top() - height());
    at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() - width())));
    at.setY(std::max(at.y(), area.top()));
    move(at);
}

void Popup::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    if (!m_closed) {
        m_closed = true;
        if (onClose)
            onClose();
    }
}

} // namespace recentversions

namespace startflow {

void restoreVersionFromStart(MainWindow* window, const QString& versionFile)
{
    if (!window || window->currentProjectPath.isEmpty())
        return;
    const QFileInfo wanted(versionFile);
    for (const versions::Entry& e : versions::list(window->currentProjectPath)) {
        if (!wanted.exists() || QFileInfo(e.path) != wanted)
            continue;
        bool ok = false;
        const morvellan::ProjectState state = morvellan::readProjectDocument(versions::readVersionFile(e.path), &ok);
        if (ok) {
            const QString project = window->currentProjectPath;
            window->applyProjectState(state);
            window->currentProjectPath = project;
            return;
        }
        break;
    }
    const QString text = QCoreApplication::translate("StartScreen", "That version is no longer kept for this project");
    window->statusText = text;
    window->showToast(text, 4500);
}

} // namespace startflow
