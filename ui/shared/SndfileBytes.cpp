/*
 * Lets libsndfile read a byte array through virtual I/O callbacks that share the SndfileBytes
 * passed as user data.
 */
#include "ui/shared/SndfileBytes.h"

#include <algorithm>
#include <cstring>

namespace audio {
namespace {

sf_count_t memLength(void* u) { return static_cast<SndfileBytes*>(u)->bytes->size(); }
sf_count_t memSeek(sf_count_t offset, int whence, void* u)
{
    auto* m = static_cast<SndfileBytes*>(u);
    const sf_count_t base = whence == SEEK_CUR ? m->pos : whence == SEEK_END ? m->bytes->size() : 0;
    // A seek past either end stops there: in 10 bytes, -20 from the end gives 0.
    m->pos = std::clamp<sf_count_t>(base + offset, 0, m->bytes->size());
    return m->pos;
}
sf_count_t memRead(void* ptr, sf_count_t count, void* u)
{
    auto* m = static_cast<SndfileBytes*>(u);
    // With 3 bytes left, a request for 8 copies 3; at the end it returns 0.
    const sf_count_t n = std::clamp<sf_count_t>(m->bytes->size() - m->pos, 0, count);
    std::memcpy(ptr, m->bytes->constData() + m->pos, std::size_t(n));
    m->pos += n;
    return n;
}
sf_count_t memWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t memTell(void* u) { return static_cast<SndfileBytes*>(u)->pos; }

} // namespace

SNDFILE* openSndfileBytes(SndfileBytes& mem, SF_INFO& info)
{
    SF_VIRTUAL_IO io { memLength, memSeek, memRead, memWrite, memTell };
    info = SF_INFO {};
    // The callbacks keep using `mem` after this returns, so it must outlive the handle too.
    return sf_open_virtual(&io, SFM_READ, &info, &mem);
}

} // namespace audio
