#include "mpeg_file.h"

#include <memory>

#include "file_failure.h"
#include "file_stream.h"

namespace tandrel::id3 {

TMpegFile::TMpegFile() = default;

TMpegFile::~TMpegFile() = default;

void TMpegFile::LoadFromFile(const std::string& FileName)
{
    std::unique_ptr<TFileStream> file;
    bool missing = false;
    try {
        file = TFileStream::Open(FileName, TFileOpenMode::fmOpenReadShareDenyWrite);
        // errno tells why, and only until the next call that fails.
        missing = !file && OpenFailedForMissingFile();
    } catch (...) {
        RethrowUnlessFileFailure();
    }
    FID3v1Result = FID3v1.LoadFromOpenFile(file.get(), missing, FileName);
    FID3v2Result = FID3v2.LoadFromOpenFile(file.get(), FileName);
    // Closed before anything else happens: the lock it holds would keep a save from rewriting the file.
    file.reset();
    // The running time of audio without a frame count is counted from its bytes, which end where the
    // ID3v1 tag begins; the tag was read from this very open, so the file need not be opened again.
    FID3v2.SetID3v1TrailerSize(HasID3v1() && FID3v1.Loaded ? static_cast<int64_t>(FID3v1.LyricsSize()) + 128 : 0);
    FAudio.PlayTime = FID3v2.PlayTime();
    FAudio.BitRate = FID3v2.BitRate();
    FAudio.VBR = FID3v2.MPEGInfo.VBR;
}

}  // namespace tandrel::id3
