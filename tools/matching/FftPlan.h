#pragma once
// Radix-2 complex FFT on separate real and imaginary double arrays.

#include <complex>
#include <vector>

namespace a2ie {

class FftPlan
{
public:
    /** Sizes that are not a power of two above 1 leave the plan empty. */
    void prepare(int size);
    int size() const { return m_size; }
    bool empty() const { return m_size == 0; }

    /** Forward transform in place, e^(-2πik/N) twiddles, unscaled. */
    void transform(double* re, double* im) const;
    /** Inverse transform in place, unscaled. */
    void inverse(double* re, double* im) const;
    /** Inverse transform in place, divided by the size. */
    void inverseScaled(double* re, double* im) const;

private:
    void run(double* re, double* im, bool inverse) const;

    int m_size = 0;
    std::vector<int> m_reverse;
    std::vector<double> m_cos;
    std::vector<double> m_sin;
};

} // namespace a2ie
