/*
 * Reads and writes the 128-byte ID3v1 tag at the end of a stream, and reads a Lyrics3 v2 block
 * lying just before it. Loading runs LoadFromFile, then LoadFromOpenFile, then LoadFromStream, and
 * each of them clears the object first. LoadFromStream decodes the fixed fields; when the nine
 * bytes in front of the tag are the Lyrics3 end marker, it calls LoadLyricsTag, whose extended
 * fields can replace a cut-short title, artist or album. Saving runs SaveToFile, then
 * SaveToStream, which overwrites an existing tag in place or appends a new one and leaves any
 * Lyrics3 block untouched.
 */
#include "id3v1_tag.h"

#include <algorithm>
#include <cstring>

#include "file_failure.h"
#include "file_stream.h"
#include "file_system.h"
#include "id3v1_genres.h"
#include "unicode.h"
#include "windows1252.h"

namespace tandrel::id3 {

namespace {

constexpr int TagSize = 128;
// The Lyrics3 v2 footer: six size digits, then "LYRICS200", directly in front of the tag.
constexpr int LyricsEndOffset = 137;
// The size digits sit 128 + 9 + 6 = 143 bytes from the end, which is the smallest stream that can
// hold the footer.
constexpr int LyricsSizeOffset = 143;

// Reads exactly Count ASCII decimal digits; false for anything else, including a short read.
bool ReadDigits(TStream& Stream, int Count, uint32_t& Value)
{
    char digits[8] = {};
    if (!Stream.ReadBuffer(digits, Count))
        return false;
    Value = 0;
    for (int i = 0; i < Count; ++i) {
        if (digits[i] < '0' || digits[i] > '9')
            return false;
        Value = Value * 10 + static_cast<uint32_t>(digits[i] - '0');
    }
    return true;
}

// The buffer holds up to 16 bytes. On a match the stream is left just past the marker, and
// LoadLyricsTag reads its first field from there.
bool ReadMarker(TStream& Stream, int64_t Position, const char* Marker)
{
    const size_t n = std::strlen(Marker);
    if (Position < 0)
        return false;
    Stream.SetPosition(Position);
    char got[16] = {};
    return Stream.ReadBuffer(got, static_cast<int64_t>(n)) && std::memcmp(got, Marker, n) == 0;
}

// A field that is empty, or that the extended text contains, is replaced. A title cut to 30
// characters gives way to the full title from ETT, but a different ETT text is ignored.
void ReplaceIfContained(std::u16string& Field, const std::u16string& Data)
{
    if (Field.empty() || Data.find(Field) != std::u16string::npos)
        Field = Data;
}

}  // namespace

TID3v1Tag::TID3v1Tag()
{
    Clear();
}

TID3v1Tag::~TID3v1Tag() = default;

// Only loaded contents are reset. Settings such as ReturnANSIText, TrimText or
// PreserveFileDateTime keep their values across loads.
void TID3v1Tag::Clear()
{
    SourceFileName.clear();
    Title.clear();
    Artist.clear();
    Album.clear();
    Year.clear();
    Comment.clear();
    Genre.clear();
    TrackString.clear();
    Loaded = false;
    Revision1 = false;
    Track = 0;
    while (!LyricsFrames.empty())
        LyricsFrames.pop_back();
    FLyricsTagSize = 0;
    FFileSize = 0;
}

// The frame is owned through a unique_ptr, so the returned reference stays valid when more frames
// are added.
TID3LyricsFrame& TID3v1Tag::AddLyricsFrame(const std::u16string& ID)
{
    auto frame = std::make_unique<TID3LyricsFrame>();
    frame->Parent = this;
    frame->ID = ID;
    LyricsFrames.push_back(std::move(frame));
    return *LyricsFrames.back();
}

std::u16string TID3v1Tag::DecodeField(const uint8_t* Bytes, size_t Length) const
{
    // A field ends at its first zero byte or after Length bytes, whichever comes first.
    const auto* end = std::find(Bytes, Bytes + Length, 0);
    const std::string_view raw(reinterpret_cast<const char*>(Bytes), static_cast<size_t>(end - Bytes));
    return ReturnANSIText ? AnsiToUnicode(raw) : Latin1ToUtf16(raw);
}

TID3v1LoadResult TID3v1Tag::LoadFromFile(const std::string& FileName)
{
    Clear();
    try {
        const auto file = TFileStream::Open(FileName, TFileOpenMode::fmOpenReadShareDenyWrite);
        // Only a failed open is examined, which separates FileMissing from a file that exists but
        // cannot be opened; the latter ends as NoTag.
        const bool missing = !file && OpenFailedForMissingFile();
        return LoadFromOpenFile(file.get(), missing, FileName);
    } catch (...) {
        RethrowUnlessFileFailure();
        Clear();
        return TID3v1LoadResult::NoTag;
    }
}

TID3v1LoadResult TID3v1Tag::LoadFromOpenFile(TFileStream* File, bool FileMissing, const std::string& FileName)
{
    Clear();
    if (!File)
        return FileMissing ? TID3v1LoadResult::FileMissing : TID3v1LoadResult::NoTag;
    try {
        const TID3v1LoadResult result = LoadFromStream(*File);
        // LoadFromStream clears SourceFileName through Clear, so it is set only here, after a load
        // that succeeded.
        if (result == TID3v1LoadResult::Loaded)
            SourceFileName = FileName;
        return result;
    } catch (...) {
        RethrowUnlessFileFailure();
        Clear();
        return TID3v1LoadResult::NoTag;
    }
}

TID3v1LoadResult TID3v1Tag::LoadFromStream(TStream& TagStream)
{
    Loaded = false;
    Clear();
    try {
        FFileSize = TagStream.GetSize();
        // The Lyrics3 end marker right in front of the tag comes with the same read.
        uint8_t tail[LyricsEndOffset] = {};
        // tag points 9 bytes into tail, so a single 137-byte read returns both the marker and the
        // tag.
        uint8_t* const tag = tail + (LyricsEndOffset - TagSize);
        const bool withMarker = FFileSize >= LyricsEndOffset;
        if (withMarker) {
            TagStream.SetPosition(FFileSize - LyricsEndOffset);
            TagStream.Read(tail, LyricsEndOffset);
        } else {
            // A stream shorter than 137 bytes cannot hold the marker; it reads its last 128 bytes,
            // or from 0 if it is shorter, into the zero-filled buffer.
            TagStream.SetPosition(FFileSize <= TagSize ? 0 : FFileSize - TagSize);
            TagStream.Read(tag, TagSize);
        }
        if (std::memcmp(tag, "TAG", 3) != 0)
            return TID3v1LoadResult::NoTag;

        Title = DecodeField(tag + 3, 30);
        Artist = DecodeField(tag + 33, 30);
        Album = DecodeField(tag + 63, 30);
        Year = DecodeField(tag + 93, 4);
        // In ID3v1.1 byte 125 is zero, so the comment stops at 28 characters and never includes
        // the track byte.
        Comment = DecodeField(tag + 97, 30);
        Genre = TreatUnknownGenresAsOther ? GenreIndexToTextOrOther(tag[127]) : GenreIndexToText(tag[127]);
        if (TrimText) {
            for (auto* text : {&Title, &Artist, &Album, &Year, &Comment, &Genre})
                *text = TrimControls(*text);
        }
        // A zero before the last comment byte is what marks ID3v1.1, even when the track is 0.
        if (tag[125] != 0) {
            Track = 0;
            TrackString.clear();
            Revision1 = false;
        } else {
            Track = tag[126];
            const std::string digits = std::to_string(Track);
            TrackString.assign(digits.begin(), digits.end());
            Revision1 = true;
        }
        // Only ReadFailed from the block discards the tag. NoTag, for example when "LYRICSBEGIN"
        // is not where the size digits point, keeps the ID3v1 fields, and the result is still
        // Loaded.
        const bool lyrics = withMarker && std::memcmp(tail, "LYRICS200", 9) == 0;
        if (lyrics && LoadLyricsTag(TagStream) == TID3v1LoadResult::ReadFailed) {
            Clear();
            return TID3v1LoadResult::ReadFailed;
        }
        Loaded = true;
        return TID3v1LoadResult::Loaded;
    } catch (...) {
        RethrowUnlessFileFailure();
        Clear();
        return TID3v1LoadResult::ReadFailed;
    }
}

TID3v1LoadResult TID3v1Tag::LoadLyricsTag(TStream& TagStream)
{
    const int64_t size = TagStream.GetSize();
    if (size < LyricsSizeOffset || !ReadMarker(TagStream, size - LyricsEndOffset, "LYRICS200"))
        return TID3v1LoadResult::NoTag;
    uint32_t blockSize = 0;
    TagStream.SetPosition(size - LyricsSizeOffset);
    if (!ReadDigits(TagStream, 6, blockSize))
        return TID3v1LoadResult::ReadFailed;
    // The size digits count from "LYRICSBEGIN" up to themselves; the block adds them and the
    // "LYRICS200" marker.
    FLyricsTagSize = blockSize + 15;
    // Digits 000100 give FLyricsTagSize 115, so "LYRICSBEGIN" must start 243 bytes before the end,
    // 100 bytes ahead of the digits.
    if (!ReadMarker(TagStream, size - (static_cast<int64_t>(FLyricsTagSize) + TagSize), "LYRICSBEGIN"))
        return TID3v1LoadResult::NoTag;

    TID3v1LoadResult result = TID3v1LoadResult::NoTag;
    // The fields run from just past "LYRICSBEGIN" up to the size digits. Each field is a 3-byte
    // ID, a 5-digit size, then its data.
    const int64_t fieldsEnd = size - LyricsSizeOffset;
    do {
        char id[3] = {};
        uint32_t fieldSize = 0;
        if (!TagStream.ReadBuffer(id, 3) || !ReadDigits(TagStream, 5, fieldSize))
            return TID3v1LoadResult::ReadFailed;
        TID3LyricsFrame& frame = AddLyricsFrame(Latin1ToUtf16(std::string_view(id, 3)));
        // Bytes claimed beyond the end of the stream read as zero; five digits bound the field.
        std::string data(fieldSize, '\0');
        TagStream.Read(data.data(), fieldSize);
        // Each byte becomes one code unit, as TID3LyricsFrame expects, whatever ReturnANSIText is
        // set to.
        frame.Data = Latin1ToUtf16(data);
        if (frame.ID == u"IND") {
            // A '1' in the second character of IND marks timestamps, and a '1' in the third
            // inhibits random selection. A field too short to reach that character leaves the flag
            // false.
            LyricsHasTimeStamp = frame.Data.size() > 1 && frame.Data[1] == u'1';
            InhibitTracksForRandomSelection = frame.Data.size() > 2 && frame.Data[2] == u'1';
        } else if (frame.ID == u"EAL") {
            ReplaceIfContained(Album, frame.Data);
        } else if (frame.ID == u"EAR") {
            ReplaceIfContained(Artist, frame.Data);
        } else if (frame.ID == u"ETT") {
            ReplaceIfContained(Title, frame.Data);
        }
        result = TID3v1LoadResult::Loaded;
    } while (TagStream.Position() < fieldsEnd);
    return result;
}

TID3v1SaveResult TID3v1Tag::SaveToFile(const std::string& FileName)
{
    filesys::TFileStatus before;
    // The times are read before opening, because writing changes them.
    const bool keepTime = PreserveFileDateTime && filesys::GetStatus(FileName, before);
    TID3v1SaveResult result;
    {
        std::unique_ptr<TFileStream> file;
        try {
            file = TFileStream::Open(FileName, FileExists(FileName) ? TFileOpenMode::fmOpenReadWriteShareDenyWrite
                                                                    : TFileOpenMode::fmCreateShareDenyWrite);
        } catch (...) {
            RethrowUnlessFileFailure();
        }
        if (!file)
            return TID3v1SaveResult::OpenFailed;
        result = SaveToStream(*file);
        if (result == TID3v1SaveResult::Saved)
            SourceFileName = FileName;
    }
    if (keepTime)
        filesys::RestoreTimes(FileName, before);
    return result;
}

TID3v1SaveResult TID3v1Tag::SaveToStream(TStream& TagStream)
{
    uint8_t old[TagSize] = {};
    int64_t size;
    try {
        size = TagStream.GetSize();
        TagStream.SetPosition(size <= TagSize ? 0 : size - TagSize);
        TagStream.Read(old, TagSize);
    } catch (...) {
        RethrowUnlessFileFailure();
        return TID3v1SaveResult::ReadFailed;
    }
    try {
        // The size test stops a stream shorter than 128 bytes that starts with "TAG" from being
        // overwritten at 0. Such a stream gets the new tag appended.
        if (std::memcmp(old, "TAG", 3) == 0 && size >= TagSize)
            TagStream.SetPosition(size - TagSize);
        else
            TagStream.Seek(0, TSeekOrigin::soEnd);

        uint8_t tag[TagSize] = {};
        std::memcpy(tag, "TAG", 3);
        // Text longer than its field is cut to fit, and any unused bytes stay zero. Without
        // SetANSIText only the low byte of each UTF-16 unit is kept: U+0141 is written as 0x41.
        const auto put = [&](const std::u16string& text, int offset, size_t length) {
            if (SetANSIText) {
                const std::string bytes = UnicodeToAnsi(text);
                std::memcpy(tag + offset, bytes.data(), std::min(length, bytes.size()));
            } else {
                for (size_t i = 0; i < std::min(length, text.size()); ++i)
                    tag[offset + i] = static_cast<uint8_t>(text[i] & 0xFF);
            }
        };
        put(Title, 3, 30);
        put(Artist, 33, 30);
        put(Album, 63, 30);
        put(Year, 93, 4);
        put(Comment, 97, 30);
        // An unknown name is stored as 12, and "300" is stored as 44.
        tag[127] = GenreTextToIndex(Genre);
        // A comment of at most 28 bytes leaves byte 125 zero, which makes the tag ID3v1.1, and
        // Track goes to byte 126 even when it is 0. A longer comment fills byte 125, and no track
        // is stored.
        if (tag[125] == 0)
            tag[126] = Track;
        TagStream.WriteBuffer(tag, TagSize);
        return TID3v1SaveResult::Saved;
    } catch (...) {
        RethrowUnlessFileFailure();
        return TID3v1SaveResult::WriteFailed;
    }
}

}  // namespace tandrel::id3
