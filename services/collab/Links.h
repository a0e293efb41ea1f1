#pragma once

// The program's deep links: morvellan://project/<id> and morvellan://pack/<id>,
// scheme and host in any letter case, the id 16 characters of a-z and 2-9.

#include <QString>

namespace links {

/** The id of a shared-project link, or empty when the text is none. */
QString parseProjectLink(const QString& text);

/** The id of a sound-pack share link, or empty when the text is none. */
QString parsePackLink(const QString& text);

} // namespace links
