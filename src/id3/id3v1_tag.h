#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "id3_lyrics_frame.h"
#include "stream.h"

namespace tandrel::id3 {

// The 128-byte ID3v1 (and v1.1) tag at the end of a file, plus a Lyrics3 v2 block in front of it,
// which is read but never written. Operations answer with result codes and never raise:
//   0 done; 3 file missing (load) or cannot be opened/created (save); 4 reading the tag or the
//   Lyrics3 block failed; 5 writing failed; 65535 no "TAG" found, or the file cannot be opened.
class TID3v1Tag {
public:
    TID3v1Tag();
    ~TID3v1Tag();
    TID3v1Tag(const TID3v1Tag&) = delete;
    TID3v1Tag& operator=(const TID3v1Tag&) = delete;

    void Clear();
    int LoadFromFile(const std::string& FileName);
    int LoadFromStream(TStream& TagStream);
    // 0 when at least one field was read, 65535 when there is no block, 4 when a size field does
    // not hold decimal digits (which fails the whole tag load).
    int LoadLyricsTag(TStream& TagStream);
    TID3LyricsFrame& AddLyricsFrame(const std::u16string& ID);
    int SaveToFile(const std::string& FileName);
    int SaveToStream(TStream& TagStream);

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
