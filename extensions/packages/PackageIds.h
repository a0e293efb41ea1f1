#pragma once

// The default id offered for a new package.

#include <QString>

namespace Packages {

/** The word lower-cased to 'a'-'z', '0'-'9' and single dashes between runs. */
QString slugWord(const QString& word);

/** "com.<author>.<name>": the author's slug without dashes ("example" when
    empty) and the name's slug ("my-extension" when empty). */
QString proposePackageId(const QString& author, const QString& name);

} // namespace Packages
