#pragma once
// libsndfile reading a file held in memory.

#include <QByteArray>

#include <sndfile.h>

namespace audio {

// The read position over bytes that must outlive the handle opened on it.
struct SndfileBytes {
    const QByteArray* bytes = nullptr;
    sf_count_t pos = 0;
};

/** Opens `mem` for reading, filling `info`; nullptr when libsndfile cannot read it. */
SNDFILE* openSndfileBytes(SndfileBytes& mem, SF_INFO& info);

} // namespace audio
