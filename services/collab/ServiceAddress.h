#pragma once
// Where the sharing service lives: the base address in the setting
// "sharing/serviceUrl" (the program's own service by default), and the public
// links made under it.

#include <QString>
#include <QUrl>

namespace collab {

/** The service's base address, without a trailing "/". */
QString serviceBaseUrl();
/** The public link of a shared project: base + "/p/" + id. */
QString shareLinkUrl(const QString& id);

} // namespace collab

namespace libshare {
/** The public link of a shared pack: base + "/l/" + id. */
QString packShareUrl(const QString& id);
} // namespace libshare
