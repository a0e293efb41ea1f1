#pragma once
// What "New Pattern for the Copy" keeps to withdraw a forked pattern and to
// bring it back as it was last edited. [[ gui_thread ]]

#include "ui/mainwindow/MainWindow.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>

namespace patternclips {

struct ForkedPattern {
    morvellan::PatternLibraryEntry entry; // the fork's table entry (its id is the new pattern's)
    QString sourceId;
    std::optional<midifx::Chain> chain;
    std::optional<std::pair<std::int32_t, QString>> instrument;
    QList<std::int32_t> effectCopies; // the fork's own copies of switched effects
};

} // namespace patternclips
