/*
 * Converts between the sync-safe and plain big-endian forms of header numbers, between frame or
 * language identifiers and text, and from TSourceFileType to its name. Each function depends only
 * on its arguments.
 */
#include "id3v2_types.h"

#include <cstring>
#include <stdexcept>

namespace tandrel::id3 {

const char* SourceFileTypeName(TSourceFileType Type)
{
    switch (Type) {
    case TSourceFileType::sftUnknown:
        return "sftUnknown";
    case TSourceFileType::sftMPEG:
        return "sftMPEG";
    case TSourceFileType::sftWAVE:
        return "sftWAVE";
    case TSourceFileType::sftRF64:
        return "sftRF64";
    case TSourceFileType::sftAIFF:
        return "sftAIFF";
    case TSourceFileType::sftDSF:
        return "sftDSF";
    case TSourceFileType::sftDFF:
        return "sftDFF";
    }
    // Reached only for a value outside the listed enumerators.
    return "sftUnknown";
}

uint32_t SyncSafeToInt(const uint8_t Bytes[4])
{
    // Example: bytes 00 00 02 01 give 2 << 7 | 1 = 257. Masking bit 7 means each byte adds at most
    // 7 bits, so the result fits in 28 bits.
    return (uint32_t(Bytes[0] & 0x7F) << 21) | (uint32_t(Bytes[1] & 0x7F) << 14) | (uint32_t(Bytes[2] & 0x7F) << 7) |
           uint32_t(Bytes[3] & 0x7F);
}

uint32_t SyncSafeToInt(uint32_t Coded)
{
    // The packed form from IntToSyncSafe is split back into bytes, most significant first, so
    // SyncSafeToInt(IntToSyncSafe(v)) equals v for v up to 0x0FFFFFFF.
    const uint8_t bytes[4] = {uint8_t(Coded >> 24), uint8_t(Coded >> 16), uint8_t(Coded >> 8), uint8_t(Coded)};
    return SyncSafeToInt(bytes);
}

uint32_t ReadBigEndian(const uint8_t* Bytes, int Count)
{
    uint32_t value = 0;
    // A Count above 4 shifts the first bytes out of the 32-bit result.
    for (int i = 0; i < Count; ++i)
        value = (value << 8) | Bytes[i];
    return value;
}

uint32_t IntToSyncSafe(uint32_t Value)
{
    // Example: 257 gives 0x00000201. Bits above the low 28 are dropped.
    return ((Value >> 21) & 0x7F) << 24 | ((Value >> 14) & 0x7F) << 16 | ((Value >> 7) & 0x7F) << 8 | (Value & 0x7F);
}

bool IsValidFrameID(const TFrameID& ID, bool Version22)
{
    const int n = Version22 ? 3 : 4;
    for (int i = 0; i < n; ++i) {
        const uint8_t c = ID[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

TFrameID TextToFrameID(std::u16string_view Text)
{
    TFrameID id{};
    for (size_t i = 0; i < 4 && i < Text.size(); ++i) {
        // The narrow overload below has no such check and takes each char's byte as it is.
        if (Text[i] > 255)
            throw std::out_of_range("frame identifier character above 255");
        id[i] = static_cast<uint8_t>(Text[i]);
    }
    return id;
}

TFrameID TextToFrameID(std::string_view Text)
{
    TFrameID id{};
    for (size_t i = 0; i < 4 && i < Text.size(); ++i)
        id[i] = static_cast<uint8_t>(Text[i]);
    return id;
}

std::string FrameIDToText(const TFrameID& ID)
{
    std::string text;
    for (const uint8_t c : ID) {
        // A version 2.2 identifier ends at its fourth byte 0, so it gives three characters.
        if (c == 0)
            break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

bool FrameIDIs(const TFrameID& ID, const char (&Text)[5])
{
    return std::memcmp(ID.data(), Text, 4) == 0;
}

std::u16string LanguageIDToText(const TLanguageID& LanguageID)
{
    std::u16string text;
    // Zero bytes are skipped wherever they lie, not only at the end.
    for (const uint8_t c : LanguageID)
        if (c != 0)
            text.push_back(c);
    return text;
}

TLanguageID TextToLanguageID(std::u16string_view Text)
{
    TLanguageID id = DefaultLanguageID;
    for (size_t i = 0; i < 3 && i < Text.size(); ++i)
        id[i] = static_cast<uint8_t>(Text[i] & 0xFF);
    return id;
}

}  // namespace tandrel::id3
