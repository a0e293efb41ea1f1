#pragma once
// The project's cover picture: the file filter of the chooser and the reading
// of a picture file into the stored form (Base64 PNG, at most 512 x 512).

#include <QByteArray>
#include <QString>

namespace projectopen {

/** "Images (*.a *.b ...)" over the formats the image reader supports; "Images (*.png)" without any. */
QString coverImageFilter();

/** The picture with the file's orientation applied, scaled down to fit 512 x 512
    (proportions kept) when larger, as PNG in Base64; empty when the file is no picture. */
QByteArray loadCoverImage(const QString& path);

} // namespace projectopen
