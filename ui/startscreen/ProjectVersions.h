#pragma once
// A project's kept versions as the start screen shows them (the listing is
// versions::list): the newest picture, the small popup that offers them,
// and the restore of a picked version once the project is open in the main
// window. [[ gui_thread ]]

#include "ui/mainwindow/versions/KeptVersions.h"

#include <QDateTime>
#include <QFrame>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class MainWindow;

namespace versions {

/** The newest ".png" under "Versions" when the folder holds exactly one
    ".morvellan" file; empty otherwise. */
QString newestPicture(const QString& projectPath);

} // namespace versions

namespace recentversions {

/** The versions popup: one row per version; a click picks it. */
class Popup : public QFrame
{
public:
    Popup(const QList<versions::Entry>& entries, int width, QWidget* parent);
    ~Popup() override;

    std::function<void(const versions::Entry&)> onPick;
    std::function<void()> onClose;
    QRect anchor;

    /** Puts the popup below the anchor (above when there is no room) inside its screen. */
    void place();
    const QList<versions::Entry>& entries() const { return m_entries; }
    /** Picks a version as a click on its row does. */
    void pick(int index);

protected:
    void hideEvent(QHideEvent* event) override;

private:
    QList<versions::Entry> m_entries;
    bool m_closed = false;
};

} // namespace recentversions

namespace startflow {

/** Restores the kept version `versionFile` of the window's open project; a
    version no longer kept shows "That version is no longer kept for this
    project". Nothing without an open project. */
void restoreVersionFromStart(MainWindow* window, const QString& versionFile);

} // namespace startflow
