#pragma once
// The category word of a plug-in from its tags or its name ("reverb",
// "delay", "synth", ...); empty when none fits. [[ any_thread ]]

#include <QString>
#include <QStringList>

QString pluginCategoryFromTags(const QStringList& tags, bool instrument);
QString pluginCategoryFromName(const QString& name, bool instrument);
