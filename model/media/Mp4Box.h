#pragma once
// Box search in ISO base media (MP4) files.

#include <QIODevice>

#include <cstdint>

/** Finds the child box of four-letter `type` within [rangeStart, rangeEnd) and
    gives its payload's offset and size. 32- and 64-bit box sizes; a size of 0
    runs to the range end. The device position is left where the last read ended. */
bool findMp4Box(QIODevice& device, std::int64_t rangeStart, std::int64_t rangeEnd, const char type[4],
                std::int64_t& payloadOffset, std::int64_t& payloadSize);
