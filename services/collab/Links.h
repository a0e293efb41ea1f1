#pragma once

// The program's deep links: morvellan://project/<id> and morvellan://pack/<id>,
// scheme and host in any letter case, the id 16 characters of a-z and 2-9.

#include <QString>

namespace links {

/** The id of a shared-project link, or empty when the text is none. */
QString parseProjectLink(const QString& text);

/** The id of a sound-pack share link, or empty when the text is none. */
QString parsePackLink(const QString& text);

/** The id of a pasted shared-project text: a bare id, a custom-scheme link
    (any letter case, the id lower-cased) or a "/p/<id>" web link on the
    sharing service's scheme, host and port; else empty. */
QString projectIdFromText(const QString& text);

/** The id of a pasted pack text: a bare id or a "/l/<id>" web link on the
    service (optionally "/info" or "/file" after the id); else empty. */
QString packIdFromText(const QString& text);

} // namespace links
