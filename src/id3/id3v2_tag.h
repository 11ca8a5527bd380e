#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "id3_results.h"
#include "id3v2_extended_header3.h"
#include "id3v2_extended_header4.h"
#include "id3v2_frames.h"
#include "id3v2_types.h"
#include "mpeg_header.h"
#include "stream.h"

namespace tandrel::id3 {

class TFileStream;

// The ID3v2 tag at the start of an audio file (versions 2.2, 2.3 and 2.4; 2.2 identifiers are
// turned into 2.3 ones while reading), together with the measured attributes of the audio after it.
// Loads and saves answer with the result codes of id3_results.h. Every save result but Saved leaves
// the file as it was, except a failure while overwriting a tag in place.
class TID3v2Tag : public TID3v2Frames {
public:
    TID3v2Tag();
    ~TID3v2Tag() override;

    void Clear();
    TID3v2LoadResult LoadFromFile(const std::string& FileName, bool Buffered = true);
    // LoadFromFile on a file the caller opened for reading (null when that open failed), read from its
    // start, so that one open serves more than this tag.
    TID3v2LoadResult LoadFromOpenFile(TFileStream* File, const std::string& FileName, bool Buffered = true);
    TID3v2LoadResult LoadFromStream(TStream& Stream, bool Buffered = true);
    TID3v2LoadResult LoadTagFromStream(TStream& Stream);
    bool RemoveUnsynchronisationOnAllFrames();

    // Writes the tag over the old one when it fits and leaves at most PaddingToWrite bytes free;
    // otherwise rewrites the whole file with PaddingToWrite bytes of fresh padding. A version 2.2
    // tag is saved as 2.3. A tag that was not read whole (see ReadWhole) is not written: PartlyRead.
    TID3v2SaveResult SaveToFile(const std::string& FileName, bool Buffered = true);
    // Header, frames and padding at the stream's position; PartlyRead, writing nothing, for a tag
    // that was not read whole.
    TID3v2SaveResult SaveTagToStream(TStream& Stream, uint32_t PaddingSizeToWrite);
    // Header, written frames and padding: what the header's size field counts, plus 10.
    uint64_t CalculateTagSize(uint32_t Padding) const;

    // Whether the last load read every frame of the declared tag, up to its padding (zero bytes up to
    // the end) or its end; also true when it found no tag at all, and after Clear. False when the load
    // stopped at something it could not follow before the end (a size that runs past the tag, an
    // identifier that is no frame's followed by anything but zero bytes, a frame whose content could
    // not be read or was skipped, the frame limit, a failing read) and after a failed load. A tag
    // that was not read whole is never saved: see PartlyRead.
    bool ReadWhole() const { return FReadWhole; }

    TSourceFileType SourceFileType() const { return FSourceFileType; }
    int64_t FileSize() const { return FFileSize; }
    // Running time in seconds, computed at the first read that finds it; 0 when none was measured.
    // The byte-count path needs the size of the file's ID3v1 trailer: the one given to
    // SetID3v1TrailerSize since the load, else it opens SourceFileName again to learn it.
    double PlayTime();
    // The bytes the ID3v1 tag and its Lyrics3 block take at the end of the file (0 for none), for a
    // caller that read them from the same open. Forgotten by the next load.
    void SetID3v1TrailerSize(int64_t Bytes) { FID3v1TrailerSize = Bytes; }
    int32_t BitRate() const { return FBitRate; }

    uint8_t MajorVersion = 3;
    uint8_t MinorVersion = 0;
    uint8_t Flags = 0;
    bool Unsynchronised = false;
    bool Compressed = false;
    bool ExtendedHeader = false;
    bool Experimental = false;
    bool FooterPresent = false;
    uint32_t CodedSize = 0;
    uint32_t Size = 0;
    int64_t FPosition = 0;
    std::unique_ptr<TID3v2ExtendedHeader3> ExtendedHeader3;
    std::unique_ptr<TID3v2ExtendedHeader4> ExtendedHeader4;
    uint32_t PaddingSize = 0;
    uint32_t PaddingToWrite = 4096;
    std::string SourceFileName;
    bool Loaded = false;
    bool FError = false;
    bool FWasUnsynchronised = false;
    // Frames read by the current load, sub-frames included (see MaxLoadedFrames).
    int FLoadedFrames = 0;

    // Settings.
    bool ParseAudioAttributes = true;
    bool TrimText = true;
    uint32_t BeginningSearchLength = 0;
    int32_t MPEGSearchLength = 4096;
    bool AutoRemoveUnsynchronisation = true;
    bool UseTLENForPlaytime = false;
    bool ParseCoverArts = true;
    TAPICTextEncoding APICTextEncodingToWrite = TAPICTextEncoding::ateUnicode;
    bool PreserveFileDateTime = false;
    TID3v2WriteVersion WriteVersion = TID3v2WriteVersion::sfid3v2NoChange;

    // Audio attributes, measured after the tag while loading.
    TMPEGHeader MPEGInfo;
    int32_t APEv2TagSize = 0;
    int64_t FSampleCount = 0;

private:
    // Frames report content they could not read.
    friend class TID3v2Frames;

    void ReadExtendedHeader(TStream& Stream);
    // The last step of every load: the first MPEG frame after the tag, its VBR header, an APEv2
    // tag at the end and the bitrate.
    void MeasureAudio(TStream& Stream);
    // SaveToFile once the file is open (File is null when it does not exist yet). A rewrite closes
    // File before the new file takes its place: Windows replaces no file its own process holds.
    struct TFileState;
    TID3v2SaveResult SaveToOpenFile(std::unique_ptr<TFileStream>& File, const std::string& FileName, bool Buffered,
                                    bool Exclusive, const TFileState* Before);
    TID3v2LoadResult LoadEmbeddedTag(TStream& Stream, int64_t Start);

    TSourceFileType FSourceFileType = TSourceFileType::sftUnknown;
    int64_t FFileSize = 0;
    bool FReadWhole = true;
    double FPlayTime = 0;
    int32_t FBitRate = 0;
    std::optional<int64_t> FID3v1TrailerSize;
};

}  // namespace tandrel::id3
