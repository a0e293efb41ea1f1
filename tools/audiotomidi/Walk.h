#pragma once
// The odometer walk shared by the copy operators and the kernels: visits the
// elements of a shape in row-major order and tracks a source offset that moves
// by the given per-axis strides.

#include <cstdint>
#include <vector>

namespace a2m {

template <typename F>
void walkOffsets(const std::vector<std::int64_t>& shape, const std::vector<std::int64_t>& strides,
                 std::int64_t base, F&& visit)
{
    std::int64_t total = 1;
    for (std::int64_t d : shape)
        total *= d;
    if (total <= 0)
        return;
    const std::size_t rank = shape.size();
    std::vector<std::int64_t> counter(rank, 0);
    std::int64_t offset = base;
    for (std::int64_t i = 0; i < total; ++i) {
        visit(i, offset);
        for (std::size_t k = rank; k-- > 0;) {
            if (++counter[k] < shape[k]) {
                offset += strides[k];
                break;
            }
            counter[k] = 0;
            offset -= strides[k] * (shape[k] - 1);
        }
    }
}

} // namespace a2m
