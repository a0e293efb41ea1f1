#pragma once
// The swscale set-up the video reader and the MP4 writer share.

extern "C" {
#include <libavutil/pixfmt.h>
}

#include <cstdint>

struct SwsContext;

namespace videoconv {

/** A converter from srcW x srcH in srcFormat to dstW x dstH in dstFormat with the swscale
    flags; threads 0 shares each picture's rows out over the cores, 1 converts on the calling
    thread. nullptr when swscale refuses the sizes or formats. */
SwsContext* pictureConverter(int srcW, int srcH, AVPixelFormat srcFormat, int dstW, int dstH,
                             AVPixelFormat dstFormat, int flags, int threads);

/** A free function for av_buffer_create over pixels the caller keeps: the buffer only borrows them. */
void borrowedPixels(void* opaque, std::uint8_t* data);

} // namespace videoconv
