#include "hosts/common/ShotPicture.h"

#include "hosts/common/HostCommon.h"
#include "hosts/common/X11Windows.h"
#include "platform/MonotonicClock.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace hostcommon {

int shotBudgetMs(const std::string& text)
{
    const long long ms = leadingNumber(text);
    return ms >= 200 && ms <= 10000 ? static_cast<int>(ms) : 1500;
}

bool isBlankPicture(const std::uint8_t* pixels, int width, int height)
{
    if (pixels == nullptr || width < 1 || height < 1)
        return true;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (count < 2)
        return true;
    std::vector<std::uint32_t> cells(4096, 0);
    std::size_t counted = 0;
    for (std::size_t i = 0; i < count; i += 2) {
        const std::uint8_t* p = pixels + i * 4;
        ++cells[static_cast<std::size_t>((p[2] >> 4) * 256 + (p[1] >> 4) * 16 + (p[0] >> 4))];
        ++counted;
    }
    std::size_t used = 0;
    std::uint32_t fullest = 0;
    for (std::uint32_t c : cells) {
        used += c != 0 ? 1 : 0;
        fullest = std::max(fullest, c);
    }
    return used <= 3 || static_cast<std::uint64_t>(fullest) * 100 >= static_cast<std::uint64_t>(counted) * 99;
}

bool picturesDiffer(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size())
        return true;
    const std::size_t limit = a.size() / 2000;
    std::size_t differing = 0;
    for (std::size_t i = 0; i + 3 < a.size(); i += 4)
        if (std::memcmp(a.data() + i, b.data() + i, 4) != 0 && ++differing > limit)
            return true;
    return false;
}

namespace {

void put16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    out[at] = static_cast<std::uint8_t>(v);
    out[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v)
{
    put16(out, at, v & 0xFFFFu);
    put16(out, at + 2, v >> 16);
}

} // namespace

std::vector<std::uint8_t> bmpHeaders(int width, int height)
{
    std::vector<std::uint8_t> h(54, 0);
    const std::uint32_t image = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4u;
    h[0] = 'B';
    h[1] = 'M';
    put32(h, 2, 54 + image);
    put32(h, 10, 54);
    put32(h, 14, 40);
    put32(h, 18, static_cast<std::uint32_t>(width));
    put32(h, 22, static_cast<std::uint32_t>(-height));
    put16(h, 26, 1);
    put16(h, 28, 32);
    put32(h, 34, image);
    return h;
}

bool writeBmpFile(const std::string& path, const std::vector<std::uint8_t>& pixels, int width, int height)
{
    if (width < 1 || height < 1
        || pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4)
        return false;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0)
        return false;
    auto writeAll = [fd](const std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t w = ::write(fd, p, n);
            if (w <= 0)
                return false;
            p += w;
            n -= static_cast<std::size_t>(w);
        }
        return true;
    };
    const std::vector<std::uint8_t> headers = bmpHeaders(width, height);
    const bool ok = writeAll(headers.data(), headers.size())
                    && writeAll(pixels.data(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    const bool closed = ::close(fd) == 0;
    if (!ok || !closed) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

bool captureWindowPicture(std::uint64_t window, std::vector<std::uint8_t>& pixels, int* width, int* height,
                          bool allowScreenCopy)
{
    int w = 0, h = 0;
    if (!x11WindowSize(window, &w, &h) || w < 80 || h < 60)
        return false;
    pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4, 0);
    *width = w;
    *height = h;
    std::uint64_t top = 0;
    int ox = 0, oy = 0;
    if (x11TopLevelOf(window, &top, &ox, &oy)) {
        if (const std::uint64_t buffer = x11WindowPixmap(top)) {
            const bool read = readX11Pixels(buffer, ox, oy, w, h, pixels.data());
            freeX11Pixmap(buffer);
            if (read && !isBlankPicture(pixels.data(), w, h))
                return true;
            // A redirected window read through itself gives its own contents too
            // (not what covers it); the server allows that only on the screen, and
            // after a move it can be the fresher of the two.
            if (readX11Pixels(window, 0, 0, w, h, pixels.data()) && !isBlankPicture(pixels.data(), w, h))
                return true;
        }
    }
    if (allowScreenCopy && readX11Pixels(window, 0, 0, w, h, pixels.data()) && !isBlankPicture(pixels.data(), w, h))
        return true;
    return false;
}

void pumpMessagesFor(int ms, const ServiceFn& service)
{
    const std::uint64_t end = platform::getTickCount64() + static_cast<std::uint64_t>(std::max(0, ms));
    do {
        if (service)
            service();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } while (platform::getTickCount64() < end);
}

Picture takeSettledPicture(std::uint64_t target, std::uint64_t owner, int budgetMs, const ServiceFn& service,
                           const std::function<void(const std::string&)>& log)
{
    Picture last;
    const std::uint64_t start = platform::getTickCount64();
    pumpMessagesFor(std::min(budgetMs, 400), service);
    std::vector<std::uint8_t> pixels;
    int steady = 0;
    bool lastOk = false;
    for (;;) {
        int w = 0, h = 0;
        lastOk = captureWindowPicture(target, pixels, &w, &h, true);
        if (lastOk) {
            if (last.taken && last.width == w && last.height == h && !picturesDiffer(last.pixels, pixels))
                ++steady;
            else
                steady = 0;
            last.pixels.swap(pixels);
            last.width = w;
            last.height = h;
            last.taken = true;
            if (steady >= 2)
                break;
        } else {
            steady = 0; // the previous picture stays for the next comparison
        }
        if (platform::getTickCount64() - start >= static_cast<std::uint64_t>(budgetMs))
            break;
        pumpMessagesFor(150, service);
    }
    // A picture counts only when the last try gave one.
    last.taken = lastOk;
    if (last.taken)
        return last;
    for (int i = 0; i < 2 && !last.taken; ++i) {
        pumpMessagesFor(1200, service);
        int w = 0, h = 0;
        if (captureWindowPicture(target, last.pixels, &w, &h, true)) {
            last.width = w;
            last.height = h;
            last.taken = true;
        }
    }
    if (last.taken)
        return last;
    showOwnerOnScreenInvisibly(owner);
    const std::uint64_t onScreen = platform::getTickCount64();
    while (platform::getTickCount64() - onScreen < 4000) {
        pumpMessagesFor(250, service);
        int w = 0, h = 0;
        if (captureWindowPicture(target, last.pixels, &w, &h, false)) {
            last.width = w;
            last.height = h;
            last.taken = true;
            if (log)
                log("pictured on screen, invisibly (blank off screen)");
            break;
        }
    }
    return last;
}

} // namespace hostcommon
