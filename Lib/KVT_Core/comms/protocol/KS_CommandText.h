// Formats a block's read or write command text (a module definition's text) with the block and
// sub-block numbers. The text comes from a file, so it is never handed to printf: only literal
// characters, "%%" and integer conversions are understood, and anything else refuses the text.
#pragma once

#include "KVT_Export.h"

#include <cstddef>
#include <cstdint>
#include <string>

class KVT_CORE_API KS_CommandText {
public:
    // The longest text a block command may format to.
    static constexpr std::size_t kMaxLength = 59;

    // Formats the text with up to two integer arguments, first and second in that order.
    // Understood: literal characters; "%%"; a conversion "%" [flags "-+ #0"] [width] ["."
    // precision] [length "hh", "h" or "l"] and one of "d i u o x X", each taking the next argument.
    // False (and text empty) for any other conversion, a third conversion, or a result longer than
    // maxLength characters.
    static bool Format(const std::string& format, std::int32_t first, std::int32_t second,
                       std::string& text, std::size_t maxLength = kMaxLength);
};
