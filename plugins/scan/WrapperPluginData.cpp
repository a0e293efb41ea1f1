// The plug-in data block of FL Studio's plug-in wrapper: a head word and records
// of (u32 id, u64 length, body), all little-endian.
#include "interchange/flp/FlpExporter.h"

#include "interchange/presets/Vst3StateBlob.h"

#include <QDir>

namespace flpexport {

namespace {

// Shifts the bytes out one by one, so the order does not depend on the machine: 0x01020304 is
// written as 04 03 02 01.
void putU32(QByteArray& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

void putU64(QByteArray& out, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((v >> (8 * i)) & 0xFF));
}

// The length counts the body alone, without the 12 bytes of id and length before it; an empty body
// still leaves a record of length 0.
void putRecord(QByteArray& out, std::uint32_t id, const QByteArray& body)
{
    putU32(out, id);
    putU64(out, std::uint64_t(body.size()));
    out.append(body);
}

enum class Form { Vst3, Vst2, Clap };

QByteArray vst3StateBlock(const QByteArray& blob)
{
    QByteArray block;
    putU32(block, 1);
    putU32(block, 1);
    // The 64 is the length of what follows it: the word 1 (4 bytes) and the 60 zeros. A change to
    // either must change this number too.
    putU64(block, 64);
    putU32(block, 1);
    block.append(QByteArray(60, '\0'));
    const std::uint8_t* component = nullptr;
    const std::uint8_t* controller = nullptr;
    std::size_t componentLength = 0, controllerLength = 0;
    vst3state::unpack(reinterpret_cast<const std::uint8_t*>(blob.constData()), std::size_t(blob.size()), component,
                      componentLength, controller, controllerLength);
    // A part of length 0 gets no record at all, so the block of an empty state ends after the
    // fixed head. The component goes before the controller although its record id is the higher
    // one.
    if (componentLength > 0)
        putRecord(block, 3, QByteArray(reinterpret_cast<const char*>(component), qsizetype(componentLength)));
    if (controllerLength > 0)
        putRecord(block, 2, QByteArray(reinterpret_cast<const char*>(controller), qsizetype(controllerLength)));
    return block;
}

} // namespace

QByteArray Exporter::wrapperPluginData(const morvellan::PluginState& plugin, bool generator) const
{
    const int target = m_options.flTarget;
    Form form;
    std::uint32_t identityId = 0;
    QByteArray identity, format, state;

    if (!plugin.clapPluginId.isEmpty()) {
        // An empty result means that no block can be made for this plug-in; CLAP plug-ins get one
        // for target 26 alone.
        if (target != 26)
            return {};
        form = Form::Clap;
    } else if (!plugin.stockUid.isEmpty() || !plugin.auId.isEmpty()) {
        return {};
    } else if (plugin.path.contains(QLatin1String(".vst3"), Qt::CaseInsensitive)) {
        // Tested before the ".so" and ".dll" endings, because a program file inside a bundle, such
        // as "Foo.vst3/Contents/x86_64-linux/Foo.so", has one of them and is still VST3.
        form = Form::Vst3;
        QByteArray classId;
        if (plugin.vst3ClassId.size() == 32) {
            classId = QByteArray::fromHex(plugin.vst3ClassId.toLatin1());
        } else {
            const QString text = m_options.classIdFor ? m_options.classIdFor(plugin) : QString();
            const QByteArray guid = QByteArray::fromHex(text.toLatin1()); // skips braces and dashes
            if (guid.size() == 16) {
                // The resolver answers in GUID text order; the wrapper wants plain byte order.
                static constexpr int order[16] = { 3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15 };
                // The first three groups are byte-reversed and the last eight bytes stay:
                // 00112233-4455-6677-8899AABBCCDDEEFF becomes 33221100 5544 7766 8899AABBCCDDEEFF.
                for (int i : order)
                    classId.append(guid.at(i));
            }
        }
        // Catches every way to end up without an id: no resolver, an answer of the wrong length,
        // or a stored id with characters that are not hexadecimal and so decodes to fewer bytes.
        if (classId.size() != 16)
            return {};
        identityId = 52;
        identity = classId;
    } else if (plugin.path.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive)
               || plugin.path.endsWith(QLatin1String(".so"), Qt::CaseInsensitive)) {
        // A parameter-list state of the VST2 host program is no chunk the wrapper could hand back.
        if (plugin.stateChunk.startsWith("MPF0") || !m_options.vst2IdFor)
            return {};
        const std::uint32_t uniqueId = m_options.vst2IdFor(plugin);
        if (uniqueId == 0)
            return {};
        form = Form::Vst2;
        identityId = 51;
        putU32(identity, uniqueId);
    } else {
        return {};
    }

    switch (form) {
    case Form::Vst3:
        putU32(format, generator ? 8 : 7);
        format.append(QByteArray(12, '\0'));
        state = vst3StateBlock(plugin.stateChunk);
        break;
    case Form::Vst2:
        format = QByteArray(16, '\0');
        // The explicit 9 is the number of bytes in the literal. With the 4-byte size and 8 zeros
        // after it, the plug-in's own chunk starts at offset 21.
        state = QByteArray("\xF7\xFF\xFF\xFF\x0D\xFE\xFF\xFF\xFF", 9);
        putU32(state, std::uint32_t(plugin.stateChunk.size()));
        state.append(QByteArray(8, '\0'));
        state.append(plugin.stateChunk);
        break;
    case Form::Clap:
        putU32(format, 12);
        format.append(QByteArray(12, '\0'));
        identityId = 58;
        identity = plugin.clapPluginId.toUtf8();
        putU32(state, 0);
        state.append(plugin.stateChunk);
        break;
    }

    QByteArray out;
    // Target 12 gives 8 and a generator for target 26 gives 12; everything else, including an
    // effect for target 26, gives 10.
    putU32(out, target == 12 ? 8 : (target == 26 && generator ? 12 : 10));
    QByteArray record1;
    record1.append(QByteArray(8, char(0xFF)));
    putU32(record1, 12);
    putU32(record1, 0);
    putU32(record1, 0);
    putRecord(out, 1, record1);
    putRecord(out, 50, format);
    putRecord(out, identityId, identity);
    putRecord(out, 54, plugin.name.toUtf8());
    // The resolver may be absent or answer with an empty path; both fall back to the path stored
    // with the plug-in.
    QString path = m_options.pathFor ? m_options.pathFor(plugin) : QString();
    if (path.isEmpty())
        path = plugin.path;
    putRecord(out, 55, QDir::toNativeSeparators(path).toUtf8());
    putRecord(out, 56, m_options.vendorFor ? m_options.vendorFor(plugin).toUtf8() : QByteArray());
    putRecord(out, 53, state);
    return out;
}

} // namespace flpexport
