#pragma once
// The project's cover picture beside its start-screen thumbnail.

#include <QByteArray>
#include <QString>

/** Writes the decoded Base64 cover art to the project's cover file, or deletes
    that file when the art is empty or does not decode. */
void writeProjectCover(const QString& projectFile, const QByteArray& coverArtBase64);
