/*
 * Holds one frame list, either a tag's or a chapter's, and moves frames between bytes and objects.
 * LoadFrame reads an identifier. LoadFrameData then reads the size, flags and extra header bytes
 * of a version 2.2, 2.3 or 2.4 frame, copies the stored content, and parses chapter frames into
 * nested lists up to a depth limit. WriteAllFrames writes headers rebuilt from the decoded flags
 * plus the content as stored, and CalculateWrittenFramesSize counts the same bytes. Load state
 * lives on the root tag: the frame counter, the error flag and whether the tag was read whole.
 */
#include "id3v2_frames.h"

#include <algorithm>
#include <cstring>

#include "file_failure.h"
#include "id3v2_frame_chap.h"
#include "id3v2_frame_ctoc.h"
#include "id3v2_tag.h"
#include "id3v2_text.h"
#include "id3v2_v22_ids.h"
#include "unicode.h"
#include "windows1252.h"

namespace tandrel::id3 {

namespace {

// Writes each code unit low byte first, then a two-byte zero terminator; for example, u"A" gives
// 41 00 00 00.
void WriteUtf16LE(TStream& Stream, std::u16string_view Text)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(Text.size() * 2 + 2);
    for (const char16_t c : Text) {
        bytes.push_back(static_cast<uint8_t>(c & 0xFF));
        bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    bytes.push_back(0);
    bytes.push_back(0);
    Stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
}

void WriteByte(TStream& Stream, uint8_t Byte)
{
    Stream.WriteBuffer(&Byte, 1);
}

// Byte order mark written before each UTF-16 string, so readers take the following text as
// little-endian.
constexpr uint8_t LittleEndianMark[2] = {0xFF, 0xFE};

// Whether a frame list can go on at Position: at its end, in padding, or at the header of a frame
// that fits before End. The size of that next frame is taken sync-safe, the smaller of its two
// readings, so that a next frame written with a plain size still counts.
bool ListGoesOnAt(TStream& Stream, int64_t Position, int64_t End)
{
    // Stopping exactly at the end of the list is valid.
    if (Position == End)
        return true;
    if (Position > End)
        return false;
    Stream.SetPosition(Position);
    uint8_t header[10];
    // Fewer than 10 bytes cannot hold a frame header, so that case goes straight to the padding
    // check.
    if (End - Position >= 10 && Stream.ReadBuffer(header, 10)) {
        const TFrameID id = {header[0], header[1], header[2], header[3]};
        // The next frame's header and content must both fit before End.
        if (IsValidFrameID(id) && SyncSafeToInt(header + 4) <= End - Position - 10)
            return true;
    }
    // Otherwise everything from Position up to End must be zero bytes.
    return IsPadding(Stream, Position, End);
}

// A version 2.4 size is sync-safe, yet some writers put plain big-endian numbers there for years.
// The plain reading is taken when the sync-safe one cannot be right (a byte with its high bit set,
// or an end followed by neither a frame, padding nor the end of the list) and the plain one can.
// The two differ only from 128 bytes on. The stream stays where the frame's content starts.
uint32_t FrameSize24(TStream& Stream, const uint8_t Bytes[4], int64_t End)
{
    const uint32_t syncSafe = SyncSafeToInt(Bytes);
    const uint32_t plain = ReadBigEndian(Bytes, 4);
    // The readings agree when the bytes are small, for example 00 00 00 7F; 00 00 01 00 reads 128
    // sync-safe but 256 plain.
    if (plain == syncSafe)
        return syncSafe;
    const int64_t start = Stream.Position();
    const bool syncSafeBytes = ((Bytes[0] | Bytes[1] | Bytes[2] | Bytes[3]) & 0x80) == 0;
    uint32_t size = syncSafe;
    // The sync-safe size is kept unless it cannot be right and the plain size lands somewhere
    // valid; when neither end fits, the sync-safe size stays.
    if ((!syncSafeBytes || !ListGoesOnAt(Stream, start + syncSafe, End)) && ListGoesOnAt(Stream, start + plain, End))
        size = plain;
    // ListGoesOnAt moved the stream, so it is restored for the content read that follows.
    Stream.SetPosition(start);
    return size;
}

}  // namespace

// Reads in 4096-byte blocks. An empty range (From equal to End) counts as padding, and a short
// read counts as not padding.
bool IsPadding(TStream& Stream, int64_t From, int64_t End)
{
    if (From > End)
        return false;
    Stream.SetPosition(From);
    uint8_t block[4096];
    for (int64_t left = End - From; left > 0;) {
        const int64_t n = std::min<int64_t>(left, sizeof block);
        if (!Stream.ReadBuffer(block, n))
            return false;
        if (std::any_of(block, block + n, [](uint8_t b) { return b != 0; }))
            return false;
        left -= n;
    }
    return true;
}

TID3v2Frames::TID3v2Frames(TID3v2Tag* RootTag, int NestingDepth) : Root(RootTag), Depth(NestingDepth) {}

TID3v2Frames::~TID3v2Frames() = default;

// CHAP and CTOC ids get chapter classes, so LoadFrameData can parse them. The new frame is always
// last, and its index is returned.
int TID3v2Frames::AddFrame(const TFrameID& FrameID)
{
    std::unique_ptr<TID3v2Frame> frame;
    if (FrameIDIs(FrameID, "CHAP"))
        frame = std::make_unique<TID3v2FrameCHAP>(FrameID, this);
    else if (FrameIDIs(FrameID, "CTOC"))
        frame = std::make_unique<TID3v2FrameCTOC>(FrameID, this);
    else
        frame = std::make_unique<TID3v2Frame>(FrameID, this);
    // The tag reserves room for 1024 frames up front; beyond that the list grows geometrically,
    // since growing by a fixed step would make a file of millions of tiny frames quadratic.
    Frames.push_back(std::move(frame));
    return FrameCount() - 1;
}

int TID3v2Frames::FrameExists(const TFrameID& FrameID) const
{
    // Linear search; the first match wins, so a later frame with the same id is never found here.
    for (int i = 0; i < FrameCount(); ++i)
        if (Frames[i]->ID == FrameID)
            return i;
    return -1;
}

void TID3v2Frames::ClearFrames()
{
    Frames.clear();
}

int64_t TID3v2Frames::ListEnd(TStream& Stream) const
{
    // A top-level list ends at the tag's position plus its size; a chapter's list runs to the end
    // of the chapter's content stream.
    return Depth == 0 ? Root->FPosition + Root->Size : Stream.GetSize();
}

void TID3v2Frames::MarkPartlyRead()
{
    // A chapter keeps its content as read and writes it back whole, whatever its own frames.
    if (Depth == 0)
        Root->FReadWhole = false;
}

// Returning false ends the caller's loop: on an invalid id (such as padding), on the frame cap, on
// an error flag or on a caught failure.
bool TID3v2Frames::LoadFrame(TStream& Stream)
{
    try {
        const bool v22 = Root->MajorVersion == 2;
        TFrameID id{};
        // Version 2.2 ids are 3 bytes. A short read leaves the remaining id bytes at zero from
        // their initialisation.
        Stream.Read(id.data(), v22 ? 3 : 4);
        if (!IsValidFrameID(id, v22))
            return false;
        // The counter sits on the root, so the cap also counts frames inside chapters.
        if (Root->FLoadedFrames >= MaxLoadedFrames) {
            MarkPartlyRead();
            return false;
        }
        ++Root->FLoadedFrames;
        LoadFrameData(Stream, AddFrame(id));
        // An oversized frame sets FError in LoadFrameData, which stops this list.
        return !Root->FError;
    } catch (...) {
        RethrowUnlessFileFailure();
        MarkPartlyRead();
        return false;
    }
}

void TID3v2Frames::LoadSubFrames(TStream& Stream)
{
    // Every frame consumes at least its identifier, so this ends with the stream.
    while (Stream.Remaining() > 0 && LoadFrame(Stream)) {
    }
}

void TID3v2Frames::LoadFrameData(TStream& Stream, int FrameIndex)
{
    TID3v2Frame& frame = *Frames[FrameIndex];
    TID3v2Tag& tag = *Root;
    int64_t frameEnd = -1;  // where the next frame starts, once the declared size is known
    try {
        if (tag.MajorVersion == 2) {
            uint8_t b[3];
            if (Stream.ReadBuffer(b, 3)) {
                // A 2.2 header has a 3-byte big-endian size and no flags.
                const uint32_t size = ReadBigEndian(b, 3);
                frameEnd = Stream.Position() + size;
                // A frame declaring more bytes than the whole tag is an error, and its content is
                // not read.
                if (size > tag.Size) {
                    tag.FError = true;
                    MarkPartlyRead();
                } else if (size > 0) {
                    // Version 2.2 frames have no unsynchronisation bit of their own, so the tag's
                    // setting applies.
                    frame.Unsynchronised = tag.Unsynchronised;
                    frame.Size = size;
                    // A skipped picture keeps empty content, so IsFrameWritten drops it from the
                    // next save.
                    const bool skip = !tag.ParseCoverArts && std::memcmp(frame.ID.data(), "PIC", 3) == 0;
                    if (skip || !frame.Stream.LoadFrom(Stream, size)) {
                        MarkPartlyRead();
                        // After a skip or a short load, reading resumes at the declared end,
                        // clamped to the stream size.
                        Stream.SetPosition(std::min(frameEnd, Stream.GetSize()));
                    }
                }
            } else {
                MarkPartlyRead();
            }
            // Runs whatever happened above: it renames a 2.2 id to its 2.3 id, and rewrites PIC
            // content as APIC.
            Convertv2Tov3(FrameIndex);
        } else {
            uint8_t b[6];
            if (!Stream.ReadBuffer(b, 6)) {
                MarkPartlyRead();
                return;
            }
            const bool v23 = tag.MajorVersion == 3;
            // 2.3 sizes are plain big-endian; 2.4 sizes are read either way, and FrameSize24
            // chooses by checking against the list's end.
            uint32_t size = v23 ? ReadBigEndian(b, 4) : FrameSize24(Stream, b, ListEnd(Stream));
            // The flags are the two bytes that follow the size.
            frame.Flags = static_cast<uint16_t>((b[4] << 8) | b[5]);
            frameEnd = Stream.Position() + size;
            if (size > tag.Size) {
                tag.FError = true;
                MarkPartlyRead();
            } else if (size > 0) {
                // Extra header bytes come off the declared size; a size too small to hold them
                // leaves the frame empty and the next frame where the declared size puts it.
                const auto take = [&](int count, uint8_t* out) {
                    // The throw is caught below, which empties the frame and seeks to frameEnd;
                    // for example, a compressed 2.3 frame of size 3 cannot hold its 4 length
                    // bytes.
                    if (size < static_cast<uint32_t>(count) || !Stream.ReadBuffer(out, count))
                        throw EStreamError("frame header extras exceed the frame");
                    size -= static_cast<uint32_t>(count);
                };
                uint8_t extra[4];
                // The 2.3 order is length, encryption, group, and the 2.4 order is group,
                // encryption, length; WriteAllFrames mirrors both.
                if (v23) {
                    frame.DecodeFlags3();
                    // 2.3 frames have no unsynchronisation bit of their own, so the tag's setting
                    // applies.
                    frame.Unsynchronised = tag.Unsynchronised;
                    if (frame.Compressed) {
                        take(4, extra);
                        frame.DataLengthIndicatorValue = ReadBigEndian(extra, 4);
                        // Setting this as well makes the value travel when the frame is written
                        // with the 2.4 layout, where the length bytes depend on this flag.
                        frame.DataLengthIndicator = true;
                    }
                    if (frame.Encrypted) {
                        take(1, extra);
                        frame.EncryptionMethod = extra[0];
                    }
                    if (frame.GroupingIdentity) {
                        take(1, extra);
                        frame.GroupIdentifier = extra[0];
                    }
                } else {
                    frame.DecodeFlags4();
                    if (frame.GroupingIdentity) {
                        take(1, extra);
                        frame.GroupIdentifier = extra[0];
                    }
                    if (frame.Encrypted) {
                        take(1, extra);
                        frame.EncryptionMethod = extra[0];
                    }
                    if (frame.DataLengthIndicator) {
                        take(4, extra);
                        // In 2.4 the length bytes are sync-safe.
                        frame.DataLengthIndicatorValue = SyncSafeToInt(extra);
                    }
                }
                // Size excludes the extra header bytes just taken.
                frame.Size = size;
                const bool skip = !tag.ParseCoverArts && FrameIDIs(frame.ID, "APIC");
                if (skip || !frame.Stream.LoadFrom(Stream, size)) {
                    MarkPartlyRead();
                    Stream.SetPosition(std::min(frameEnd, Stream.GetSize()));
                }
            }
        }
    } catch (...) {
        // Any exception that RethrowUnlessFileFailure does not rethrow leaves the frame empty and
        // marks the tag as partly read.
        RethrowUnlessFileFailure();
        MarkPartlyRead();
        frame.Stream.Clear();
        // frameEnd is still -1 when the size itself was not read, and the position is then left
        // where it is.
        if (frameEnd >= 0) {
            try {
                Stream.SetPosition(std::min(frameEnd, Stream.GetSize()));
            } catch (...) {
                RethrowUnlessFileFailure();
            }
        }
        return;
    }
    // A chapter that fails to parse keeps its content and whatever fields were read. An oversized
    // frame inside it ends the chapter's own list, not the tag's: otherwise every frame after the
    // chapter would be lost on reading, and then for good at the next save.
    const bool error = tag.FError;
    try {
        // The depth cap stops chapters nested in chapters from recursing without bound; empty
        // content is not parsed.
        if (Depth < MaxChapterNesting && frame.Stream.GetSize() > 0) {
            if (auto* chap = dynamic_cast<TID3v2FrameCHAP*>(&frame))
                chap->Parse();
            else if (auto* ctoc = dynamic_cast<TID3v2FrameCTOC*>(&frame))
                ctoc->Parse();
        }
    } catch (...) {
        RethrowUnlessFileFailure();
        frame.Stream.SetPosition(0);
    }
    // Restored so an error inside a chapter's frames does not stop the outer list.
    tag.FError = error;
}

namespace {

// Version 2.3 has no flag of its own for a data length indicator: its 4 bytes are there only with
// compression. Writing them for an uncompressed frame would make a reader take them for content.
bool HasLengthBytes3(const TID3v2Frame& Frame)
{
    return Frame.Compressed;
}

// Counts header bytes beyond the fixed 10; for example, a 2.4 frame with grouping and a length
// indicator has 1 + 4 = 5.
uint32_t ExtraBytes(const TID3v2Frame& Frame, bool Version23)
{
    if (Version23)
        return (HasLengthBytes3(Frame) ? 4 : 0) + (Frame.Encrypted ? 1 : 0) + (Frame.GroupingIdentity ? 1 : 0);
    return (Frame.GroupingIdentity ? 1 : 0) + (Frame.Encrypted ? 1 : 0) + (Frame.DataLengthIndicator ? 4 : 0);
}

void PutBigEndian(uint8_t* Out, uint32_t Value)
{
    // For example, 0x00012345 becomes 00 01 23 45.
    Out[0] = static_cast<uint8_t>(Value >> 24);
    Out[1] = static_cast<uint8_t>(Value >> 16);
    Out[2] = static_cast<uint8_t>(Value >> 8);
    Out[3] = static_cast<uint8_t>(Value);
}

}  // namespace

bool TID3v2Frames::IsFrameWritten(int FrameIndex) const
{
    if (!ValidIndex(FrameIndex))
        return false;
    const TID3v2Frame& frame = *Frames[FrameIndex];
    // Frames with empty content, such as skipped pictures, are left out of a save.
    return IsValidFrameID(frame.ID) && !frame.Stream.Bytes().empty();
}

uint32_t TID3v2Frames::FullFrameSize(int FrameIndex) const
{
    if (!ValidIndex(FrameIndex))
        return 0;
    const TID3v2Frame& frame = *Frames[FrameIndex];
    // Content plus extra header bytes, without the 10-byte header. Any version but 4 uses the 2.3
    // layout; for example, 100 compressed bytes in 2.3 give 104.
    return static_cast<uint32_t>(frame.Stream.Bytes().size()) + ExtraBytes(frame, Root->MajorVersion != 4);
}

uint64_t TID3v2Frames::CalculateTotalFramesSize() const
{
    // Counts only the content bytes of frames with valid ids, without headers or extra bytes.
    uint64_t total = 0;
    for (const auto& frame : Frames)
        if (IsValidFrameID(frame->ID))
            total += frame->Stream.Bytes().size();
    return total;
}

uint64_t TID3v2Frames::CalculateWrittenFramesSize() const
{
    uint64_t total = 0;
    for (int i = 0; i < FrameCount(); ++i)
        if (IsFrameWritten(i))
            total += 10 + uint64_t(FullFrameSize(i));
    return total;
}

TID3v2SaveResult TID3v2Frames::WriteAllFrames(TStream& Stream)
{
    // Every version but 4, including a loaded 2.2 tag whose frames were renamed, is written in the
    // 2.3 layout.
    const bool v23 = Root->MajorVersion != 4;
    try {
        for (int i = 0; i < FrameCount(); ++i) {
            if (!IsFrameWritten(i))
                continue;
            TID3v2Frame& frame = *Frames[i];
            // Flags are rebuilt from the booleans, so flag changes and ResetContent's cleared
            // flags reach the header.
            if (v23)
                frame.EncodeFlags3();
            else
                frame.EncodeFlags4();
            const uint32_t size = FullFrameSize(i);
            // 10 header bytes plus at most 6 extra bytes (4 + 1 + 1).
            uint8_t header[10 + 6];
            std::memcpy(header, frame.ID.data(), 4);
            // In 2.4 the size is sync-safe; for example, 200 is written as 00 00 01 48.
            PutBigEndian(header + 4, v23 ? size : IntToSyncSafe(size));
            header[8] = static_cast<uint8_t>(frame.Flags >> 8);
            header[9] = static_cast<uint8_t>(frame.Flags);
            int n = 10;
            if (v23) {
                if (HasLengthBytes3(frame)) {
                    PutBigEndian(header + n, frame.DataLengthIndicatorValue);
                    n += 4;
                }
                if (frame.Encrypted)
                    header[n++] = frame.EncryptionMethod;
                if (frame.GroupingIdentity)
                    header[n++] = frame.GroupIdentifier;
            } else {
                if (frame.GroupingIdentity)
                    header[n++] = frame.GroupIdentifier;
                if (frame.Encrypted)
                    header[n++] = frame.EncryptionMethod;
                if (frame.DataLengthIndicator) {
                    PutBigEndian(header + n, IntToSyncSafe(frame.DataLengthIndicatorValue));
                    n += 4;
                }
            }
            Stream.WriteBuffer(header, n);
            const auto& content = frame.Stream.Bytes();
            Stream.WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
        }
    } catch (...) {
        RethrowUnlessFileFailure();
        // Frames written before the failure stay in Stream.
        return TID3v2SaveResult::WriteFailed;
    }
    return TID3v2SaveResult::Saved;
}

bool TID3v2Frames::Convertv2Tov3(int FrameIndex)
{
    if (!ValidIndex(FrameIndex))
        return false;
    TID3v2Frame& frame = *Frames[FrameIndex];
    const TFrameID old = frame.ID;
    TFrameID id{};
    // Unknown 2.2 ids return false and keep their old ID.
    if (!Version22ToVersion23(old, id))
        return false;
    frame.ID = id;
    if (std::memcmp(old.data(), "PIC", 3) == 0)
        return Convertv2PICtoAPIC(FrameIndex);
    return true;
}

// PIC content is an encoding byte, a 3-byte format, a picture type, a description and the picture.
// APIC replaces the format with a zero-terminated MIME string.
bool TID3v2Frames::Convertv2PICtoAPIC(int FrameIndex)
{
    if (!ValidIndex(FrameIndex))
        return false;
    TID3v2Frame& frame = *Frames[FrameIndex];
    TMemoryStream& content = frame.Stream;
    if (content.GetSize() == 0)
        return false;
    content.SetPosition(0);
    const uint8_t encoding = ReadTextEncoding(content);
    uint8_t format[3], pictureType;
    if (!content.ReadBuffer(format, 3) || !content.ReadBuffer(&pictureType, 1)) {
        content.SetPosition(0);
        return false;
    }
    bool bigEndian = false, terminated = false;
    const std::u16string description = ReadEncodedString(content, encoding, bigEndian, terminated);
    const auto& bytes = content.Bytes();
    // The picture is every byte after the description.
    const std::vector<uint8_t> picture(bytes.begin() + content.Position(), bytes.end());

    std::string formatText;
    for (const uint8_t c : format)
        if (c != 0)
            formatText.push_back(static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c));
    std::string mime = formatText;
    if (formatText == "JPG")
        mime = "image/jpeg";
    else if (formatText == "PNG")
        mime = "image/png";
    else if (formatText == "GIF")
        mime = "image/gif";
    else if (formatText == "BMP")
        mime = "image/bmp";

    TMemoryStream rewritten;
    // The description is re-encoded in the tag's chosen APIC encoding, not kept in the PIC
    // encoding.
    const TAPICTextEncoding target = Root->APICTextEncodingToWrite;
    WriteByte(rewritten, target == TAPICTextEncoding::ateUnicode ? teUTF16
                         : target == TAPICTextEncoding::ateUTF8  ? teUTF8
                                                                 : teISO88591);
    rewritten.WriteBuffer(mime.data(), static_cast<int64_t>(mime.size()));
    WriteByte(rewritten, 0);
    WriteByte(rewritten, pictureType);
    // UTF-16 text gets a byte order mark and a two-byte terminator; the other encodings end with
    // one zero byte.
    if (target == TAPICTextEncoding::ateUnicode) {
        rewritten.WriteBuffer(LittleEndianMark, 2);
        WriteUtf16LE(rewritten, description);
    } else {
        const std::string text =
            target == TAPICTextEncoding::ateUTF8 ? Utf16ToUtf8(description) : UnicodeToAnsi(description);
        rewritten.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
        WriteByte(rewritten, 0);
    }
    rewritten.WriteBuffer(picture.data(), static_cast<int64_t>(picture.size()));
    // Size keeps the value as read, and the stream now holds the content.
    content.Assign(std::move(rewritten.Bytes()));
    return true;
}

std::u16string TID3v2Frames::GetUnicodeText(int FrameIndex, bool ReturnNativeText)
{
    // For example, "Rock\0Pop" reads as "Rock\r\nPop", and "Rock\0" reads as "Rock". With
    // ReturnNativeText, UTF-8 content is read as ANSI.
    std::u16string result;
    if (!ValidIndex(FrameIndex))
        return result;
    TMemoryStream& content = Frames[FrameIndex]->Stream;
    if (content.GetSize() == 0)
        return result;
    try {
        content.SetPosition(0);
        bool bigEndian = false;
        uint8_t encoding = ReadTextEncoding(content);
        if (ReturnNativeText && encoding == teUTF8)
            encoding = teANSI;
        // Several values are joined by CR LF; a final terminator adds nothing.
        for (;;) {
            bool terminated = false;
            result += ReadEncodedString(content, encoding, bigEndian, terminated);
            // An unterminated string or an exhausted stream ends the values.
            if (!terminated || content.Remaining() == 0)
                break;
            result += u"\r\n";
        }
    } catch (...) {
        // When decoding fails, the text gathered so far is returned.
        RethrowUnlessFileFailure();
    }
    if (Root->TrimText)
        result = TrimControls(result);
    content.SetPosition(0);
    return result;
}

std::u16string TID3v2Frames::GetUnicodeText(std::string_view FrameID, bool ReturnNativeText)
{
    // Only the first frame with this id is read.
    const int index = FrameExists(TextToFrameID(FrameID));
    return index < 0 ? std::u16string() : GetUnicodeText(index, ReturnNativeText);
}

void TID3v2Frames::ResetContent(TID3v2Frame& Frame)
{
    // The new content is plain: flags that describe stored content no longer apply to it.
    Frame.Compressed = false;
    Frame.Encrypted = false;
    Frame.Unsynchronised = false;
    Frame.DataLengthIndicator = false;
    Frame.DataLengthIndicatorValue = 0;
    Frame.Stream.Clear();
}

bool TID3v2Frames::SetUnicodeText(int FrameIndex, std::u16string_view Text)
{
    if (!ValidIndex(FrameIndex))
        return false;
    TID3v2Frame& frame = *Frames[FrameIndex];
    try {
        ResetContent(frame);
        // For example, u"Hi" becomes 1 encoding byte, 2 mark bytes, 4 text bytes and 2 terminator
        // bytes, 9 in all.
        WriteByte(frame.Stream, teUTF16);
        frame.Stream.WriteBuffer(LittleEndianMark, 2);
        WriteUtf16LE(frame.Stream, Text);
        frame.Stream.SetPosition(0);
        return true;
    } catch (...) {
        RethrowUnlessFileFailure();
        frame.Stream.SetPosition(0);
        return false;
    }
}

bool TID3v2Frames::SetUnicodeText(std::string_view FrameID, std::u16string_view Text)
{
    const TFrameID id = TextToFrameID(FrameID);
    int index = FrameExists(id);
    // A missing frame is added; when the id repeats, only the first frame is changed.
    if (index < 0)
        index = AddFrame(id);
    return SetUnicodeText(index, Text);
}

std::u16string TID3v2Frames::GetUnicodeContent(int FrameIndex, TLanguageID& LanguageID, std::u16string& Description)
{
    // Reset first, so an invalid index or empty content leaves the defaults. The layout is
    // encoding byte, 3-byte language, description, then text.
    LanguageID = DefaultLanguageID;
    Description.clear();
    std::u16string result;
    if (!ValidIndex(FrameIndex))
        return result;
    TMemoryStream& content = Frames[FrameIndex]->Stream;
    if (content.GetSize() == 0)
        return result;
    try {
        content.SetPosition(0);
        bool bigEndian = false, terminated = false;
        const uint8_t encoding = ReadTextEncoding(content);
        TLanguageID language{};
        // A short read leaves the missing language bytes at zero from their initialisation.
        content.Read(language.data(), 3);
        LanguageID = language;
        Description = ReadEncodedString(content, encoding, bigEndian, terminated);
        result = ReadEncodedString(content, encoding, bigEndian, terminated);
    } catch (...) {
        // When decoding fails, the fields read so far are kept.
        RethrowUnlessFileFailure();
    }
    content.SetPosition(0);
    return result;
}

std::u16string TID3v2Frames::GetUnicodeComment(int FrameIndex, TLanguageID& LanguageID, std::u16string& Description)
{
    return GetUnicodeContent(FrameIndex, LanguageID, Description);
}

std::u16string TID3v2Frames::GetUnicodeComment(std::string_view FrameID, TLanguageID& LanguageID,
                                               std::u16string& Description)
{
    // Reset here as well, because the index overload is not called when the id is absent.
    LanguageID = DefaultLanguageID;
    Description.clear();
    const int index = FrameExists(TextToFrameID(FrameID));
    return index < 0 ? std::u16string() : GetUnicodeContent(index, LanguageID, Description);
}

bool TID3v2Frames::SetUnicodeContent(int FrameIndex, std::u16string_view Comment, const TLanguageID& LanguageID,
                                     std::u16string_view Description)
{
    if (!ValidIndex(FrameIndex))
        return false;
    TID3v2Frame& frame = *Frames[FrameIndex];
    try {
        ResetContent(frame);
        // For example, an empty description with comment u"x" gives 1 + 3 + 2 + 2 + 2 + 2 + 2 = 14
        // bytes.
        WriteByte(frame.Stream, teUTF16);
        frame.Stream.WriteBuffer(LanguageID.data(), 3);
        frame.Stream.WriteBuffer(LittleEndianMark, 2);
        WriteUtf16LE(frame.Stream, Description);
        frame.Stream.WriteBuffer(LittleEndianMark, 2);
        WriteUtf16LE(frame.Stream, Comment);
        frame.Stream.SetPosition(0);
        return true;
    } catch (...) {
        RethrowUnlessFileFailure();
        frame.Stream.SetPosition(0);
        return false;
    }
}

bool TID3v2Frames::SetUnicodeComment(int FrameIndex, std::u16string_view Comment, const TLanguageID& LanguageID,
                                     std::u16string_view Description)
{
    // Comments use the same layout as other language-and-description content.
    return SetUnicodeContent(FrameIndex, Comment, LanguageID, Description);
}

bool TID3v2Frames::SetUnicodeComment(std::string_view FrameID, std::u16string_view Comment,
                                     const TLanguageID& LanguageID, std::u16string_view Description)
{
    const TFrameID id = TextToFrameID(FrameID);
    int index = FrameExists(id);
    // A missing frame is added; when the id repeats, only the first frame is changed.
    if (index < 0)
        index = AddFrame(id);
    return SetUnicodeContent(index, Comment, LanguageID, Description);
}

}  // namespace tandrel::id3
