#include "interchange/midi/MidiFile.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace midifile {

namespace {

// Files beyond this are refused rather than read into memory.
constexpr qint64 kMaxFileBytes = 256ll * 1024 * 1024;
constexpr double kMinLength = 1.0 / 256.0;

struct Failed {};

class Parser
{
public:
    Parser(const QByteArray& bytes, double unitsPerQuarter)
        : data(reinterpret_cast<const unsigned char*>(bytes.constData())), size(std::uint64_t(bytes.size())),
          units(unitsPerQuarter)
    {
    }

    bool run(Result& out);

private:
    int byte()
    {
        if (pos >= size)
            throw Failed {};
        return data[pos++];
    }
    std::uint32_t quantity()
    {
        std::uint32_t v = 0;
        for (int i = 0; i < 4; ++i) {
            const int b = byte();
            v = (v << 7) | std::uint32_t(b & 0x7F);
            if (!(b & 0x80))
                return v;
        }
        throw Failed {};
    }
    std::uint32_t be(std::uint64_t at, int n) const
    {
        std::uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v = (v << 8) | data[at + std::uint64_t(i)];
        return v;
    }
    int whole(std::uint64_t tick) const
    {
        const double v = double(tick) * scale + 0.5;
        return v >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(v);
    }
    void startNote(int key, int note, int velocity);
    void endNote(int key, int note);
    void append(int note, const std::uint64_t startTick, int velocity, double length);
    void track(std::uint64_t end);

    struct Open {
        std::uint64_t tick = 0;
        int velocity = 0;
        bool open = false;
    };

    const unsigned char* data;
    std::uint64_t size;
    double units;
    double scale = 1.0;
    std::uint64_t pos = 0;
    std::uint64_t tick = 0;
    // Keyed by channel * 256 + note.
    std::vector<Open> sounding = std::vector<Open>(16 * 256);
    Result* result = nullptr;
};

void Parser::append(int note, std::uint64_t startTick, int velocity, double length)
{
    result->notes.append({note & 0x7F, std::clamp(velocity, 1, 127), double(startTick) * scale, length});
}

void Parser::startNote(int key, int note, int velocity)
{
    Open& o = sounding[std::size_t(key)];
    if (o.open) {
        const double start = double(o.tick) * scale;
        append(note, o.tick, o.velocity, std::max(double(tick) * scale - start, kMinLength));
    }
    o = {tick, velocity, true};
}

void Parser::endNote(int key, int note)
{
    Open& o = sounding[std::size_t(key)];
    if (!o.open)
        return;
    const double start = double(o.tick) * scale;
    append(note, o.tick, o.velocity, std::max(double(tick) * scale - start, kMinLength));
    o.open = false;
}

void Parser::track(std::uint64_t end)
{
    int status = 0;
    tick = 0;
    while (pos < end) {
        tick += quantity();
        int b = byte();
        if (!(b & 0x80)) {
            if (!status)
                throw Failed {};
            --pos; // the data byte is read again as the event's first
            b = status;
        }
        const int kind = b & 0xF0, channel = b & 0x0F;
        if (b == 0xF0 || b == 0xF7 || b == 0xFF) {
            const int type = b == 0xFF ? byte() : 0;
            const std::uint32_t length = quantity();
            const std::uint64_t first = pos;
            if (b == 0xFF && type == 0x51 && length >= 3 && size - first >= 3) {
                const std::uint32_t us = be(first, 3);
                if (us > 0)
                    result->tempos.append({whole(tick), std::clamp(60000000.0 / double(us), 20.0, 400.0)});
            } else if (b == 0xFF && type == 0x58 && length >= 2 && size - first >= 2) {
                const int numerator = data[first], power = data[first + 1];
                if (numerator != 0 && power <= 6) {
                    if (!result->hasTimeSignature) {
                        result->hasTimeSignature = true;
                        result->numerator = numerator;
                        result->denominator = 1 << power;
                    }
                    result->timeSignatures.append({double(tick) * scale, numerator, 1 << power});
                }
            }
            pos = std::min(size, first + length);
            continue;
        }
        switch (kind) {
        case 0x80:
        case 0x90: {
            const int note = byte(), velocity = byte();
            const int key = channel * 256 + note;
            if (kind == 0x90 && velocity > 0)
                startNote(key, note, velocity);
            else
                endNote(key, note);
            break;
        }
        case 0xB0: {
            const int number = byte(), value = byte();
            result->controllers.append({number & 0x7F, whole(tick), value & 0x7F});
            break;
        }
        case 0xE0: {
            const int lsb = byte(), msb = byte();
            result->controllers.append({-1, whole(tick), (msb & 0x7F) * 128 + (lsb & 0x7F)});
            break;
        }
        case 0xC0:
        case 0xD0:
            byte();
            break;
        default: // key pressure, system common and real-time bytes
            byte();
            byte();
            break;
        }
        status = b;
    }
}

bool Parser::run(Result& out)
{
    result = &out;
    if (size < 14 || std::memcmp(data, "MThd", 4) != 0)
        return false;
    const std::uint64_t headerLength = be(4, 4);
    const std::uint32_t tracks = be(10, 2);
    const std::uint32_t division = be(12, 2);
    double perQuarter;
    if (division & 0x8000)
        perQuarter = double(-int(std::int8_t(division >> 8))) * double(division & 0xFF) * 0.5;
    else
        perQuarter = double(division & 0x7FFF);
    if (perQuarter < 1.0)
        perQuarter = 480.0;
    scale = units / perQuarter;

    std::uint64_t cursor = std::min(size, 8 + headerLength);
    try {
        for (std::uint32_t t = 0; t < tracks; ++t) {
            if (size - cursor < 8 || std::memcmp(data + cursor, "MTrk", 4) != 0)
                break;
            const std::uint64_t end = std::min(size, cursor + 8 + std::uint64_t(be(cursor + 4, 4)));
            pos = cursor + 8;
            track(end);
            for (int key = 0; key < int(sounding.size()); ++key) {
                Open& o = sounding[std::size_t(key)];
                if (o.open)
                    append(key & 0xFF, o.tick, std::min(o.velocity, 127), 1.0);
                o.open = false;
            }
            cursor = end;
        }
    } catch (const Failed&) {
        return false;
    }
    std::stable_sort(out.controllers.begin(), out.controllers.end(), [](const Controller& a, const Controller& b) {
        return a.controller != b.controller ? a.controller < b.controller : a.position < b.position;
    });
    std::stable_sort(out.tempos.begin(), out.tempos.end(),
                     [](const Tempo& a, const Tempo& b) { return a.position < b.position; });
    std::stable_sort(out.timeSignatures.begin(), out.timeSignatures.end(),
                     [](const TimeSignature& a, const TimeSignature& b) { return a.position < b.position; });
    out.ok = true;
    return true;
}

} // namespace

Result parse(const QByteArray& bytes, double unitsPerQuarter)
{
    Result r;
    Parser p(bytes, unitsPerQuarter);
    if (!p.run(r))
        return {};
    return r;
}

Result read(const QString& path, double unitsPerQuarter)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return {};
    const QByteArray bytes = f.readAll();
    f.close();
    return parse(bytes, unitsPerQuarter);
}

} // namespace midifile
