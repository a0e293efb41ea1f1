#pragma once
// Embedded cover pictures of MP3 (ID3v2 APIC/PIC), FLAC (PICTURE block) and
// MP4-family (covr) files. Only the picture is looked for; the audio is never
// loaded. Every failure is a null image or an empty array.

#include <QByteArray>
#include <QImage>
#include <QIODevice>
#include <QString>

/** Whether the path ends with ".mp3", ".flac", ".m4a", ".mp4" or ".aac", any case. */
bool mayCarryCoverImage(const QString& path);

/** The embedded picture decoded, or a null image. Blocking reads, no cache. */
QImage audioFileCoverImage(const QString& path);

/** The picture bytes of the first APIC (v2.3, v2.4) or PIC (v2.2) frame of an
    ID3v2 tag starting at the device's position. */
QByteArray readId3Picture(QIODevice& device);

/** The picture bytes of the first PICTURE block of a FLAC stream starting at the
    device's position. */
QByteArray readFlacPicture(QIODevice& device);
