// The one way the program puts values into a text that may come from outside (a text file, a
// status text, a server): only the directives the caller names are filled, each from the
// caller's own arguments; any other '%' sequence, and a directive with no argument left, is
// printed as it stands. No text is ever handed to printf as a format.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace SafeFormat {

// Widths and precisions above this are printed as they stand rather than filled, so a text
// cannot ask for a gigabyte of blanks.
inline constexpr unsigned kMostWidth = 256;

// printf's number directives %[flags][width][.precision] with d, i, u, x, X or o, filled in turn
// with the numbers as printf fills them from an int; "%%" is one '%'.
template <class Char>
std::basic_string<Char> Numbers(std::basic_string_view<Char> text,
                                std::span<const std::int32_t> numbers);

// printf's text directive %[-][width][.precision]s, filled in turn with the texts; "%%" is one
// '%'.
template <class Char>
std::basic_string<Char> Texts(std::basic_string_view<Char> text,
                              std::span<const std::basic_string_view<Char>> texts);

// The numbered places %1 to %9, each filled with its argument as often as it occurs; every other
// '%' (a "%%" too) stays as it is.
template <class Char>
std::basic_string<Char> Numbered(std::basic_string_view<Char> text,
                                 std::span<const std::basic_string_view<Char>> arguments);

inline std::string Numbers(std::string_view text, std::initializer_list<std::int32_t> numbers) {
    return Numbers<char>(text, std::span(numbers.begin(), numbers.size()));
}
inline std::string Texts(std::string_view text, std::initializer_list<std::string_view> texts) {
    return Texts<char>(text, std::span(texts.begin(), texts.size()));
}
inline std::string Numbered(std::string_view text,
                            std::initializer_list<std::string_view> arguments) {
    return Numbered<char>(text, std::span(arguments.begin(), arguments.size()));
}

} // namespace SafeFormat
