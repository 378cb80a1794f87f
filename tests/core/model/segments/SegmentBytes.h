// Byte helpers of the segment tests: a segment's bytes as a vector, and counting bytes.
#pragma once

#include "model/segments/KM_Segment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes Contents(const KM_Segment& segment) {
    Bytes bytes(segment.GetDataActualSize());
    EXPECT_TRUE(segment.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

// 1, 2, 3 ...
inline Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), std::uint8_t{1});
    return bytes;
}

// Sizes the segment to the bytes and stores them as its valid data.
inline void Fill(KM_Segment& segment, const Bytes& bytes) {
    EXPECT_TRUE(segment.SetDataActualSize(static_cast<std::uint32_t>(bytes.size())));
    EXPECT_TRUE(segment.SetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
}
