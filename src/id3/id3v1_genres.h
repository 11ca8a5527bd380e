#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::id3 {

// The ID3v1 genre names, indexes 0 to 191, spelled exactly as they are compared and written.
extern const std::array<std::u16string_view, 192> ID3v1Genres;

// 0 to 191: the table name; 255: empty (no genre); 192 to 254: the number in decimal.
std::u16string GenreIndexToText(uint8_t Index);
// 0 to 191: the table name; anything else: "Other".
std::u16string GenreIndexToTextOrOther(uint8_t Index);
// A decimal number gives its low byte; otherwise the exact, case-sensitive table name; otherwise
// 12 ("Other").
uint8_t GenreTextToIndex(std::u16string_view Text);

}  // namespace tandrel::id3
