#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "id3_lyrics_frame.h"
#include "id3_results.h"
#include "stream.h"

namespace tandrel::id3 {

class TFileStream;

// The 128-byte ID3v1 (and v1.1) tag at the end of a file, plus a Lyrics3 v2 block in front of it,
// which is read but never written. Operations answer with result codes (id3_results.h) and do not
// raise for what a file holds or for failing I/O.
class TID3v1Tag {
public:
    TID3v1Tag();
    ~TID3v1Tag();
    TID3v1Tag(const TID3v1Tag&) = delete;
    TID3v1Tag& operator=(const TID3v1Tag&) = delete;

    void Clear();
    TID3v1LoadResult LoadFromFile(const std::string& FileName);
    // LoadFromFile on a file the caller opened for reading, so that one open serves more than this
    // tag. File is null when that open failed; FileMissing then tells whether it failed because the
    // file is not there or is no regular file (OpenFailedForMissingFile, asked right after the open).
    TID3v1LoadResult LoadFromOpenFile(TFileStream* File, bool FileMissing, const std::string& FileName);
    TID3v1LoadResult LoadFromStream(TStream& TagStream);
    // Loaded when at least one field was read, NoTag when there is no block, ReadFailed when a size
    // field does not hold decimal digits (which fails the whole tag load).
    TID3v1LoadResult LoadLyricsTag(TStream& TagStream);
    TID3LyricsFrame& AddLyricsFrame(const std::u16string& ID);
    TID3v1SaveResult SaveToFile(const std::string& FileName);
    TID3v1SaveResult SaveToStream(TStream& TagStream);

    uint32_t LyricsSize() const { return FLyricsTagSize; }
    int64_t FileSize() const { return FFileSize; }

    std::string SourceFileName;
    bool Loaded = false;
    bool Revision1 = false;
    std::u16string Title;
    std::u16string Artist;
    std::u16string Album;
    std::u16string Year;
    std::u16string Comment;
    uint8_t Track = 0;
    std::u16string TrackString;
    std::u16string Genre;
    std::vector<std::unique_ptr<TID3LyricsFrame>> LyricsFrames;
    bool LyricsHasTimeStamp = false;
    bool InhibitTracksForRandomSelection = false;

    bool TrimText = true;
    bool TreatUnknownGenresAsOther = false;
    bool ReturnANSIText = true;
    bool SetANSIText = true;
    bool PreserveFileDateTime = false;

private:
    std::u16string DecodeField(const uint8_t* Bytes, size_t Length) const;

    uint32_t FLyricsTagSize = 0;
    int64_t FFileSize = 0;
};

}  // namespace tandrel::id3
