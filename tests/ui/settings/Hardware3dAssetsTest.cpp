// The device view's built-in 3-D assets as the build makes them: the studio
// lighting cube map read back with filament's KTX reader, and the device
// material's parameters as filament's matinfo lists them.
#include <image/KtxBundle.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// The tests open the finished asset files in the build's directory and compare them with fixed
// values, so a changed source or tool setting shows up without drawing anything. A file or tool
// that is absent makes the test skip. The lighting is read in-process from one buffer, while the
// material goes through the external matinfo program and its printed table.
const QString assets = QStringLiteral(MORVELLAN_HW3D_ASSETS);

} // namespace

TEST(Hardware3DAssets, TheStudioLightingCubeMap)
{
    QFile file(assets + QStringLiteral("/studio_ibl.ktx"));
    if (!file.exists())
        GTEST_SKIP() << "built without cmgen: no studio lighting";
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    image::KtxBundle bundle(reinterpret_cast<const uint8_t*>(bytes.constData()), uint32_t(bytes.size()));
    EXPECT_TRUE(bundle.isCubemap());
    // Five levels from 256 pixels go down to 16: 256, 128, 64, 32, 16.
    EXPECT_EQ(bundle.getNumMipLevels(), 5u);
    EXPECT_EQ(bundle.getInfo().pixelWidth, 256u);
    EXPECT_EQ(bundle.getInfo().pixelHeight, 256u);
    // This is OpenGL's R11F_G11F_B10F: three small floats packed in 32 bits, hence the four bytes
    // a pixel below.
    EXPECT_EQ(bundle.getInfo().glInternalFormat, 0x8C3Au);
    for (uint32_t face = 0; face < 6; ++face)
        for (uint32_t level = 0; level < 5; ++level) {
            // The blob index is level, array layer, face. Level 4, for example, must hold 16 x 16
            // x 4 = 1024 bytes.
            uint8_t* data = nullptr;
            uint32_t size = 0;
            ASSERT_TRUE(bundle.getBlob({level, 0, face}, &data, &size)) << face << " " << level;
            EXPECT_EQ(size, (256u >> level) * (256u >> level) * 4u) << "one packed 32-bit pixel each";
        }

    const char* sh = bundle.getMetadata("sh");
    ASSERT_NE(sh, nullptr);
    const QStringList lines = QString::fromLatin1(sh).trimmed().split(QLatin1Char('\n'));
    // Nine lines of red, green and blue are three bands of spherical harmonics (1 + 3 + 5). They
    // are compared as text, so a change in the last printed digit fails too.
    const QStringList expected {
        QStringLiteral("0.874606 0.852471 0.854438"),    QStringLiteral("0.0823261 0.0828415 0.0889339"),
        QStringLiteral("0.226044 0.250814 0.272672"),    QStringLiteral("0.106579 0.106626 0.100789"),
        QStringLiteral("-0.248905 -0.239353 -0.241228"), QStringLiteral("0.152298 0.166034 0.182314"),
        QStringLiteral("0.0689036 0.0675547 0.0684059"), QStringLiteral("-0.214784 -0.240279 -0.275506"),
        QStringLiteral("0.069493 0.0695639 0.071361")};
    EXPECT_EQ(lines, expected);
    filament::math::float3 harmonics[9] {};
    ASSERT_TRUE(bundle.getSphericalHarmonics(harmonics));
    // The same number read as a float: entry 4 is the fifth line above and y its second column,
    // which shows that the parser keeps the order.
    EXPECT_FLOAT_EQ(harmonics[4].y, -0.239353f);
}

TEST(Hardware3DAssets, TheDeviceMaterialsParameters)
{
    const QString material = assets + QStringLiteral("/hw_device.filamat");
    const QString matinfo = QStandardPaths::findExecutable(QStringLiteral("matinfo"));
    if (!QFile::exists(material) || matinfo.isEmpty())
        GTEST_SKIP() << "built without matc, or no matinfo to read the package";
    QProcess info;
    info.start(matinfo, {material});
    ASSERT_TRUE(info.waitForFinished(20000));
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    const qsizetype start = text.indexOf(QStringLiteral("Parameters:"));
    ASSERT_GE(start, 0) << text.left(400).toStdString();
    QStringList names;
    // The first piece is the heading itself and is dropped. The table ends at the first blank
    // line, so later sections of the output add no names.
    for (const QString& line : text.mid(start).split(QLatin1Char('\n')).mid(1)) {
        // simplified() squeezes the column padding to single spaces, which makes the first piece
        // the parameter's name.
        const QString name = line.simplified().section(QLatin1Char(' '), 0, 0);
        if (name.isEmpty())
            break;
        if (!name.startsWith(QLatin1Char('_'))) // filament's own
            names << name;
    }
    EXPECT_EQ(names, (QStringList {QStringLiteral("baseColor"), QStringLiteral("metallic"), QStringLiteral("roughness"),
                                   QStringLiteral("clearCoat"), QStringLiteral("emissive"),
                                   QStringLiteral("labelAmount"), QStringLiteral("label")}));
}
