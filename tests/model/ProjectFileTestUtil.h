/*
 * Helpers that parse JSON literals, list and sort keys, load fixture files and print a project as
 * indented text for the project tests.
 */
#pragma once

#include "model/ProjectState.h"

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/TestSandbox.h"

namespace projtest {

// A parse error is reported with its text, yet the caller still gets an object, then an empty one.
inline QJsonObject obj(const char* json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

inline QStringList keysOf(const QJsonObject& o)
{
    return o.keys();
}

inline QStringList sorted(QStringList l)
{
    l.sort();
    return l;
}

inline QByteArray readData(const QString& name)
{
    QFile f(QString::fromStdString(testsupport::dataDir()) + QStringLiteral("/model/") + name);
    // A failed open is recorded but does not stop the caller, which gets empty bytes.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name.toStdString();
    return f.readAll();
}

inline QByteArray indented(const morvellan::ProjectState& s)
{
    return QJsonDocument(s.toJson()).toJson(QJsonDocument::Indented);
}

} // namespace projtest
