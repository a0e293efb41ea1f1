/*
 * Keeps the calls of an update controller on the main window and answers whether the window may
 * close for an install. The link lives in a child object created on first request, so it is
 * destroyed with its window.
 */
#include "ui/mainwindow/actions/WindowUpdates.h"

#include "ui/mainwindow/MainWindow.h"

namespace windowupdates {

namespace {

const char* const kLinkName = "morvellanUpdateLink";

class LinkHolder : public QObject
{
public:
    explicit LinkHolder(QObject* parent) : QObject(parent) { setObjectName(QString::fromLatin1(kLinkName)); }
    Link link;
};

} // namespace

std::function<void(MainWindow&)>& attacher()
{
    static std::function<void(MainWindow&)> f;
    return f;
}

void attach(MainWindow& window)
{
    if (attacher())
        attacher()(window);
}

Link& linkOf(MainWindow& window)
{
    // LinkHolder declares no meta-object of its own, so the name alone picks it out and must stay
    // unique among the window's direct children.
    auto* holder = window.findChild<LinkHolder*>(QString::fromLatin1(kLinkName), Qt::FindDirectChildrenOnly);
    if (!holder)
        holder = new LinkHolder(&window);
    return holder->link;
}

bool checkNow(MainWindow& window)
{
    const Link& link = linkOf(window);
    // The guarded pointer clears itself when the controller is destroyed, but the stored function
    // stays set, so both are tested.
    if (!link.controller || !link.checkNow)
        return false;
    link.checkNow();
    return true;
}

bool isBusy(const MainWindow& window)
{
    return window.recordingAudio || window.midiRecording || window.midiArmed;
}

bool mayCloseForInstall(MainWindow& window)
{
    if (isBusy(window))
        return false;
    if (!window.maybeSaveChanges())
        return false;
    return window.resolveUnsavedMedia(&window);
}

void closeForInstall(MainWindow& window)
{
    // Set before close(), which delivers the close event before it returns.
    window.closingForInstall = true;
    window.close();
}

} // namespace windowupdates
