/*
 * Finds an ID3v2 tag in a stream (at its start, at the spot a container parser reports, or by
 * searching the first BeginningSearchLength bytes), reads its header, optional extended header and
 * frames, then measures the MPEG audio after it. Calls run LoadFromFile, LoadFromOpenFile,
 * LoadFromStream, then LoadTagFromStream or LoadEmbeddedTag, with frames read through the
 * inherited LoadFrame. FReadWhole is the shared record of whether every frame was reached; each
 * load starts from Clear. PlayTime turns the measured attributes into seconds on first request and
 * caches them.
 */
#include "id3v2_tag.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "buffered_stream.h"
#include "container_tag.h"
#include "file_failure.h"
#include "file_stream.h"
#include "id3v1_tag.h"

namespace tandrel::id3 {

// Passing itself as root makes every frame and sub-frame read with this tag's version and
// settings.
TID3v2Tag::TID3v2Tag() : TID3v2Frames(this)
{
    Clear();
}

TID3v2Tag::~TID3v2Tag() = default;

// Returns every field to its default; FReadWhole starts true, so a cleared tag counts as read
// whole.
void TID3v2Tag::Clear()
{
    ClearFrames();
    Frames.reserve(1024);
    SourceFileName.clear();
    Loaded = false;
    MajorVersion = 3;
    MinorVersion = 0;
    Flags = 0;
    Unsynchronised = false;
    FWasUnsynchronised = false;
    Compressed = false;
    ExtendedHeader = false;
    Experimental = false;
    Size = 0;
    CodedSize = 0;
    PaddingSize = 0;
    FPosition = 0;
    PaddingToWrite = 4096;
    // Both extended headers are made anew, so no data from an earlier tag survives.
    ExtendedHeader3 = std::make_unique<TID3v2ExtendedHeader3>();
    ExtendedHeader4 = std::make_unique<TID3v2ExtendedHeader4>();
    MPEGInfo = TMPEGHeader();
    FPlayTime = 0;
    FBitRate = 0;
    FSampleCount = 0;
    FSourceFileType = TSourceFileType::sftUnknown;
    FFileSize = 0;
    FError = false;
    FLoadedFrames = 0;
    FReadWhole = true;
    APEv2TagSize = 0;
    // Without this, PlayTime could use the trailer size given for an earlier file.
    FID3v1TrailerSize.reset();
}

TID3v2LoadResult TID3v2Tag::LoadFromFile(const std::string& FileName, bool Buffered)
{
    // Cleared before the open, so a failed open leaves no state from an earlier load.
    Clear();
    // A missing file and one that cannot be opened answer alike, so the open itself tells.
    const std::unique_ptr<TFileStream> file = TFileStream::Open(FileName, TFileOpenMode::fmOpenReadShareDenyWrite);
    return LoadFromOpenFile(file.get(), FileName, Buffered);
}

TID3v2LoadResult TID3v2Tag::LoadFromOpenFile(TFileStream* File, const std::string& FileName, bool Buffered)
{
    if (!File) {
        Clear();
        // A file that could not be opened was not read, so the tag must not be saved over it.
        FReadWhole = false;
        return TID3v2LoadResult::OpenFailed;
    }
    // The load always starts at the file's beginning, wherever the caller left the position.
    File->SetPosition(0);
    const TID3v2LoadResult result = LoadFromStream(*File, Buffered);
    // Also without a tag: PlayTime may open the file again for its ID3v1 trailer.
    if (result == TID3v2LoadResult::Loaded || result == TID3v2LoadResult::NoTag)
        SourceFileName = FileName;
    return result;
}

TID3v2LoadResult TID3v2Tag::LoadFromStream(TStream& Stream, bool Buffered)
{
    Loaded = false;
    TID3v2LoadResult result = TID3v2LoadResult::NoTag;
    // The buffered wrapper lives outside the try so MeasureAudio can still read through it after
    // tag loading ends.
    std::optional<TBufferedStream> buffered;
    TStream* stream = &Stream;
    try {
        if (Buffered)
            stream = &buffered.emplace(Stream);
        Clear();
        FFileSize = stream->GetSize();
        const int64_t start = stream->Position();
        char magic[3] = {};
        // A stream shorter than three bytes leaves magic zeroed, so the comparison fails.
        stream->Read(magic, 3);
        if (std::memcmp(magic, "ID3", 3) == 0) {
            stream->SetPosition(start);
            result = LoadTagFromStream(*stream);
        } else {
            int64_t tagPosition = -1;
            if (FindContainerTag(*stream, start, FSourceFileType, tagPosition)) {
                // A container that was recognised but holds no ID3v2 tag reports a negative
                // position: NoTag.
                result = tagPosition >= 0 ? LoadEmbeddedTag(*stream, tagPosition) : TID3v2LoadResult::NoTag;
            } else if (BeginningSearchLength > 0) {
                stream->SetPosition(start);
                // The search window is clipped to what the stream still holds, e.g. 4096 wanted
                // with 1000 left reads 1000.
                const int64_t length = std::min<int64_t>(BeginningSearchLength, stream->Remaining());
                std::vector<char> lead(static_cast<size_t>(length));
                stream->Read(lead.data(), length);
                const std::string_view view(lead.data(), lead.size());
                const size_t hit = view.find("ID3");
                if (hit != std::string_view::npos) {
                    stream->SetPosition(start + static_cast<int64_t>(hit));
                    result = LoadTagFromStream(*stream);
                }
            }
        }
    } catch (...) {
        // Only a failing device or exhausted memory gets here; the parsers themselves do not raise
        // for content.
        RethrowUnlessFileFailure();
        // Loaded is set only at the end of LoadTagFromStream, so a tag already read keeps its
        // Loaded result.
        result = Loaded ? TID3v2LoadResult::Loaded : TID3v2LoadResult::HeaderReadFailed;
    }
    // A tag that was there but could not be read is no empty tag to start from.
    if (result != TID3v2LoadResult::Loaded && result != TID3v2LoadResult::NoTag)
        FReadWhole = false;
    // Kept before removal clears Unsynchronised, so the original state stays known.
    FWasUnsynchronised = Unsynchronised;
    if (AutoRemoveUnsynchronisation) {
        RemoveUnsynchronisationOnAllFrames();
        Unsynchronised = false;
    }
    // Measured whatever the tag reading gave: a file without a tag still has a running time.
    try {
        MeasureAudio(*stream);
    } catch (...) {
        RethrowUnlessFileFailure();
    }
    return result;
}

void TID3v2Tag::MeasureAudio(TStream& Stream)
{
    // Size counts the ten header bytes too; with no tag it is 0 and the search starts at the
    // stream's beginning.
    Stream.SetPosition(Size);
    // A container type found earlier rules out an MPEG stream.
    if (FSourceFileType != TSourceFileType::sftUnknown)
        return;
    if (!SeekFirstMPEGFrame(Stream, MPEGSearchLength))
        return;
    FSourceFileType = TSourceFileType::sftMPEG;
    // With attribute parsing off, the type is known but bitrate and running time stay 0.
    if (!ParseAudioAttributes)
        return;
    TMPEGHeader header;
    DecodeMPEGHeader(Stream, header);
    MPEGInfo = std::move(header);
    ReadVBRHeader(MPEGInfo, Stream);
    // Read after the frame, whose bytes are then still in the buffered window.
    APEv2TagSize = GetAPEv2TagSize(Stream);
    if (!MPEGInfo.VBR) {
        FBitRate = static_cast<int32_t>(MPEGInfo.BitRate);
        return;
    }
    // When the VBR header gave no frame count, FBitRate is still 0 here, so PlayTime answers 0 and
    // the first frame's bitrate is used.
    const double seconds = PlayTime();
    if (seconds == 0) {
        FBitRate = static_cast<int32_t>(MPEGInfo.BitRate);
        return;
    }
    // Bytes over seconds times 125 is kbit/s (bytes*8/1000/seconds): 4,000,000 audio bytes over
    // 200 s give 160; adding 0.5 before truncating rounds.
    const double average =
        std::trunc(static_cast<double>(FFileSize - MPEGInfo.Position - APEv2TagSize) / (seconds * 125) + 0.5);
    // A VBR header that claims a tiny running time for a large file gives an average no integer
    // holds; the first frame's bitrate is then the better guess.
    if (std::isfinite(average) && average >= std::numeric_limits<int32_t>::min() &&
        average <= std::numeric_limits<int32_t>::max())
        FBitRate = static_cast<int32_t>(average);
    else
        FBitRate = static_cast<int32_t>(MPEGInfo.BitRate);
}

double TID3v2Tag::PlayTime()
{
    // A result of 0 is not cached: each call tries again, e.g. once FBitRate has been set.
    if (FPlayTime != 0)
        return FPlayTime;
    if (UseTLENForPlaytime) {
        const std::u16string text = GetUnicodeText("TLEN");
        if (!text.empty()) {
            int64_t ms = 0;
            // Eighteen digits at most keep ms inside int64_t; a sign is allowed only as a first
            // character with digits after it. "215000" gives 215 seconds, "abc" gives 0 and falls
            // through to the MPEG measurement.
            bool number = text.size() <= 18;
            for (size_t i = 0; number && i < text.size(); ++i) {
                const char16_t c = text[i];
                if (i == 0 && (c == u'-' || c == u'+') && text.size() > 1)
                    continue;
                number = c >= u'0' && c <= u'9';
            }
            if (number) {
                for (const char16_t c : text)
                    if (c >= u'0' && c <= u'9')
                        ms = ms * 10 + (c - u'0');
                if (text[0] == u'-')
                    ms = -ms;
            }
            FPlayTime = static_cast<double>(ms) / 1000;
        }
    }
    if (FPlayTime == 0 && FSourceFileType == TSourceFileType::sftMPEG) {
        // No frame count from a VBR header: the running time is estimated from the audio bytes and
        // the bitrate.
        if (MPEGInfo.FrameCount <= 0) {
            // A load that found a tag it could not read keeps no file name, and then counts the bytes
            // up to the end of the file as audio.
            int64_t trailer = 0;
            if (!SourceFileName.empty()) {
                if (FID3v1TrailerSize) {
                    trailer = *FID3v1TrailerSize;
                } else {
                    TID3v1Tag v1;
                    if (v1.LoadFromFile(SourceFileName) == TID3v1LoadResult::Loaded && v1.Loaded)
                        trailer = static_cast<int64_t>(v1.LyricsSize()) + 128;
                }
            }
            // FBitRate is in kbit/s: 3,200,000 bytes at 128 give 3,200,000/128*8/1000 = 200
            // seconds.
            if (FBitRate < 1)
                FPlayTime = 0;
            else
                FPlayTime =
                    static_cast<double>(FFileSize - MPEGInfo.Position - trailer - APEv2TagSize) / FBitRate * 8 / 1000;
        } else {
            const int samples = MPEGSamplesPerFrame(MPEGInfo.Version, MPEGInfo.Layer);
            if (MPEGInfo.SampleRate != 0) {
                // Encoder delay and padding are samples that are not heard: 1000 frames of 1152
                // samples at 44100 Hz, with none of either, give about 26.1 seconds.
                const int64_t count = MPEGInfo.FrameCount * samples - MPEGInfo.EncoderDelay - MPEGInfo.EncoderPadding;
                FPlayTime = static_cast<double>(count) / MPEGInfo.SampleRate;
            }
        }
    }
    return FPlayTime;
}

TID3v2LoadResult TID3v2Tag::LoadEmbeddedTag(TStream& Stream, int64_t Start)
{
    // The container's reported position is checked for the tag's magic before any header is
    // parsed.
    Stream.SetPosition(Start);
    char magic[3] = {};
    if (!Stream.ReadBuffer(magic, 3) || std::memcmp(magic, "ID3", 3) != 0)
        return TID3v2LoadResult::NoTag;
    Stream.SetPosition(Start);
    return LoadTagFromStream(Stream);
}

TID3v2LoadResult TID3v2Tag::LoadTagFromStream(TStream& Stream)
{
    uint8_t header[10];
    // Each load starts as read whole; any step below that loses frames clears it.
    FReadWhole = true;
    const auto unread = [this](TID3v2LoadResult Result) {
        FReadWhole = false;
        return Result;
    };
    try {
        // Missing magic means no tag, which does not mark the tag as partly read.
        if (!Stream.ReadBuffer(header, 3) || std::memcmp(header, "ID3", 3) != 0)
            return TID3v2LoadResult::NoTag;
        if (!Stream.ReadBuffer(header + 3, 2))
            return unread(TID3v2LoadResult::HeaderReadFailed);
        MajorVersion = header[3];
        MinorVersion = header[4];
        if (MajorVersion > 4 || MajorVersion < 2)
            return unread(TID3v2LoadResult::UnsupportedVersion);
        if (!Stream.ReadBuffer(header + 5, 1))
            return unread(TID3v2LoadResult::HeaderReadFailed);
        Flags = header[5];
        // Bit 0x80 means unsynchronisation in every version; 0x40 means compression in 2.2 but an
        // extended header later.
        Unsynchronised = Flags & 0x80;
        if (MajorVersion == 2) {
            Compressed = Flags & 0x40;
        } else {
            ExtendedHeader = Flags & 0x40;
            Experimental = Flags & 0x20;
            FooterPresent = Flags & 0x10;
        }
        if (!Stream.ReadBuffer(header + 6, 4))
            return unread(TID3v2LoadResult::HeaderReadFailed);
        CodedSize = ReadBigEndian(header + 6, 4);
        // CodedSize keeps the raw field; Size decodes the synchsafe seven-bit bytes and adds the
        // ten header bytes: 00 00 02 01 gives 2*128+1 = 257, so Size 267.
        Size = SyncSafeToInt(header + 6) + 10;
        // The header's ten bytes are already read, so this is where the tag begins.
        FPosition = Stream.Position() - 10;
    } catch (...) {
        RethrowUnlessFileFailure();
        return unread(TID3v2LoadResult::HeaderReadFailed);
    }

    // May clear ExtendedHeader when a frame follows the header directly.
    if (ExtendedHeader)
        ReadExtendedHeader(Stream);
    // A tag of size 0 holds no frames: nothing is read past its end.
    const int64_t end = FPosition + Size;
    try {
        for (;;) {
            const int64_t frameStart = Stream.Position();
            if (frameStart >= end) {
                // Beyond the end, the last frame took bytes that are not the tag's.
                if (frameStart > end)
                    FReadWhole = false;
                break;
            }
            if (!LoadFrame(Stream)) {
                // After an identifier that is no frame's, only zero bytes up to the end are padding:
                // anything else may hold frames this reader could not reach.
                if (FReadWhole && !IsPadding(Stream, frameStart, end))
                    FReadWhole = false;
                break;
            }
        }
    } catch (...) {
        RethrowUnlessFileFailure();
        FReadWhole = false;
    }
    // Set even when frames were lost: ReadWhole tells callers whether the tag is complete.
    Loaded = true;
    return TID3v2LoadResult::Loaded;
}

// Short reads stop quietly, leaving the rest of the extended header at its defaults.
void TID3v2Tag::ReadExtendedHeader(TStream& Stream)
{
    try {
        const int64_t start = Stream.Position();
        TFrameID peek{};
        Stream.Read(peek.data(), 4);
        // Some writers set the flag without writing the header: when a frame starts right
        // here, believing the flag would swallow it.
        if (IsValidFrameID(peek)) {
            ExtendedHeader = false;
            Stream.SetPosition(start);
            return;
        }
        Stream.SetPosition(start);
        uint8_t b[6];
        if (MajorVersion == 3) {
            TID3v2ExtendedHeader3& ext = *ExtendedHeader3;
            if (!Stream.ReadBuffer(b, 6))
                return;
            ext.CodedSize = ReadBigEndian(b, 4);
            ext.Size = SyncSafeToInt(b);
            ext.Flags = static_cast<uint16_t>((b[4] << 8) | b[5]);
            ext.CRCPresent = ext.Flags & 0x8000;
            // The size includes the two flag bytes already read, so only the rest is loaded; a
            // size below 2 has nothing left.
            if (ext.Size < 2 || !ext.Data.LoadFrom(Stream, ext.Size - 2))
                return;
            // Tag-level unsynchronisation also covers these bytes, so they are restored before
            // use.
            if (Unsynchronised) {
                TMemoryStream restored;
                ext.Data.SetPosition(0);
                RemoveUnsyncFromStream(ext.Data, restored);
                ext.Data.Assign(std::move(restored.Bytes()));
            }
        } else if (MajorVersion == 4) {
            TID3v2ExtendedHeader4& ext = *ExtendedHeader4;
            if (!Stream.ReadBuffer(b, 6))
                return;
            ext.CodedSize = ReadBigEndian(b, 4);
            ext.Size = SyncSafeToInt(b);
            ext.FlagBytes = b[4];
            ext.Flags = b[5];
            ext.TagIsAnUpdate = ext.Flags & 0x40;
            ext.CRCPresent = ext.Flags & 0x20;
            ext.TagRestrictions = ext.Flags & 0x10;
            // Each set flag's data with its length byte, in flag order.
            ext.ExtendedFlagsDataSize =
                (ext.TagIsAnUpdate ? 1 : 0) + (ext.CRCPresent ? 6 : 0) + (ext.TagRestrictions ? 2 : 0);
            ext.ExtendedFlagsData.resize(ext.ExtendedFlagsDataSize);
            const int64_t got = Stream.Read(ext.ExtendedFlagsData.data(), ext.ExtendedFlagsDataSize);
            // Shrunk to what the stream really held.
            ext.ExtendedFlagsData.resize(static_cast<size_t>(got));
        }
    } catch (...) {
        RethrowUnlessFileFailure();
    }
}

bool TID3v2Tag::RemoveUnsynchronisationOnAllFrames()
{
    bool ok = true;
    try {
        // Before version 4 the tag's flag covers every frame; in version 4 each frame carries its
        // own flag.
        if (MajorVersion <= 3 && Unsynchronised) {
            for (auto& frame : Frames)
                ok = frame->RemoveUnsynchronisation() && ok;
        } else if (MajorVersion == 4) {
            for (auto& frame : Frames)
                if (frame->Unsynchronised)
                    ok = frame->RemoveUnsynchronisation() && ok;
        }
    } catch (...) {
        RethrowUnlessFileFailure();
        return false;
    }
    // Reached only without an exception; a failing frame still leaves the tag's flag cleared.
    Unsynchronised = false;
    return ok;
}

}  // namespace tandrel::id3
