#pragma once
// Band-limited resampling of one float channel onto a new length with a
// Kaiser-windowed sinc read from a table. The first output sample falls on the
// first source sample and the last on the last; every output sample is divided
// by the sum of the weights it used, so DC passes exactly and the buffer ends
// need no special case. Any output range can be computed on its own.

/** 16 zero crossings; the stretch renderer's pitch change (cut-off 1.0).
    Writes dst[from, to); to < 0 or to > dstLen means dstLen. [[ any_thread ]] */
void tapeResample(const float* src, int srcLen, float* dst, int dstLen, double cutoff, int from = 0, int to = -1);

/** 48 zero crossings; the import converter's fallback (cut-off 0.975). [[ any_thread ]] */
void tapeResampleWide(const float* src, int srcLen, float* dst, int dstLen, double cutoff, int from = 0,
                      int to = -1);

namespace sincdetail {
/** I0 by its power series to k = 39. */
double besselI0(double y);
/** The Kaiser (beta 8) window over half-width n at distance x. */
double kaiser(double x, double n);
/** Table size of an instance (n x 512 + 2). */
int tableSize(int zeroCrossings);
} // namespace sincdetail
