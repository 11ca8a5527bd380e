#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::id3 {

// One ID3v1 genre.
struct TID3v1Genre {
    // As it is compared and written.
    std::u16string_view Name;
    // How the tag editor's genre box has always spelled it, where that differs from Name. Such a
    // spelling is not a Name: an ID3v1 tag given it as its genre stores "Other", as it always has,
    // while an ID3v2 genre text keeps it as typed.
    std::u16string_view Spelling = {};
};

// The ID3v1 genres, indexes 0 to 191.
extern const std::array<TID3v1Genre, 192> ID3v1Genres;

// 0 to 191: the table name; 255: empty (no genre); 192 to 254: the number in decimal.
std::u16string GenreIndexToText(uint8_t Index);
// 0 to 191: the table name; anything else: "Other".
std::u16string GenreIndexToTextOrOther(uint8_t Index);
// The genre box's spelling of 0 to 191 (see TID3v1Genre); GenreIndexToText for anything else.
std::u16string GenreDisplayName(uint8_t Index);
// A decimal number gives its low byte; otherwise the exact, case-sensitive table name; otherwise
// 12 ("Other").
uint8_t GenreTextToIndex(std::u16string_view Text);

}  // namespace tandrel::id3
