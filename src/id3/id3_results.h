#pragma once

#include <iosfwd>
#include <type_traits>

namespace tandrel::id3 {

// What the tag operations answer, one type per family of operations. The numbers are part of the
// interface (the tag editor shows them, qvtag prints them), so every value is fixed; callers compare
// names and take the number only with ResultCode when they show it.

// TID3v1Tag::LoadFromFile, LoadFromStream and LoadLyricsTag.
enum class TID3v1LoadResult : int {
    Loaded = 0,
    // The file is not there, or is no regular file (a folder, a FIFO, a device).
    FileMissing = 3,
    // The tag or its Lyrics3 block could not be read; the object is cleared.
    ReadFailed = 4,
    // No "TAG" where the tag belongs (no Lyrics3 block, for LoadLyricsTag), or the file is there
    // but cannot be opened.
    NoTag = 65535,
};

// TID3v1Tag::SaveToFile and SaveToStream.
enum class TID3v1SaveResult : int {
    Saved = 0,
    // The file could be neither opened for writing nor created.
    OpenFailed = 3,
    // The last 128 bytes, where an old tag would be, could not be read.
    ReadFailed = 4,
    WriteFailed = 5,
};

// TID3v2Tag::LoadFromFile, LoadFromStream and LoadTagFromStream.
enum class TID3v2LoadResult : int {
    Loaded = 0,
    NoTag = 1,
    // The file does not exist, is no regular file, or cannot be opened for reading.
    OpenFailed = 4,
    // The major version is below 2 or above 4; the object keeps the version bytes read.
    UnsupportedVersion = 8,
    HeaderReadFailed = 65535,
};

// TID3v2Tag::SaveToFile, SaveTagToStream and TID3v2Frames::WriteAllFrames. Only WriteFailed and
// UnexpectedFailure can leave the file changed, and only by a partly written tag in place.
enum class TID3v2SaveResult : int {
    Saved = 0,
    NoFrames = 2,
    // No frame with a valid identifier has content.
    NoFrameContent = 3,
    // The file cannot be opened for reading and writing, or is no regular file.
    OpenFailed = 4,
    // Reading the file to decide how to write it failed.
    ExamineFailed = 5,
    WriteFailed = 6,
    // A WAVE, AIFF, RF64, DSF or DFF file: this library does not write into containers.
    ContainerNotWritten = 7,
    // The major version is not 2, 3 or 4.
    UnsupportedVersion = 8,
    // The file must be rewritten, but another process has it open.
    FileInUse = 11,
    // The tag was not read whole when it was loaded (a frame the reader could not follow): saving it
    // would drop the frames after that point, so the file is left as it is.
    PartlyRead = 12,
    UnexpectedFailure = 65535,
};

template <class Result>
concept TagResult = std::is_same_v<Result, TID3v1LoadResult> || std::is_same_v<Result, TID3v1SaveResult> ||
    std::is_same_v<Result, TID3v2LoadResult> || std::is_same_v<Result, TID3v2SaveResult>;

// The number of a result, for showing it.
template <TagResult Result>
constexpr int ResultCode(Result Value)
{
    return static_cast<int>(Value);
}

// The enumerator's name ("NoTag"), or "unknown" for a value outside the list.
const char* ResultName(TID3v1LoadResult Value);
const char* ResultName(TID3v1SaveResult Value);
const char* ResultName(TID3v2LoadResult Value);
const char* ResultName(TID3v2SaveResult Value);

// Name and number, "NoTag (65535)": what test failures and logs show.
std::ostream& operator<<(std::ostream& Out, TID3v1LoadResult Value);
std::ostream& operator<<(std::ostream& Out, TID3v1SaveResult Value);
std::ostream& operator<<(std::ostream& Out, TID3v2LoadResult Value);
std::ostream& operator<<(std::ostream& Out, TID3v2SaveResult Value);

}  // namespace tandrel::id3
