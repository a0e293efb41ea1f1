#pragma once
// Small conversions shared by the readers and writers of other programs'
// projects: FL volume to gain, RRGGBB text to BGR, truth text, cents for the
// pitch shifter, XML attribute look-up and printable four-character codes.

#include <QList>
#include <QPair>
#include <QString>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace flp {

/** FL Studio's volume scale (10000 = unity, 12800 = top) as linear gain. */
float volumeToGain(std::uint32_t volume);

} // namespace flp

namespace interchange {

/** "#RRGGBB" or "RRGGBB" as 0x00BBGGRR; fallback for anything else. */
std::int32_t colorToBgr(const QString& text, std::int32_t fallback);

QString boolText(bool value);

/** The pitch shifter's six values for a shift in cents (-2400..2400). */
void centsToTranspose(double cents, std::array<float, 6>& values);

} // namespace interchange

namespace detail {

/** A parsed XML element; attributes in document order. */
struct Node {
    QString name;
    QList<QPair<QString, QString>> attributes;
    std::vector<Node> children;

    /** The first attribute of that name, or an empty string. */
    QString attribute(const char* name) const;
    /** The first attribute of that name, or null. */
    const QString* attributeOf(std::string_view name) const;
};

} // namespace detail

/** The code's four bytes, most significant first; unprintable bytes as "?". */
QString fourCcText(std::uint32_t code);
