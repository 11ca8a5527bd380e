#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace tandrel::id3 {

// A frame identifier in file order; a version 2.2 identifier fills three bytes and leaves 0.
using TFrameID = std::array<uint8_t, 4>;
// An ISO 639-2 language code as stored.
using TLanguageID = std::array<uint8_t, 3>;

enum class TSourceFileType { sftUnknown, sftMPEG, sftWAVE, sftRF64, sftAIFF, sftDSF, sftDFF };
enum class TAPICTextEncoding { ateUnicode, ateUTF8, ateANSI };
enum class TID3v2WriteVersion { sfid3v2NoChange, sfid3v23, sfid3v24 };

const char* SourceFileTypeName(TSourceFileType Type);

// Big-endian, 7 bits per byte; the high bit of every byte is ignored.
uint32_t SyncSafeToInt(const uint8_t Bytes[4]);
uint32_t SyncSafeToInt(uint32_t Coded);
uint32_t ReadBigEndian(const uint8_t* Bytes, int Count);
// The low 28 bits of Value as four 7-bit groups, most significant first, as a big-endian number.
uint32_t IntToSyncSafe(uint32_t Value);

// Upper-case letters and digits only; three bytes are tested for a version 2.2 identifier. This
// is the only padding detection a tag has.
bool IsValidFrameID(const TFrameID& ID, bool Version22 = false);
// The first four characters, one byte each; missing characters give 0. A character above 255
// raises std::out_of_range.
TFrameID TextToFrameID(std::u16string_view Text);
TFrameID TextToFrameID(std::string_view Text);
// The identifier as text, up to its first 0 byte.
std::string FrameIDToText(const TFrameID& ID);
bool FrameIDIs(const TFrameID& ID, const char (&Text)[5]);

// Each byte that is not 0, as the character of the same code.
std::u16string LanguageIDToText(const TLanguageID& LanguageID);
// Three spaces, overwritten by the low bytes of the first three characters.
TLanguageID TextToLanguageID(std::u16string_view Text);
constexpr TLanguageID DefaultLanguageID = {0x20, 0x20, 0x20};

}  // namespace tandrel::id3
