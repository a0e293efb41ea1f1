#pragma once
// One kept version of a project as the version lists give it (a plain
// record, copied by value).

#include <QDateTime>
#include <QString>

#include <cstdint>

namespace projectversions {

struct Entry
{
    QString id;           // the stem; "incoming" for a copy from someone else
    QDateTime time;       // from the stem, else the file's modification time
    QString path;         // absolute path of the version file
    QString picture;      // {stem}.png beside it, empty when there is none
    int64_t bytes = 0;
    QString label;        // empty for own versions; "Their copy" and the like for a copy
    QString sourceFolder; // the folder of a copy from someone else
    QString name;         // the user-given name, trimmed
    int64_t pictureBytes = 0;
    bool confirmed = true;
};

} // namespace projectversions
