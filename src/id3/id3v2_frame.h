#pragma once

#include <cstdint>

#include "id3v2_types.h"
#include "memory_stream.h"

namespace tandrel::id3 {

class TID3v2Frames;

// One frame: its identifier, decoded header flags and the content bytes exactly as stored (still
// compressed, encrypted or unsynchronised where the flags say so), so that frames this library does
// not understand are written back untouched.
class TID3v2Frame {
public:
    TID3v2Frame(const TFrameID& FrameID, TID3v2Frames* Owner) : ID(FrameID), Parent(Owner) {}
    virtual ~TID3v2Frame() = default;
    TID3v2Frame(const TID3v2Frame&) = delete;
    TID3v2Frame& operator=(const TID3v2Frame&) = delete;

    void DecodeFlags3();
    void DecodeFlags4();
    // Rebuild Flags from the decoded fields, in the layout of version 2.3 or 2.4.
    void EncodeFlags3();
    void EncodeFlags4();
    // Drops every 0x00 that directly follows an 0xFF in the content.
    bool RemoveUnsynchronisation();

    TFrameID ID;
    TID3v2Frames* Parent;
    // Content length as read, after the extra header bytes; the content stream is the truth once
    // unsynchronisation was removed or the content was set.
    uint32_t Size = 0;
    TMemoryStream Stream;
    uint16_t Flags = 0;
    bool TagAlterPreservation = false;
    bool FileAlterPreservation = false;
    bool ReadOnly = false;
    bool Compressed = false;
    bool Encrypted = false;
    bool GroupingIdentity = false;
    bool Unsynchronised = false;
    bool DataLengthIndicator = false;
    uint8_t GroupIdentifier = 0;
    uint8_t EncryptionMethod = 0;
    uint32_t DataLengthIndicatorValue = 0;
    bool FWasUnsynchronised = false;
};

// Copies Source to Dest in chunks of 61440 bytes, dropping each 0x00 that follows an 0xFF. Whether
// the last byte was 0xFF carries across chunks; after a dropped byte it counts as not 0xFF.
void RemoveUnsyncFromStream(TStream& Source, TStream& Dest);

}  // namespace tandrel::id3
