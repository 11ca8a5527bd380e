// Saving a TID3v2Tag: in place when the new tag fits the old one's space, else by rewriting the file.
#include <cstring>
#include <optional>
#include <vector>

#include "buffered_stream.h"
#include "container_tag.h"
#include "file_failure.h"
#include "file_stream.h"
#include "file_system.h"
#include "id3v2_tag.h"

namespace tandrel::id3 {

namespace {

// The largest size a sync-safe header field can hold.
constexpr uint64_t MaxSyncSafe = 0x0FFFFFFF;
constexpr int64_t CopyBlockSize = 1048576;

// The old tag's extent: header, body and, for version 2.4, a footer, whose bytes would otherwise
// stay behind in front of the audio.
uint64_t OldTagSize(TStream& Stream)
{
    Stream.SetPosition(0);
    uint8_t header[10];
    if (!Stream.ReadBuffer(header, 10) || std::memcmp(header, "ID3", 3) != 0)
        return 0;
    uint64_t size = uint64_t(SyncSafeToInt(header + 6)) + 10;
    if (header[3] == 4 && (header[5] & 0x10))
        size += 10;
    return size;
}

bool IsContainer(TStream& Stream)
{
    Stream.SetPosition(0);
    char magic[3] = {};
    if (Stream.ReadBuffer(magic, 3) && std::memcmp(magic, "ID3", 3) == 0)
        return false;
    TSourceFileType type = TSourceFileType::sftUnknown;
    int64_t position = -1;
    return FindContainerTag(Stream, 0, type, position);
}

}  // namespace

struct TID3v2Tag::TFileState {
    filesys::TFileStatus Stat;
};

uint64_t TID3v2Tag::CalculateTagSize(uint32_t Padding) const
{
    return 10 + CalculateWrittenFramesSize() + Padding;
}

TID3v2SaveResult TID3v2Tag::SaveTagToStream(TStream& Stream, uint32_t PaddingSizeToWrite)
{
    if (MajorVersion == 2)
        MajorVersion = 3;
    if (MajorVersion != 3 && MajorVersion != 4)
        return TID3v2SaveResult::UnsupportedVersion;
    if (!FReadWhole)
        return TID3v2SaveResult::PartlyRead;
    try {
        const uint64_t total = CalculateTagSize(PaddingSizeToWrite);
        // A size the header cannot hold would leave a tag that claims the wrong length.
        if (total - 10 > MaxSyncSafe)
            return TID3v2SaveResult::WriteFailed;
        PaddingSize = PaddingSizeToWrite;
        CodedSize = IntToSyncSafe(static_cast<uint32_t>(total - 10));
        Flags = static_cast<uint8_t>((Unsynchronised ? 0x80 : 0) | (Experimental ? 0x20 : 0));
        const uint8_t header[10] = {'I',
                                    'D',
                                    '3',
                                    MajorVersion,
                                    MinorVersion,
                                    Flags,
                                    static_cast<uint8_t>(CodedSize >> 24),
                                    static_cast<uint8_t>(CodedSize >> 16),
                                    static_cast<uint8_t>(CodedSize >> 8),
                                    static_cast<uint8_t>(CodedSize)};
        try {
            Stream.WriteBuffer(header, 10);
        } catch (...) {
            RethrowUnlessFileFailure();
            return TID3v2SaveResult::WriteFailed;
        }
        const TID3v2SaveResult result = WriteAllFrames(Stream);
        if (result != TID3v2SaveResult::Saved)
            return result;
        try {
            static const uint8_t zeros[4096] = {};
            for (uint32_t left = PaddingSizeToWrite; left > 0;) {
                const uint32_t n = std::min<uint32_t>(left, sizeof zeros);
                Stream.WriteBuffer(zeros, n);
                left -= n;
            }
        } catch (...) {
            RethrowUnlessFileFailure();
            return TID3v2SaveResult::WriteFailed;
        }
        return TID3v2SaveResult::Saved;
    } catch (...) {
        RethrowUnlessFileFailure();
        return TID3v2SaveResult::UnexpectedFailure;
    }
}

TID3v2SaveResult TID3v2Tag::SaveToFile(const std::string& FileName, bool Buffered)
{
    if (FrameCount() == 0)
        return TID3v2SaveResult::NoFrames;
    if (MajorVersion == 2)
        MajorVersion = 3;
    if (WriteVersion == TID3v2WriteVersion::sfid3v23)
        MajorVersion = 3;
    else if (WriteVersion == TID3v2WriteVersion::sfid3v24)
        MajorVersion = 4;
    if (CalculateTotalFramesSize() == 0)
        return TID3v2SaveResult::NoFrameContent;
    // Checked before the file is touched, so that a tag that cannot be written creates nothing.
    if (MajorVersion != 3 && MajorVersion != 4)
        return TID3v2SaveResult::UnsupportedVersion;
    // The frames the load could not follow are still in the file; writing the ones it read in their
    // place would lose the others for good.
    if (!FReadWhole)
        return TID3v2SaveResult::PartlyRead;

    // The rewrite replaces the file by renaming over it; through a link that would replace the
    // link itself, so the file it points at is the one written.
    const std::string target = filesys::LinkTarget(FileName);
    TFileState before{};
    const bool exists = filesys::GetStatus(target, before.Stat);

    std::unique_ptr<TFileStream> file;
    bool exclusive = true;
    if (exists) {
        // Nobody else may have the file open when it is replaced; the probe lock is let go at once.
        exclusive = TFileStream::Open(target, TFileOpenMode::fmOpenReadWriteExclusive) != nullptr;
        file = TFileStream::Open(target, TFileOpenMode::fmOpenReadWriteShareDenyWrite);
        if (!file)
            return TID3v2SaveResult::OpenFailed;
    }

    TID3v2SaveResult result;
    try {
        result = SaveToOpenFile(file, target, Buffered, exclusive, exists ? &before : nullptr);
    } catch (...) {
        RethrowUnlessFileFailure();
        result = TID3v2SaveResult::UnexpectedFailure;
    }
    file.reset();
    if (PreserveFileDateTime && exists)
        filesys::RestoreTimes(target, before.Stat);
    return result;
}

TID3v2SaveResult TID3v2Tag::SaveToOpenFile(std::unique_ptr<TFileStream>& File, const std::string& FileName,
                                           bool Buffered, bool Exclusive, const TFileState* Before)
{
    const uint64_t newSize = CalculateTagSize(0);
    uint64_t oldSize = 0;
    if (File) {
        try {
            std::optional<TBufferedStream> buffered;
            TStream& stream = Buffered ? static_cast<TStream&>(buffered.emplace(*File)) : *File;
            if (IsContainer(stream))
                return TID3v2SaveResult::ContainerNotWritten;
            oldSize = OldTagSize(stream);
        } catch (...) {
            RethrowUnlessFileFailure();
            return TID3v2SaveResult::ExamineFailed;
        }
    }
    const bool rewrite = oldSize == 0 || newSize > oldSize || oldSize - newSize > PaddingToWrite;

    if (!rewrite) {
        try {
            std::optional<TBufferedStream> buffered;
            TStream& stream = Buffered ? static_cast<TStream&>(buffered.emplace(*File)) : *File;
            stream.SetPosition(0);
            const TID3v2SaveResult result = SaveTagToStream(stream, static_cast<uint32_t>(oldSize - newSize));
            if (buffered)
                buffered->Flush();
            return result;
        } catch (...) {
            RethrowUnlessFileFailure();
            return TID3v2SaveResult::WriteFailed;
        }
    }

    if (!Exclusive)
        return TID3v2SaveResult::FileInUse;
    // The new file is built under a temporary name, forced to disk, and only then renamed over the
    // original in one step: a crash or a failure at any point leaves either the old file or the new
    // one under the name, never neither.
    const std::string temporary = FileName + ".tmp";
    // The name is predictable and the folder may be shared. Whatever lies under it, a leftover of a
    // crash or a link planted to redirect this write, is removed and the file is made anew; if
    // something takes the name again in between, the creation fails rather than write through it.
    filesys::RemoveFile(temporary);
    auto out = TFileStream::CreateNew(temporary, filesys::CreationPermissions(Before ? &Before->Stat : nullptr));
    if (!out)
        return TID3v2SaveResult::WriteFailed;
    const auto discard = [&] {
        out.reset();
        filesys::RemoveFile(temporary);
    };
    try {
        if (Before)
            filesys::CopyOwnerAndMode(out->Handle(), Before->Stat);
        TID3v2SaveResult result;
        {
            std::optional<TBufferedStream> buffered;
            TStream& stream = Buffered ? static_cast<TStream&>(buffered.emplace(*out)) : *out;
            result = SaveTagToStream(stream, PaddingToWrite);
            if (buffered && result == TID3v2SaveResult::Saved)
                buffered->Flush();
        }
        if (result != TID3v2SaveResult::Saved) {
            discard();
            return result;
        }
        if (File) {
            const int64_t size = File->GetSize();
            if (static_cast<int64_t>(oldSize) < size) {
                std::vector<uint8_t> block(static_cast<size_t>(std::min<int64_t>(CopyBlockSize, size)));
                File->SetPosition(static_cast<int64_t>(oldSize));
                for (;;) {
                    const int64_t got = File->Read(block.data(), static_cast<int64_t>(block.size()));
                    if (got <= 0)
                        break;
                    out->WriteBuffer(block.data(), got);
                }
            }
        }
        out->Sync();
        out.reset();
        if (filesys::ReplaceNeedsTheOriginalClosed)
            File.reset();
        const filesys::TReplaceResult replaced =
            filesys::PutInPlace(temporary, FileName, Before ? &Before->Stat : nullptr);
        if (replaced != filesys::TReplaceResult::Replaced) {
            filesys::RemoveFile(temporary);
            return replaced == filesys::TReplaceResult::InUse ? TID3v2SaveResult::FileInUse
                                                              : TID3v2SaveResult::WriteFailed;
        }
        filesys::FlushFolderOf(FileName);
        return TID3v2SaveResult::Saved;
    } catch (...) {
        discard();
        RethrowUnlessFileFailure();
        return TID3v2SaveResult::WriteFailed;
    }
}

}  // namespace tandrel::id3
