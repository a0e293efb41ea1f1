// The header readers over fixture files: 32- and 64-bit ELF with
// and without a VST2 entry point, PE32 and PE32+ with their export names.
#include "plugins/scan/BinaryInspection.h"
#include "plugins/load/FixtureModules.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using fixturemodules::elf;
using fixturemodules::pe;
using fixturemodules::PeOptions;
using pluginscan::PeInspection;

namespace {

QString save(const QString& name, const QByteArray& bytes)
{
    const QString path = QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST(BinaryReaders, ElfClassAndDefinedDynamicSymbols)
{
    struct Case {
        const char* what;
        bool is32;
        QStringList symbols;
        bool entry;
    };
    for (const Case& c : { Case { "64-bit with VSTPluginMain", false, { "foo", "VSTPluginMain" }, true },
                           Case { "32-bit with main", true, { "main" }, true },
                           Case { "64-bit without", false, { "mainfunc", "MAINX" }, false },
                           Case { "32-bit importing main", true, { "U:main", "other" }, false } }) {
        SCOPED_TRACE(c.what);
        const QString path = save(QStringLiteral("fixture.so"), elf(c.is32, c.symbols));
        const PeInspection r = pluginscan::inspectPluginBinary(path, pluginscan::vst2EntryNames());
        EXPECT_EQ(r, (PeInspection { true, c.is32, c.entry }));
        EXPECT_EQ(pluginscan::isPlugin32Bit(path), c.is32);
    }
}

TEST(BinaryReaders, PeHeadersAndExportNames)
{
    struct Case {
        const char* what;
        PeOptions options;
        PeInspection expected;
    };
    PeOptions x86Main { false, 0x014C, { "a", "VSTPluginMain" } };
    PeOptions plusMain { true, 0x8664, { "main" } };
    PeOptions mainfunc { true, 0x8664, { "mainfunc" } };
    PeOptions smallDirectory { true, 0x8664, { "main" }, 39 };
    PeOptions tooMany { true, 0x8664, { "main" }, 40, 4000001 };
    PeOptions inside { false, 0x014C, { "MAIN" }, 40, 0xFFFFFFFF, true };
    for (const Case& c : { Case { "PE32 x86 exporting VSTPluginMain", x86Main, { true, true, true } },
                           Case { "PE32+ exporting main", plusMain, { true, false, true } },
                           Case { "mainfunc is not main", mainfunc, { true, false, false } },
                           Case { "export directory under 40 bytes", smallDirectory, { true, false, false } },
                           Case { "4,000,001 names", tooMany, { true, false, false } },
                           Case { "names inside the directory", inside, { true, true, true } } }) {
        SCOPED_TRACE(c.what);
        const QString path = save(QStringLiteral("fixture.dll"), pe(c.options));
        EXPECT_EQ(pluginscan::inspectPluginBinary(path, pluginscan::vst2EntryNames()), c.expected);
        EXPECT_EQ(pluginscan::peMachineIsX86(path), c.expected.x86);
    }
}

TEST(BinaryReaders, EmptyTextAndMissingFiles)
{
    const QString empty = save(QStringLiteral("empty.dll"), QByteArray());
    const QString text = save(QStringLiteral("text.so"), QByteArray("not a program at all, just words\n"));
    EXPECT_EQ(pluginscan::inspectPluginBinary(empty, pluginscan::vst2EntryNames()), (PeInspection { true, false, false }));
    EXPECT_EQ(pluginscan::inspectPluginBinary(text, pluginscan::vst2EntryNames()), (PeInspection { true, false, false }));
    EXPECT_EQ(pluginscan::inspectPluginBinary(QStringLiteral("/nonexistent/x.so"), pluginscan::vst2EntryNames()),
              (PeInspection {}));

    // A file that cannot be read stores x = 0 and no v.
    const pluginscan::FileRecord missing { QStringLiteral("/nonexistent/y.so"), 1, 2 };
    EXPECT_FALSE(pluginscan::isPe32Bit(missing, false));
    EXPECT_EQ(pluginscan::fileFact(missing, pluginscan::Fact::X), 0);
    EXPECT_EQ(pluginscan::fileFact(missing, pluginscan::Fact::V), -2);
}
