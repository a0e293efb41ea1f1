#pragma once
// Writing a project document without loss: the all-or-nothing file write, the
// project and template name cleaner and the lineage of saved contents.

#include <QByteArray>
#include <QString>
#include <QStringList>

/** The outcome of writeFileSafely: the error text is empty on success. */
struct SafeWriteResult {
    bool ok = false;
    QString error;
};

/** Writes the bytes through a temporary file beside the target that replaces it
    on commit: a failure leaves the old file byte for byte as it was. A read-only
    file is made writable first and, when the write fails, read-only again. */
SafeWriteResult writeFileSafely(const QString& path, const QByteArray& bytes);

namespace projectsave {

/** The answer of a name sheet trimmed, without a trailing ".morvellan" and then ".mvd"
    (any case, each followed by a trim). */
QString stripProjectSuffixes(const QString& answer);

/** A project or template name usable as one folder and file name: the suffixes
    dropped, < > : " / \ | ? * and control characters made "_", outer dots and
    blanks removed; never "." nor "..". Empty when nothing is left. */
QString cleanName(const QString& answer);

/** The folder named after the project inside `parent`; empty when the name would
    leave the parent. */
QString folderInside(const QString& parent, const QString& name);

/** Appends the fingerprint unless it is empty or already the newest entry, then
    keeps the newest 64 entries. */
void appendLineage(QStringList& lineage, const QString& fingerprint);

} // namespace projectsave
