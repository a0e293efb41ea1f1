#pragma once
// Grouping of the live plug-in instances by plug-in: instances of one format
// whose names differ only by a trailing "#n" form a group, and the members of
// groups of two or more get numbered names. Pure functions of their arguments.

#include <QHash>
#include <QList>
#include <QString>

#include <cstdint>

struct ActivePluginEntry
{
    std::int32_t pluginId = 0;
    QString name;
    QString format;
};

struct ActivePluginGroup
{
    QString key;   // case-folded format, U+001F, case-folded display name
    QString name;  // display name of the first member
    QString format;
    QList<std::int32_t> instanceIds;
    bool ambiguous = false;  // another group has the same display name
};

/** The name simplified, with a trailing " #digits" removed. */
QString pluginGroupDisplayName(const QString& name);

/** Groups in the order of their first member. */
QList<ActivePluginGroup> buildActivePluginGroups(const QList<ActivePluginEntry>& entries);

/** Every entry's name; members of groups of two or more are "Name #n" by
    ascending id, unless the user named the instance (`givenNames`). */
QHash<std::int32_t, QString> instanceDisplayNames(const QList<ActivePluginGroup>& groups,
                                                  const QList<ActivePluginEntry>& entries,
                                                  const QHash<std::int32_t, QString>& givenNames);
