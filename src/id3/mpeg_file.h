#pragma once

#include <cstdint>
#include <string>

#include "id3_results.h"
#include "id3v1_tag.h"
#include "id3v2_tag.h"

namespace tandrel::id3 {

// What the audio after the tags measures, as a load leaves it.
struct TAudioProperties {
    // Running time in seconds; 0 when none was measured.
    double PlayTime = 0;
    // Kilobits per second: the first frame's, or the average over the file for VBR audio.
    int32_t BitRate = 0;
    bool VBR = false;
};

// An MPEG audio file read as a whole: its ID3v1 tag, its ID3v2 tag and the audio, all from one open
// of the file, which is closed again before LoadFromFile returns. Each tag answers exactly as its own
// LoadFromFile would on the same file; a save still goes through the tag's own SaveToFile.
class TMpegFile {
public:
    TMpegFile();
    ~TMpegFile();
    TMpegFile(const TMpegFile&) = delete;
    TMpegFile& operator=(const TMpegFile&) = delete;

    // Reads both tags and the audio of the file. Only a regular file is opened (see TFileStream);
    // anything else answers as a missing file.
    void LoadFromFile(const std::string& FileName);

    TID3v1LoadResult ID3v1Result() const { return FID3v1Result; }
    TID3v2LoadResult ID3v2Result() const { return FID3v2Result; }
    bool HasID3v1() const { return FID3v1Result == TID3v1LoadResult::Loaded; }
    bool HasID3v2() const { return FID3v2Result == TID3v2LoadResult::Loaded; }

    TID3v1Tag& ID3v1() { return FID3v1; }
    const TID3v1Tag& ID3v1() const { return FID3v1; }
    TID3v2Tag& ID3v2() { return FID3v2; }
    const TID3v2Tag& ID3v2() const { return FID3v2; }
    const TAudioProperties& Audio() const { return FAudio; }

private:
    TID3v1Tag FID3v1;
    TID3v2Tag FID3v2;
    // What a load before the first one answers: nothing was read.
    TID3v1LoadResult FID3v1Result = TID3v1LoadResult::NoTag;
    TID3v2LoadResult FID3v2Result = TID3v2LoadResult::OpenFailed;
    TAudioProperties FAudio;
};

}  // namespace tandrel::id3
