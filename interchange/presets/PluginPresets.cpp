#include "interchange/presets/PluginPresets.h"

#include "interchange/common/ValueHelpers.h"

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace pluginstate {

namespace {

std::uint32_t be32(const QByteArray& b, qint64 at)
{
    return qFromBigEndian<quint32>(b.constData() + at);
}

void putBe32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    qToBigEndian<quint32>(v, b);
    out.append(b, 4);
}

void putLe32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    qToLittleEndian<quint32>(v, b);
    out.append(b, 4);
}

void putLe64(QByteArray& out, std::uint64_t v)
{
    char b[8];
    qToLittleEndian<quint64>(v, b);
    out.append(b, 8);
}

bool kindIs(const QByteArray& b, qint64 at, const char* tag)
{
    return std::memcmp(b.constData() + at, tag, 4) == 0;
}

/** n big-endian floats from at as an MPF0 state. */
QByteArray parameterState(const QByteArray& file, qint64 at, std::uint32_t n)
{
    QByteArray out("MPF0", 4);
    putLe32(out, n);
    out.reserve(8 + qsizetype(n) * 4);
    for (std::uint32_t i = 0; i < n; ++i)
        putLe32(out, be32(file, at + qint64(i) * 4));
    return out;
}

std::uint32_t idOf(std::int64_t uniqueId)
{
    return uniqueId < 0 ? 0u : std::uint32_t(uniqueId);
}

QByteArray container(const QByteArray& body)
{
    QByteArray out("CcnK", 4);
    putBe32(out, std::uint32_t(body.size()));
    return out + body;
}

} // namespace

bool readFxp(const QByteArray& file, QByteArray& state, QString& kind)
{
    const qint64 size = file.size();
    if (size < 28 || !kindIs(file, 0, "CcnK"))
        return false;
    const bool bankChunk = kindIs(file, 8, "FBCh");
    if (bankChunk || kindIs(file, 8, "FPCh")) {
        const qint64 header = bankChunk ? 160 : 60;
        if (size < header)
            return false;
        const qint64 chunk = be32(file, header - 4);
        if (size < header + chunk)
            return false;
        state = file.mid(header, chunk);
        kind = bankChunk ? QStringLiteral("bank") : QStringLiteral("program");
        return true;
    }
    if (kindIs(file, 8, "FxCk")) {
        const std::uint32_t n = be32(file, 24);
        if (size < 56 + qint64(n) * 4)
            return false;
        state = parameterState(file, 56, n);
        kind = QStringLiteral("parameters");
        return true;
    }
    if (kindIs(file, 8, "FxBk")) {
        const std::uint32_t programs = be32(file, 24);
        if (programs == 0)
            return false;
        std::int64_t wanted = 0;
        if (be32(file, 12) >= 2 && size >= 32)
            wanted = std::int32_t(be32(file, 28));
        wanted = std::clamp<std::int64_t>(wanted, 0, std::int64_t(programs) - 1);
        qint64 at = 156;
        for (std::int64_t p = 0; p < std::int64_t(programs); ++p) {
            if (size - at < 56)
                return false;
            const std::uint32_t n = be32(file, at + 24);
            if (p == wanted) {
                if (size - at - 56 < qint64(n) * 4)
                    return false;
                state = parameterState(file, at + 56, n);
                kind = QStringLiteral("parameters");
                return true;
            }
            at += 56 + qint64(n) * 4;
        }
        return false;
    }
    return false;
}

QByteArray writeFxFile(const QByteArray& state, std::int64_t uniqueId, const QString& programName)
{
    QByteArray body;
    if (state.size() >= 8 && state.startsWith("MPF0")) {
        const std::uint32_t n = readLe32(state, 4);
        if (qint64(state.size()) < 8 + qint64(n) * 4)
            return {};
        body.append("FxCk", 4);
        putBe32(body, 1);
        putBe32(body, idOf(uniqueId));
        putBe32(body, 1);
        putBe32(body, n);
        QByteArray name = programName.toLatin1().left(27);
        name.append(QByteArray(28 - name.size(), '\0'));
        body.append(name);
        for (std::uint32_t i = 0; i < n; ++i)
            putBe32(body, readLe32(state, 8 + qsizetype(i) * 4));
    } else {
        body.append("FBCh", 4);
        putBe32(body, 2);
        putBe32(body, idOf(uniqueId));
        putBe32(body, 1);
        putBe32(body, 1);
        body.append(QByteArray(128, '\0'));
        putBe32(body, std::uint32_t(state.size()));
        body.append(state);
    }
    return container(body);
}

QByteArray wrapVst2Bank(std::int32_t uniqueId, const QByteArray& chunk)
{
    QByteArray out("VstW", 4);
    putBe32(out, 8);
    putBe32(out, 1);
    putBe32(out, 0);
    out.append("CcnK", 4);
    putBe32(out, std::uint32_t(chunk.size() + 152));
    out.append("FBCh", 4);
    putBe32(out, 1);
    putBe32(out, std::uint32_t(uniqueId));
    putBe32(out, 1);
    putBe32(out, 1);
    out.append(QByteArray(128, '\0'));
    putBe32(out, std::uint32_t(chunk.size()));
    return out + chunk;
}

QByteArray writeVstPreset(const QString& classId, const QByteArray& component, const QByteArray& controller)
{
    QByteArray id = classId.toLatin1().left(32);
    id.append(QByteArray(32 - id.size(), '0'));
    QByteArray out("VST3", 4);
    putLe32(out, 1);
    out.append(id);
    putLe64(out, 0);
    struct Entry {
        const char* id;
        qint64 offset;
        qint64 size;
    };
    QList<Entry> entries;
    for (const auto& [tag, state] : {std::pair {"Comp", &component}, std::pair {"Cont", &controller}}) {
        if (state->isEmpty())
            continue;
        entries.append({tag, out.size(), state->size()});
        out.append(*state);
    }
    const qint64 list = out.size();
    out.append("List", 4);
    putLe32(out, std::uint32_t(entries.size()));
    for (const Entry& e : entries) {
        out.append(e.id, 4);
        putLe64(out, std::uint64_t(e.offset));
        putLe64(out, std::uint64_t(e.size));
    }
    qToLittleEndian<quint64>(quint64(list), out.data() + 40);
    return out;
}

bool plistInteger(const QString& text, const QString& key, std::int64_t& value)
{
    const QRegularExpression re(
        QStringLiteral("<key>%1</key>\\s*<integer>(-?\\d+)</integer>").arg(QRegularExpression::escape(key)));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    value = m.captured(1).toLongLong(&ok);
    return ok;
}

QString audioUnitId(const QByteArray& plist)
{
    const QString text = QString::fromUtf8(plist);
    QStringList parts;
    for (const char* key : {"type", "subtype", "manufacturer"}) {
        std::int64_t v = 0;
        if (!plistInteger(text, QLatin1String(key), v))
            return {};
        parts << fourCcText(std::uint32_t(v));
    }
    return parts.join(QLatin1Char(':'));
}

std::uint32_t readLe32(const QByteArray& bytes, qsizetype offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

} // namespace pluginstate

std::int32_t vst2IdFromText(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    static const QRegularExpression decimal(QStringLiteral("^[+-]?\\d+$"));
    if (decimal.match(t).hasMatch()) {
        bool ok = false;
        const qint64 v = t.toLongLong(&ok);
        if (ok)
            return std::int32_t(std::uint32_t(quint64(v)));
        return std::int32_t(std::uint32_t(t.toULongLong()));
    }
    QString digits = t;
    digits.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    if (digits.size() != 32 || !digits.startsWith(QLatin1String("565354")))
        return 0;
    bool ok = false;
    const uint id = digits.mid(6, 8).toUInt(&ok, 16);
    return ok ? std::int32_t(id) : 0;
}
