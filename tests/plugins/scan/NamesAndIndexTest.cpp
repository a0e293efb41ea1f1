// Name keys, vendors, filters and descriptions, wrapper class ids and the
// installed plug-in index that imports resolve their references with.
#include "plugins/scan/FolderListing.h"
#include "plugins/scan/InstalledPluginIndex.h"
#include "plugins/scan/PluginNames.h"
#include "plugins/scan/Vst3WrapperIds.h"
#include "support/TestSandbox.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>

using namespace pluginscan;

namespace {

QString sandboxPath(const QString& name)
{
    return QString::fromStdString(testsupport::sandboxDir()) + QLatin1Char('/') + name;
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

/** A 64-bit ELF file exporting VSTPluginMain: the smallest thing the listing takes as a VST2. */
QByteArray vst2Elf()
{
    QByteArray b(64, '\0');
    const char head[] = { 0x7f, 'E', 'L', 'F', 2, 1, 1 };
    std::memcpy(b.data(), head, sizeof head);
    const QByteArray strings = QByteArray(1, '\0') + "VSTPluginMain" + '\0';
    QByteArray syms(48, '\0');
    syms[24] = 1;  // st_name
    syms[30] = 7;  // st_shndx: defined
    const qsizetype symAt = b.size();
    b += syms;
    const qsizetype strAt = b.size();
    b += strings;
    const qsizetype shAt = b.size();
    QByteArray sh(64 * 3, '\0');
    auto put = [](QByteArray& a, qsizetype at, quint64 v, int n) {
        for (int i = 0; i < n; ++i)
            a[at + i] = char((v >> (8 * i)) & 0xFF);
    };
    put(sh, 64 + 4, 11, 4);
    put(sh, 64 + 24, quint64(symAt), 8);
    put(sh, 64 + 32, 48, 8);
    put(sh, 64 + 40, 2, 4);
    put(sh, 64 + 56, 24, 8);
    put(sh, 128 + 4, 3, 4);
    put(sh, 128 + 24, quint64(strAt), 8);
    put(sh, 128 + 32, quint64(strings.size()), 8);
    b += sh;
    put(b, 40, quint64(shAt), 8);
    put(b, 58, 64, 2);
    put(b, 60, 3, 2);
    return b;
}

} // namespace

TEST(PluginNames, NameKeysAcrossFormatsAndFileNames)
{
    struct Case {
        const char* input;
        const char* key;
    };
    for (const Case c : { Case { "Massive X64.DLL", "massive" }, Case { "Kontakt 7 (win64).dll", "kontakt7" },
                          Case { "vst.dll", "vst" }, Case { "FabFilter Pro-Q 3.vst3", "fabfilterproq3" },
                          Case { "C:\\VST\\FabFilter Pro-Q 3 x64.dll", "fabfilterproq3" },
                          Case { "Synth64bitx64.dll", "synth" }, Case { "/usr/lib/vst/ZamComp-vst.so", "zamcomp" },
                          Case { "/usr/lib/vst3/ZamComp.vst3", "zamcomp" }, Case { "/usr/lib/clap/ZamComp.clap", "zamcomp" },
                          Case { "x64", "x64" }, Case { "Serum_x64.dll", "serum" } }) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(pluginNameKey(QString::fromLatin1(c.input)), QString::fromLatin1(c.key));
    }
}

TEST(PluginNames, VendorsFiltersAndDescriptions)
{
    EXPECT_EQ(vendorFromFolder(QStringLiteral("/usr/lib/vst/lsp-plugins/comp-delay-mono.so")), QStringLiteral("lsp-plugins"));
    EXPECT_EQ(vendorFromFolder(QStringLiteral("C:/Program Files/Common Files/VST3/Acme/Acme Synth.vst3")), QStringLiteral("Acme"));
    EXPECT_TRUE(vendorFromFolder(QStringLiteral("C:/Program Files/Common Files/VST3/Acme Synth.vst3")).isEmpty());
    EXPECT_TRUE(vendorFromFolder(QStringLiteral("/d/Acme Synth.vst3/Contents/x86_64-linux/Acme Synth.so")).isEmpty());
    EXPECT_TRUE(fileFitsPluginType(QStringLiteral("a.SO"), QStringLiteral("VST2")));
    EXPECT_FALSE(fileFitsPluginType(QStringLiteral("a.vst3"), QStringLiteral("VST2")));
    EXPECT_TRUE(fileFitsPluginType(QStringLiteral("a.txt"), QStringLiteral("AU")));
    EXPECT_TRUE(fileFitsPluginType(QStringLiteral("a.clap"), QStringLiteral("vst3"))); // type texts compare with case
    EXPECT_EQ(pluginFileFilter(QStringLiteral("CLAP")), QStringLiteral("CLAP plugins (*.clap)"));
    EXPECT_EQ(pluginFileFilter(QString()), QStringLiteral("Plugins (*.vst3 *.clap *.dll *.so *.vst)"));
    EXPECT_EQ(describePluginFile(1, true), QStringLiteral("VST2 (32-bit)"));
    EXPECT_EQ(describePluginFile(4, false), QStringLiteral("Audio Unit"));
    EXPECT_EQ(describePluginFile(0, true), QStringLiteral("not a plug-in"));
}

TEST(PluginNames, WrapperClassIds)
{
    EXPECT_TRUE(vst3WrapperClassIds(0, { QStringLiteral("Serum") }).isEmpty());
    // "VST", 0x58667358 ("XfsX"), then "serum" zero-filled.
    EXPECT_EQ(vst3WrapperClassIds(0x58667358, { QStringLiteral("C:\\VST\\Serum_x64.DLL"), QStringLiteral(""), QStringLiteral("Serum_x64") }),
              QStringLiteral("56535458667358736572756D5F783634"));
}

TEST(InstalledPluginIndex, ClassIdsInEitherOrderNamesAndBaseNames)
{
    const QString a = sandboxPath(QStringLiteral("a"));
    const QString b = sandboxPath(QStringLiteral("b"));
    writeFile(a + QStringLiteral("/Acme Synth.vst3/Contents/x86_64-linux/Acme Synth.so"), "m");
    writeFile(a + QStringLiteral("/Acme Synth.vst3/Contents/moduleinfo.json"),
              R"({"Classes":[{"CID":"1A2B3C4D5E6F7A8B9C0D1E2F3A4B5C6D","Category":"Audio Module Class",},]})");
    writeFile(b + QStringLiteral("/Acme Synth.vst3/Contents/x86_64-linux/Acme Synth.so"), "m");
    writeFile(a + QStringLiteral("/SERUM (VST2) x64.so"), vst2Elf());
    writeFile(a + QStringLiteral("/Wrapped.vst3/Contents/x86_64-linux/Wrapped.so"), "m");
    writeFile(a + QStringLiteral("/Wrapped.vst3/Contents/moduleinfo.json"),
              R"({"Classes":[{"CID":"56535458667358736572756D00000000"}]})");
    ::setenv("MORVELLAN_PLUGIN_FOLDERS", (a + QLatin1Char(';') + b).toUtf8().constData(), 1);
    ::setenv("MORVELLAN_PLUGIN_FACTS_CACHE", sandboxPath(QStringLiteral("facts.json")).toUtf8().constData(), 1);

    InstalledPluginIndex index;
    const QString acme = a + QStringLiteral("/Acme Synth.vst3");
    EXPECT_EQ(index.findVst3(QStringLiteral("{1A2B3C4D-5E6F-7A8B-9C0D-1E2F3A4B5C6D}"), QString(), QString()), acme);
    EXPECT_EQ(index.findVst3(QStringLiteral("4D3C2B1A6F5E8B7A9C0D1E2F3A4B5C6D"), QString(), QString()), acme);
    EXPECT_EQ(index.findVst3(QString(), QStringLiteral("ACME SYNTH"), QString()), acme); // the earlier folder wins
    EXPECT_TRUE(index.findVst3(QStringLiteral("00000000000000000000000000000009"), QStringLiteral("Acme"), QString()).isEmpty());

    const QString serum = a + QStringLiteral("/SERUM (VST2) x64.so");
    EXPECT_EQ(index.findVst2(QStringLiteral("C:/Old/Serum_x64.dll"), QStringLiteral("Serum")), serum); // by name key
    EXPECT_EQ(index.findVst2(QString(), QStringLiteral("serum (")), serum);                             // by prefix
    EXPECT_TRUE(index.findVst2(QString(), QString()).isEmpty());

    EXPECT_EQ(index.findVst3ForVst2(QStringLiteral("Serum"), QString(), 0x58667358), a + QStringLiteral("/Wrapped.vst3"));
    EXPECT_EQ(index.findVst3ForVst2(QString(), QStringLiteral("Acme Synth x64.dll"), 0), acme);
    EXPECT_EQ(vst3ClassIdTextForms(QStringLiteral("{1a2b3c4d-5e6f-7a8b-9c0d-1e2f3a4b5c6d}")),
              (QStringList { QStringLiteral("1A2B3C4D5E6F7A8B9C0D1E2F3A4B5C6D"), QStringLiteral("4D3C2B1A6F5E8B7A9C0D1E2F3A4B5C6D") }));
}
