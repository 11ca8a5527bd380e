#pragma once

// Byte builders for tag fixtures: the smallest buffers that show a behaviour, written out in the
// test next to what they must read as.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace tagtest {

using Bytes = std::vector<uint8_t>;

inline Bytes B(std::initializer_list<int> Values)
{
    Bytes out;
    for (const int v : Values)
        out.push_back(static_cast<uint8_t>(v));
    return out;
}

inline Bytes S(std::string_view Text)
{
    return Bytes(Text.begin(), Text.end());
}

inline Bytes operator+(Bytes A, const Bytes& Other)
{
    A.insert(A.end(), Other.begin(), Other.end());
    return A;
}

inline Bytes Zeros(size_t Count)
{
    return Bytes(Count, 0);
}

inline Bytes BigEndian(uint32_t Value, int Count = 4)
{
    Bytes out;
    for (int i = Count - 1; i >= 0; --i)
        out.push_back(static_cast<uint8_t>(Value >> (8 * i)));
    return out;
}

inline Bytes SyncSafe(uint32_t Value)
{
    return B({int((Value >> 21) & 0x7F), int((Value >> 14) & 0x7F), int((Value >> 7) & 0x7F), int(Value & 0x7F)});
}

// Version 2.3 frame: plain big-endian size of the data that follows the header.
inline Bytes Frame23(std::string_view Id, const Bytes& Data, uint16_t Flags = 0)
{
    return S(Id) + BigEndian(static_cast<uint32_t>(Data.size())) + B({Flags >> 8, Flags & 0xFF}) + Data;
}

// Version 2.4 frame: sync-safe size.
inline Bytes Frame24(std::string_view Id, const Bytes& Data, uint16_t Flags = 0)
{
    return S(Id) + SyncSafe(static_cast<uint32_t>(Data.size())) + B({Flags >> 8, Flags & 0xFF}) + Data;
}

// Version 2.4 frame with a plain big-endian size, as some writers put it where a sync-safe one
// belongs. The two readings differ once the data reaches 128 bytes.
inline Bytes Frame24Plain(std::string_view Id, const Bytes& Data, uint16_t Flags = 0)
{
    return Frame23(Id, Data, Flags);
}

// Version 2.2 frame: three-character id, three-byte size.
inline Bytes Frame22(std::string_view Id, const Bytes& Data)
{
    return S(Id) + BigEndian(static_cast<uint32_t>(Data.size()), 3) + Data;
}

// A tag header whose size covers Body plus Padding zero bytes.
inline Bytes Tag(int Major, int Flags, const Bytes& Body, size_t Padding = 0)
{
    return S("ID3") + B({Major, 0, Flags}) + SyncSafe(static_cast<uint32_t>(Body.size() + Padding)) + Body +
           Zeros(Padding);
}

// Unsynchronisation as a writer applies it: a 00 after every FF that is followed by 00, by a byte
// of E0 or more, or by nothing.
inline Bytes Unsync(const Bytes& Data)
{
    Bytes out;
    for (size_t i = 0; i < Data.size(); ++i) {
        out.push_back(Data[i]);
        if (Data[i] == 0xFF && (i + 1 == Data.size() || Data[i + 1] == 0 || Data[i + 1] >= 0xE0))
            out.push_back(0);
    }
    return out;
}

// Text as ISO-8859-1 bytes (each char16_t below 256).
inline Bytes Latin1(std::u16string_view Text)
{
    Bytes out;
    for (const char16_t c : Text)
        out.push_back(static_cast<uint8_t>(c));
    return out;
}

inline Bytes Utf16LE(std::u16string_view Text)
{
    Bytes out;
    for (const char16_t c : Text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    return out;
}

inline Bytes Utf16BE(std::u16string_view Text)
{
    Bytes out;
    for (const char16_t c : Text) {
        out.push_back(static_cast<uint8_t>(c >> 8));
        out.push_back(static_cast<uint8_t>(c & 0xFF));
    }
    return out;
}

// The 128-byte ID3v1 tag; Fields are cut or zero-padded to their widths. Track < 0 writes no
// track byte (the comment may then fill all 30 bytes).
struct V1Fields {
    std::string Title, Artist, Album, Year, Comment;
    int Track = -1;
    int Genre = 255;
};

inline Bytes Field(const std::string& Text, size_t Width)
{
    Bytes out(Text.begin(), Text.begin() + static_cast<long>(std::min(Text.size(), Width)));
    out.resize(Width, 0);
    return out;
}

inline Bytes V1Tag(const V1Fields& F)
{
    Bytes comment = Field(F.Comment, 30);
    if (F.Track >= 0) {
        comment[28] = 0;
        comment[29] = static_cast<uint8_t>(F.Track);
    }
    return S("TAG") + Field(F.Title, 30) + Field(F.Artist, 30) + Field(F.Album, 30) + Field(F.Year, 4) + comment +
           B({F.Genre});
}

// A Lyrics3 v2 block: "LYRICSBEGIN", the fields, the 6-digit size and "LYRICS200".
inline Bytes Lyrics3(const std::vector<std::pair<std::string, std::string>>& Fields)
{
    Bytes body = S("LYRICSBEGIN");
    for (const auto& [id, data] : Fields) {
        char size[8];
        std::snprintf(size, sizeof size, "%05zu", data.size());
        body = body + S(id) + S(size) + S(data);
    }
    char total[8];
    std::snprintf(total, sizeof total, "%06zu", body.size());
    return body + S(total) + S("LYRICS200");
}

// An MPEG audio frame: the four header bytes, Body at its start (a Xing or VBRI header), then zero
// bytes up to Size.
inline Bytes MpegFrame(const Bytes& Header, size_t Size, const Bytes& Body = {})
{
    Bytes out = Header + Body;
    out.resize(std::max(Size, out.size()), 0);
    return out;
}

// MPEG-1 Layer III, 128 kbit/s, 44100 Hz, stereo, no CRC: 417 bytes (418 with padding).
inline const Bytes Mpeg1Header = B({0xFF, 0xFB, 0x90, 0x00});
constexpr size_t Mpeg1FrameSize = 417;

// A Xing or Info header with a frame count and the LAME extension, whose delay/padding field is the
// three bytes Delay. Placed behind the 32 bytes of side information of a stereo MPEG-1 frame.
inline Bytes XingBody(const char* Marker, uint32_t Frames, const Bytes& Delay, size_t SideInfo = 32)
{
    return Zeros(SideInfo) + S(Marker) + BigEndian(1) + BigEndian(Frames) + S("LAME3.100") + B({0x24, 0x5A}) +
           Zeros(4) + Zeros(4) + B({0x00, 0x80}) + Delay + Zeros(12);
}

// An APEv2 footer claiming Size bytes (items plus footer).
inline Bytes ApeFooter(uint32_t Size)
{
    return S("APETAGEX") + B({0xD0, 0x07, 0, 0}) +
           B({int(Size & 0xFF), int(Size >> 8 & 0xFF), int(Size >> 16 & 0xFF), int(Size >> 24)}) + Zeros(4) + Zeros(4) +
           Zeros(8);
}

}  // namespace tagtest
