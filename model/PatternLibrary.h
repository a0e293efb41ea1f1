#pragma once
// The window's pattern library as data: entries by id, the bin's user order,
// the two id counters, and the naming, ordering and sizing rules of patterns.
// [[ gui_thread ]]

#include "model/PatternInfo.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace morvellan {

/** "library_pattern_%1": ids of patterns made in the library. */
QString libraryPatternId(int number);
/** "Pattern %1": the default name that carries the same number. */
QString defaultPatternName(int number);
/** "pattern_%1": ids given to a pattern clip that had none. */
QString clipPatternId(int number);
/** The number after "library_pattern_", else 2147483647. */
std::int32_t libraryPatternNumber(const QString& id);

/** Steps of a new pattern for a metre: whole bars up to 16 steps, at least one bar. */
int newPatternSteps(int numerator, int denominator);

/** Text order with digit runs compared by value (leading zeros ignored). */
bool naturalLess(const QString& a, const QString& b);

/** A free copy name beside the entries other than `newId`: "Bass copy 3" next to
    Bass and Bass 4 gives "Bass 5"; never a number below 2. */
QString uniqueCopyName(const QString& sourceName, const QString& newId, const PatternTable& entries);

/** The question asked before deleting a pattern with `placements` clips. */
QString deletePatternQuestion(const QString& name, int placements);
/** The message shown once a pattern is deleted. */
QString deletedPatternMessage(const QString& name, int placements);

/** A free asset name: the name itself, else "%1 (%2)" with the first free n up to 9999. */
QString uniqueAssetName(const QString& name, const QStringList& otherNames);

struct PatternLibrary {
    /** Over a table of its own, or over one its owner keeps. */
    PatternLibrary() : entries(m_own) {}
    explicit PatternLibrary(PatternTable& table) : entries(table) {}
    PatternLibrary(const PatternLibrary&) = delete;
    PatternLibrary& operator=(const PatternLibrary&) = delete;

    PatternTable& entries;
    QStringList order;               // the user's order; may name missing ids
    std::int32_t libraryCounter = 1; // numbers library ids and default names
    std::int32_t clipCounter = 1;    // numbers clip-level ids; never reset

    const PatternLibraryEntry* find(const QString& id) const;
    /** The order's ids that exist (first occurrence), then the missing ones in
        natural order; the missing ones join the stored order. */
    QStringList orderedIds();
    /** A new entry "Pattern %1" / "library_pattern_%1" of `steps` steps, placed
        after `afterId` when that is known and not last (else appended); its id. */
    QString create(const QColor& colour, const QString& afterId, int steps, double secondsPerBeat,
                   const QString& samplePath, std::int32_t instrument);
    /** The order after moving `id` to `index`; none when it would not move. */
    std::optional<QStringList> movedOrder(const QString& id, int index);
    /** A fresh "pattern_%1" from the clip counter. */
    QString nextClipPatternId();
    /** After a project is applied: counters raised past the loaded ids. */
    void raiseCountersPastIds();
    /** A new project: no entries and the library counter back at 1. */
    void clear();

private:
    PatternTable m_own;
};

} // namespace morvellan
