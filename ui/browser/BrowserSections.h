#pragma once
// The registry of browser sections: each section has a root level (opened from
// a home card) and may build levels inside it by title. Titles are the keys.
// [[ gui_thread ]]

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace browsersections {

/** What a section's builder returns; ownership 1: the owner keeps the widget
    (the stack only hides it), anything else: the stack deletes it on leave. */
struct Level
{
    QWidget* widget = nullptr;
    int ownership = 0;
};

struct Section
{
    QString id;
    QString title;
    int order = 0;
    std::function<Level()> open;
    std::function<Level(const QString& title)> openChild; // may be empty
    int seq = 0;                                            // registration number
};

class Registry
{
public:
    /** Refuses an empty id, title or `open`, and a taken id or title. */
    bool add(const Section& section);
    /** Removes the section with that id; true when one went. */
    bool remove(const QString& id);
    /** The first section with exactly that title, else null. */
    Section* find(const QString& title);
    /** By order, then by registration. */
    QList<Section> sorted() const;
    const QList<Section>& all() const { return sections; }

    std::function<void()> changed;

private:
    QList<Section> sections;
    int nextSeq = 0;
};

} // namespace browsersections
