// The Recent page's Sent and Received tabs: tiles from the collaboration
// records, their labels and notes, and the tile menu.
#include "ui/startscreen/MorvellanDashboard.h"

#include "services/collab/CollabClient.h"
#include "services/collab/CollabRecords.h"
#include "services/collab/ServiceAddress.h"
#include "ui/startscreen/StartPages.h"
#include "ui/startscreen/StartScreenText.h"
#include "ui/theme/KitUtilities.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>

namespace {

using startscreen::ts;

} // namespace

// Switches the Recent page to one of its three tabs. The page is brought forward first, then
// collabTab is stored, and the button checks, the visibility tests and fillCollabTabs all work
// from that stored value.
void MorvellanDashboard::showCollabTab(int index)
{
    if (pageStack && pageStack->currentWidget() != recentPage)
        showSection(QStringLiteral("recent"));
    // collabTab doubles as the index into collabTabButtons, so it has to stay within 0 to 2: a
    // call with 5 selects Received and one with -1 selects Recent.
    collabTab = std::clamp(index, 0, 2);
    for (int k = 0; k < 3; ++k)
        if (collabTabButtons[k])
            collabTabButtons[k]->setChecked(k == collabTab);
    if (collabScroll)
        collabScroll->setVisible(collabTab != 0);
    if (collabNote)
        collabNote->setVisible(collabTab != 0);
    if (openLinkButton)
        openLinkButton->setVisible(collabTab == 2);
    updateRecentViews();
    // The Recent tab shows no tiles, so the records are not read again for it here.
    if (collabTab != 0)
        fillCollabTabs();
}

// Builds both tile lists from the records each time, because both tab labels need their counts,
// but hands the shelf only the list of the open tab. With tab 0 open just the labels change.
void MorvellanDashboard::fillCollabTabs()
{
    if (!collabShelf)
        return;
    const QList<collab::Share>& inbox = collab::inboxNotices();
    const QList<collab::ShareRecord> records = collab::loadRecords();
    QList<collabui::Tile> sent;
    QList<collabui::Tile> received;
    // Walking backwards puts the record stored last at the front: records A, B, C give tiles C, B,
    // A.
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        // Any role other than "sender" counts as received.
        const collabui::Tile tile = collabui::buildTile(*it, inbox);
        (tile.role == QLatin1String("sender") ? sent : received).append(tile);
    }
    auto label = [](const char* base, const QList<collabui::Tile>& tiles) {
        // The number counts new tiles, not all of them: three sent tiles with two new give "Sent
        // (2)", and with none new the label is plain "Sent".
        const auto fresh = std::count_if(tiles.begin(), tiles.end(), [](const collabui::Tile& t) { return t.isNew; });
        return fresh > 0 ? ts(base).append(QStringLiteral(" (%1)").arg(fresh)) : ts(base);
    };
    if (collabTabButtons[1])
        collabTabButtons[1]->setText(label("Sent", sent));
    if (collabTabButtons[2])
        collabTabButtons[2]->setText(label("Received", received));
    collabShelf->received = collabTab == 2;
    if (collabTab == 1) {
        collabNote->setText(ts("Projects you sent for editing. Double-click one to open it; a version sent back opens "
                               "beside yours."));
        collabShelf->emptyText = ts("Nothing sent yet. In a project, choose FILE > Send for Editing to send it to "
                                    "someone as a link.");
        collabShelf->setTiles(sent);
    } else if (collabTab == 2) {
        collabNote->setText(ts("Projects other people sent you. When you save one, you can send your changes back."));
        collabShelf->emptyText = ts("Nothing received yet. When someone sends you a project link, open it, or paste it "
                                    "with Open a Link.");
        collabShelf->setTiles(received);
    }
}

// The first fill uses the notices already held, so the tabs don't wait for the network.
void MorvellanDashboard::refreshCollabTabs(bool poll)
{
    fillCollabTabs();
    if (!poll)
        return;
    // The answer may arrive after the dashboard is destroyed; the guarded pointer is then null and
    // the callback stops.
    QPointer<MorvellanDashboard> self(this);
    collabui::pollInbox(this, [self](const QList<collab::Share>& shares, bool) {
        if (!self)
            return;
        // The answer replaces the held notices as a whole, and must do so before the refill, which
        // reads them.
        collab::inboxNotices() = shares;
        self->fillCollabTabs();
    });
}

// Builds the menu by role, then finds the choice by comparing action pointers. The actions belong
// to the local menu, so they are valid only until this method returns.
void MorvellanDashboard::showCollabMenu(const collabui::Tile& tile, const QPoint& globalPos)
{
    QMenu menu(this);
    QAction* open = menu.addAction(ts("Open"));
    const std::optional<collab::Version> newest = tile.notice.newestAvailableVersion();
    QAction* openTheirs = newest ? menu.addAction(ts("Open Their Newest Version")) : nullptr;
    const bool sender = tile.role == QLatin1String("sender");
    QAction* copy = nullptr;
    QAction* stop = nullptr;
    if (sender) {
        copy = menu.addAction(ts("Copy Link"));
        menu.addSeparator();
        stop = menu.addAction(ts("Stop Sharing"));
    } else {
        menu.addSeparator();
        stop = menu.addAction(ts("Leave"));
    }
    QAction* reveal = menu.addAction(ts("Show in Folder"));
    QAction* chosen = collabMenuRunner ? collabMenuRunner(menu, globalPos) : menu.exec(globalPos);
    // This must come before the comparisons: copy is null for a received share, and a cancelled
    // menu would otherwise match it.
    if (!chosen)
        return;
    if (chosen == copy) {
        QGuiApplication::clipboard()->setText(tile.url.isEmpty() ? collab::shareLinkUrl(tile.shareId) : tile.url);
    } else if (chosen == reveal) {
        shell::revealInExplorer(tile.localProject);
    } else if (chosen == stop) {
        const bool yes = QMessageBox::question(
                             this, sender ? ts("Stop Sharing") : ts("Leave"),
                             (sender ? ts("Stop sharing \"%1\"? The link stops working at once. Your project stays as it is.")
                                     : ts("Leave \"%1\"? You will no longer get new versions of it. Your copy stays as it is."))
                                 .arg(tile.name),
                             QMessageBox::Yes | QMessageBox::No)
            == QMessageBox::Yes;
        if (!yes)
            return;
        // The request goes off; the record goes at once, whatever the answer.
        auto* network = new QNetworkAccessManager(this);
        QNetworkRequest request(QUrl(collab::serviceBaseUrl() + (sender ? QStringLiteral("/collab/stop")
                                                                       : QStringLiteral("/collab/leave"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Morvellan"));
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
        // In milliseconds, so two minutes. An aborted transfer also emits finished, so the cleanup
        // below still runs.
        request.setTransferTimeout(120000);
        QNetworkReply* reply =
            network->post(request, QJsonDocument(QJsonObject{{QStringLiteral("id"), tile.shareId}}).toJson(QJsonDocument::Compact));
        connect(reply, &QNetworkReply::finished, network, [reply, network] {
            reply->deleteLater();
            network->deleteLater();
        });
        QList<collab::ShareRecord> records = collab::loadRecords();
        records.removeIf([&](const collab::ShareRecord& r) { return r.id == tile.shareId; });
        // Saving has to precede the refill, since fillCollabTabs loads the records afresh.
        collab::saveRecords(records);
        fillCollabTabs();
    } else if (chosen == open || chosen == openTheirs) {
        // Checked before any pending field changes, so a missing project file leaves the earlier
        // selection alone.
        if (!QFileInfo::exists(tile.localProject))
            return;
        // openTheirs exists only when newest holds a value, which makes the dereference valid.
        if (chosen == openTheirs)
            pendingCollabShare = {tile.shareId, newest->v};
        selectedPath = tile.localProject;
        // A version path left from an earlier pick must not accompany this project into the
        // start-up flow.
        pendingVersionPath.clear();
        emitProceedLater();
    }
}
