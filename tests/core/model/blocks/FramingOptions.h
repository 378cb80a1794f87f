// Framing option sets of the block tests and fuzz targets.
#pragma once

#include "model/blocks/KM_Framing.h"

#include <cstdint>

// The options a framing record gives when it names only the switches that change: the record's
// defaults have ChecksumInLEN, LengthInCHK, FFFFCompareCHK, LengthInLEN and DataInWords on.
inline KM_FramingOptions RecordDefaults() {
    KM_FramingOptions options;
    options.ChecksumInLEN = true;
    options.LengthInCHK = true;
    options.FFFFCompareCHK = true;
    options.LengthInLEN = true;
    options.DataInWords = true;
    return options;
}

// The 0xFC marker, a 1-byte length, a PRN and a checksum.
inline KM_FramingOptions MarkerOptions() {
    KM_FramingOptions options = RecordDefaults();
    options.HasLEN = true;
    options.SetByteLEN(2);
    options.HasPRN = true;
    options.HasCHK = true;
    return options;
}

// A version byte, a 2-byte length, a PRN and a checksum.
inline KM_FramingOptions VersionOptions() {
    KM_FramingOptions options = RecordDefaults();
    options.HasDFVN = true;
    options.HasLEN = true;
    options.HasPRN = true;
    options.HasCHK = true;
    return options;
}

// Every switch that shapes a frame, from the bits 0x001 to 0x400 (ByteLEN takes two bits: 2 is
// the marker form, 3 counts as 1).
inline KM_FramingOptions OptionsFromBits(unsigned bits) {
    KM_FramingOptions options;
    options.HasDFVN = bits & 0x001;
    options.SetByteLEN(static_cast<std::uint16_t>((bits >> 1) & 3));
    options.HasLEN = bits & 0x008;
    options.ChecksumInLEN = bits & 0x010;
    options.LengthInLEN = bits & 0x020;
    options.HasCHK = bits & 0x040;
    options.LengthInCHK = bits & 0x080;
    options.HasPRN = bits & 0x100;
    options.FFFFCompareCHK = bits & 0x200;
    options.CMDInChkSum = bits & 0x400;
    return options;
}
