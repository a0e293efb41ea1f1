#pragma once
// The bytes of a kept version and of a project document as the version
// store reads them: the project identity found without parsing the JSON,
// the guarded expansion of a compressed version, and the identities that may
// name a folder. [[ any_thread ]]

#include <QByteArray>
#include <QString>

/** The value of the first usable "projectId" key: the quoted key, blanks, a
    colon, blanks, then a quoted value of at most 64 bytes without a
    backslash, read as Latin-1. Unusable occurrences are skipped; empty when
    none fits. */
QString readProjectIdFromBytes(const QByteArray& bytes);

/** qUncompress of a 4-byte big-endian size and a zlib stream; empty when the
    data is broken or claims more than 1 GiB or more than 100 times its own
    size. */
QByteArray expandVersionBytes(const QByteArray& compressed);

/** True when the identity may be used as a folder name: 1 to 64 of
    A-Z, a-z, 0-9, "_" and "-". */
bool isFolderIdentity(const QString& identity);
