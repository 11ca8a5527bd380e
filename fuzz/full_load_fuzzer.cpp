// A whole load of arbitrary bytes: tag, stream info and running time, through the buffered window
// and without it. Both must measure the same audio.
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "id3v2_tag.h"
#include "memory_stream.h"

using namespace tandrel::id3;

namespace {

bool SameAudio(TID3v2Tag& A, TID3v2Tag& B)
{
    const TMPEGHeader& a = A.MPEGInfo;
    const TMPEGHeader& b = B.MPEGInfo;
    const double ta = A.PlayTime(), tb = B.PlayTime();
    return A.SourceFileType() == B.SourceFileType() && A.BitRate() == B.BitRate() && A.APEv2TagSize == B.APEv2TagSize &&
           a.Position == b.Position && a.Header == b.Header && a.FrameSize == b.FrameSize && a.VBR == b.VBR &&
           a.FrameCount == b.FrameCount && a.Bytes == b.Bytes && a.EncoderDelay == b.EncoderDelay &&
           a.EncoderPadding == b.EncoderPadding && a.EncoderShortVersionString == b.EncoderShortVersionString &&
           (ta == tb || (std::isnan(ta) && std::isnan(tb)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const std::vector<uint8_t> bytes(Data, Data + Size);
    TID3v2Tag buffered, plain;
    TMemoryStream s1(bytes), s2(bytes);
    const TID3v2LoadResult r1 = buffered.LoadFromStream(s1, true);
    const TID3v2LoadResult r2 = plain.LoadFromStream(s2, false);
    if (r1 != r2 || !SameAudio(buffered, plain))
        std::abort();
    const double seconds = buffered.PlayTime();
    if (std::isnan(seconds))
        std::abort();
    const TMPEGHeader& info = buffered.MPEGInfo;
    if (buffered.SourceFileType() == TSourceFileType::sftMPEG && buffered.ParseAudioAttributes) {
        // A frame was confirmed: it lies inside the stream and has a size.
        if (info.Position < 0 || info.Position >= static_cast<int64_t>(Size) || info.FrameSize <= 0 ||
            info.SampleRate == 0)
            std::abort();
    }
    if (buffered.APEv2TagSize < 0)
        std::abort();
    return 0;
}
