#include "interchange/midi/MidiFile.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <map>
#include <string_view>
#include <vector>

namespace midifile {

namespace {

// Files beyond this are refused rather than read into memory.
constexpr qint64 kMaxFileBytes = 64ll * 1024 * 1024;

struct Reader {
    const unsigned char* p;
    const unsigned char* end;

    bool has(std::size_t n) const { return std::size_t(end - p) >= n; }
    bool u8(int& v)
    {
        if (!has(1))
            return false;
        v = *p++;
        return true;
    }
    bool be(int bytes, std::uint32_t& v)
    {
        if (!has(std::size_t(bytes)))
            return false;
        v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | *p++;
        return true;
    }
    bool varlen(std::uint32_t& v)
    {
        v = 0;
        for (int i = 0; i < 4; ++i) {
            int b;
            if (!u8(b))
                return false;
            v = (v << 7) | std::uint32_t(b & 0x7F);
            if (!(b & 0x80))
                return true;
        }
        return false; // more than four bytes
    }
};

struct RawNote {
    std::uint64_t on = 0;
    std::uint64_t off = 0;
    int pitch = 0;
    int velocity = 0;
    std::uint64_t order = 0;
};

struct RawTempo {
    std::uint64_t tick;
    double bpm;
    std::uint64_t order;
};

struct RawSignature {
    std::uint64_t tick;
    int numerator;
    int denominator;
    std::uint64_t order;
};

struct RawController {
    std::uint64_t tick;
    int controller;
    int value;
    std::uint64_t order;
};

struct Collected {
    std::vector<RawNote> notes;
    std::vector<RawController> controllers;
    std::vector<RawTempo> tempos;
    std::vector<RawSignature> signatures;
    std::uint64_t order = 0;
};

bool readTrack(Reader r, Collected& out)
{
    std::uint64_t tick = 0;
    int status = 0;
    std::map<int, std::deque<RawNote>> open; // channel * 128 + pitch -> notes sounding, oldest first
    auto closeAll = [&](std::uint64_t at) {
        for (auto& [key, q] : open)
            for (RawNote& n : q) {
                n.off = at;
                out.notes.push_back(n);
            }
        open.clear();
    };
    while (r.p < r.end) {
        std::uint32_t delta;
        if (!r.varlen(delta))
            return false;
        tick += delta;
        int b;
        if (!r.u8(b))
            return false;
        if (b == 0xFF) {
            int type;
            std::uint32_t len;
            if (!r.u8(type) || !r.varlen(len) || !r.has(len))
                return false;
            const unsigned char* d = r.p;
            r.p += len;
            if (type == 0x2F) {
                closeAll(tick);
                return true;
            }
            if (type == 0x51 && len == 3) {
                const std::uint32_t us = (std::uint32_t(d[0]) << 16) | (std::uint32_t(d[1]) << 8) | d[2];
                if (us > 0)
                    out.tempos.push_back({tick, 60000000.0 / us, out.order++});
            } else if (type == 0x58 && len >= 2) {
                if (d[1] <= 5)
                    out.signatures.push_back({tick, d[0], 1 << d[1], out.order++});
            }
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {
            std::uint32_t len;
            if (!r.varlen(len) || !r.has(len))
                return false;
            r.p += len;
            continue;
        }
        if (b >= 0xF0)
            return false; // system messages have no place in a file
        int first;
        if (b & 0x80) {
            status = b;
            if (!r.u8(first))
                return false;
        } else {
            if (!status)
                return false; // data without a status to run on
            first = b;
        }
        const int kind = status & 0xF0, channel = status & 0x0F;
        int second = 0;
        if (kind != 0xC0 && kind != 0xD0 && !r.u8(second))
            return false;
        if ((first | second) & 0x80)
            return false;
        const int key = channel * 128 + first;
        if (kind == 0x90 && second > 0) {
            open[key].push_back({tick, tick, first, second, out.order++});
        } else if (kind == 0x80 || kind == 0x90) {
            auto it = open.find(key);
            if (it != open.end() && !it->second.empty()) {
                RawNote n = it->second.front();
                it->second.pop_front();
                n.off = tick;
                out.notes.push_back(n);
            }
        } else if (kind == 0xB0) {
            out.controllers.push_back({tick, first, second, out.order++});
        } else if (kind == 0xE0) {
            out.controllers.push_back({tick, -1, first | (second << 7), out.order++});
        }
    }
    // A track without its end-of-track event: what was read still counts.
    closeAll(tick);
    return true;
}

} // namespace

Result parse(const QByteArray& bytes, int stepsPerQuarter)
{
    Result result;
    Reader r {reinterpret_cast<const unsigned char*>(bytes.constData()),
              reinterpret_cast<const unsigned char*>(bytes.constData()) + bytes.size()};
    std::uint32_t headerLength, format, tracks, division;
    if (!r.has(4) || std::string_view(reinterpret_cast<const char*>(r.p), 4) != "MThd")
        return result;
    r.p += 4;
    if (!r.be(4, headerLength) || headerLength < 6 || !r.has(headerLength))
        return result;
    const unsigned char* headerEnd = r.p + headerLength;
    if (!r.be(2, format) || !r.be(2, tracks) || !r.be(2, division) || format > 2 || division == 0)
        return result;
    r.p = headerEnd;
    double ticksPerQuarter;
    if (division & 0x8000) {
        // Time-code division: ticks per second, read at the default 120 BPM.
        const int fps = -int(std::int8_t(division >> 8));
        const int perFrame = int(division & 0xFF);
        if (fps <= 0 || perFrame <= 0)
            return result;
        ticksPerQuarter = fps * perFrame * 0.5;
    } else {
        ticksPerQuarter = double(division);
    }
    Collected c;
    std::uint32_t found = 0;
    while (r.has(8) && found < tracks) {
        const bool isTrack = std::string_view(reinterpret_cast<const char*>(r.p), 4) == "MTrk";
        r.p += 4;
        std::uint32_t length;
        if (!r.be(4, length) || !r.has(length))
            return result;
        if (isTrack) {
            if (!readTrack(Reader {r.p, r.p + length}, c))
                return result;
            ++found;
        }
        r.p += length;
    }
    if (found < tracks)
        return result;

    const double perTick = double(std::max(stepsPerQuarter, 1)) / ticksPerQuarter;
    std::stable_sort(c.notes.begin(), c.notes.end(), [](const RawNote& a, const RawNote& b) {
        return a.on != b.on ? a.on < b.on : a.order < b.order;
    });
    for (const RawNote& n : c.notes)
        result.notes.append({n.pitch, n.velocity, double(n.on) * perTick, double(n.off - n.on) * perTick});
    std::stable_sort(c.controllers.begin(), c.controllers.end(), [](const RawController& a, const RawController& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    for (const RawController& e : c.controllers)
        result.controllers.append({e.controller, int(std::lround(double(e.tick) * perTick)), e.value});
    std::stable_sort(c.tempos.begin(), c.tempos.end(), [](const RawTempo& a, const RawTempo& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    // Until its first tempo event a file plays at 120 BPM.
    if (!c.tempos.empty() && c.tempos.front().tick > 0)
        result.tempos.append({0.0, 120.0});
    for (const RawTempo& t : c.tempos)
        result.tempos.append({double(t.tick) * perTick, t.bpm});
    std::stable_sort(c.signatures.begin(), c.signatures.end(), [](const RawSignature& a, const RawSignature& b) {
        return a.tick != b.tick ? a.tick < b.tick : a.order < b.order;
    });
    for (const RawSignature& s : c.signatures)
        result.signatures.append({double(s.tick) * perTick, s.numerator, s.denominator});
    if (!result.signatures.isEmpty()) {
        result.hasSignature = true;
        result.numerator = result.signatures.first().numerator;
        result.denominator = result.signatures.first().denominator;
    }
    result.ok = true;
    return result;
}

Result read(const QString& path, int stepsPerQuarter)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxFileBytes)
        return {};
    return parse(f.readAll(), stepsPerQuarter);
}

} // namespace midifile
