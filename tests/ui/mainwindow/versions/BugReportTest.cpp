// A bug report saved as a folder: what the folder holds, and what the window
// says and opens when the folder can or cannot be written.
#include "services/diag/BugReportFolder.h"
#include "services/diag/DiagnosticsFolder.h"
#include "ui/startscreen/BugReportWindow.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

namespace {

// A file that cannot be opened reads as empty bytes, so a missing copy shows up as a failed
// comparison with the expected text.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Makes the parent folders first, since opening a file for writing does not create them. Returning
// the path lets a call stand directly in the list of files.
QString write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

} // namespace

TEST(BugReportFolder, HoldsTheSummaryAndTheFiles)
{
    QTemporaryDir dir;
    // The names are picked to collide. The first log.txt keeps its name, and later ones get their
    // parent folder as a prefix: b/log.txt becomes b-log.txt. The source named a-log.txt shows
    // that a prefixed name and a plain one share the same name space. missing.wav is never
    // created.
    const QStringList files = { write(dir.filePath("a/log.txt"), "first"), write(dir.filePath("b/log.txt"), "second"),
                                write(dir.filePath("a-log.txt"), "blocker"), write(dir.filePath("c/log.txt"), "third"),
                                write(dir.filePath("d/README"), "r"), dir.filePath("missing.wav") };
    // A fixed time makes the folder name predictable: 28 December 2026, 04:05:06 gives
    // 20261228-040506, with leading zeros kept.
    const QDateTime when(QDate(2026, 12, 28), QTime(4, 5, 6));
    const QString out = dir.filePath("out");
    const QString folder = helpui::createBugReportFolder(out, "Build 7\nLinux", "  It froze.\n", files, when);
    EXPECT_EQ(folder, QDir(out).absoluteFilePath("Morvellan-bug-report-20261228-040506"));
    // The reporter's text is trimmed at both ends, so its leading spaces and final newline are
    // gone.
    EXPECT_EQ(readAll(folder + "/summary.txt"),
              QByteArray("Build 7\nLinux\n\n--- What happened (from the reporter) ---\nIt froze."));
    const struct {
        const char* name;
        const char* bytes;
    } copies[] = { { "log.txt", "first" }, { "b-log.txt", "second" }, { "a-log.txt", "blocker" },
                   { "c-log.txt", "third" }, { "README", "r" } };
    for (const auto& c : copies)
        EXPECT_EQ(readAll(folder + "/" + c.name), QByteArray(c.bytes)) << c.name;
    // Five copies and summary.txt make six; the missing source is skipped without failing the
    // report.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files).size(), 6);

    // The same second again: the summary is rewritten, taken names are left out.
    const QString again = helpui::createBugReportFolder(out, "Second", " \n\t ", { files[1] }, when);
    EXPECT_EQ(again, folder);
    // A description of nothing but white space counts as none, so the heading for the reporter's
    // words is left out too.
    EXPECT_EQ(readAll(folder + "/summary.txt"), QByteArray("Second"));
    EXPECT_EQ(readAll(folder + "/b-log.txt"), QByteArray("second"));
}

TEST(BugReportFolder, TheWindowSaysWhereItWentOrThatItCouldNot)
{
    QTemporaryDir dir;
    // Below a regular file nothing can be made, whoever runs the test.
    const QString blocked = write(dir.filePath("plain-file"), "x") + "/inside";
    struct Case {
        QString chosen;
        bool written;
        QString status;
    };
    // An empty path is what a cancelled folder dialog gives: nothing is written and nothing is
    // opened.
    const Case cases[] = {
        { {}, false, {} },
        { blocked, false,
          "Could not write the report folder there. Try somewhere you have write access, like the Desktop." },
        { dir.filePath("reports"), true, "Saved to " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        BugReportWindow w;
        w.build(QStringLiteral("Song"), {});
        w.description->setPlainText(QStringLiteral("The meter stopped."));
        QString askedTitle;
        // Both hooks are replaced, so no real dialog or file manager appears. They capture the
        // loop's locals by reference and are called within saveReportFolder, while those still
        // exist.
        w.chooseFolder = [&](QWidget*, const QString& title, const QString&) {
            askedTitle = title;
            return c.chosen;
        };
        QStringList opened;
        w.openFolder = [&](const QString& folder) { opened << folder; };
        w.saveReportFolder();
        EXPECT_EQ(askedTitle, QStringLiteral("Where should the report folder go?"));
        // Compared as a prefix because the success text goes on with the folder's path, checked in
        // full below.
        EXPECT_TRUE(w.status->text().startsWith(c.status));
        EXPECT_EQ(opened.size(), c.written ? 1 : 0);
        if (c.written) {
            EXPECT_EQ(w.status->text(), "Saved to " + QDir::toNativeSeparators(opened[0]));
            EXPECT_TRUE(readAll(opened[0] + "/summary.txt").endsWith("The meter stopped."));
        }
    }
}
