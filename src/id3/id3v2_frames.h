#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "id3_results.h"
#include "id3v2_frame.h"
#include "id3v2_types.h"
#include "stream.h"

namespace tandrel::id3 {

class TID3v2Tag;

// An ordered list of frames: the frames of a tag, or the sub-frames inside a chapter frame. The
// root tag's version and settings govern how frames are read, at every level.
//
// Frames are named either by index or by identifier text (its first four characters); by
// identifier, the first frame with that identifier is meant. Getters never raise for content and
// answer empty text for missing frames.
class TID3v2Frames {
public:
    // Chapter frames nested deeper than this keep their content but are not parsed: every level
    // copies its content again, and a file of chapters inside chapters would otherwise cost
    // memory quadratic in its size and a stack as deep as the file is long.
    static constexpr int MaxChapterNesting = 4;
    // Frames read from one tag, sub-frames included. Real tags hold tens of frames; a file made of
    // nothing but empty ten-byte frames would otherwise cost about twelve times its size in frame
    // objects. The frame after the limit ends the list, and the tag is then not read whole.
    static constexpr int MaxLoadedFrames = 100000;

    explicit TID3v2Frames(TID3v2Tag* RootTag, int NestingDepth = 0);
    virtual ~TID3v2Frames();
    TID3v2Frames(const TID3v2Frames&) = delete;
    TID3v2Frames& operator=(const TID3v2Frames&) = delete;

    int FrameCount() const { return static_cast<int>(Frames.size()); }
    // Appends a new empty frame (a chapter class for "CHAP" and "CTOC") and returns its index.
    int AddFrame(const TFrameID& FrameID);
    int FrameExists(const TFrameID& FrameID) const;
    void ClearFrames();

    // Reads one frame; false ends the list: an identifier that is no frame's (padding or garbage, the
    // identifier's bytes then consumed), the frame limit, or a frame that could not be followed. For
    // the tag's own frames, every case but the first also marks the tag as not read whole.
    bool LoadFrame(TStream& Stream);
    void LoadFrameData(TStream& Stream, int FrameIndex);
    // Reads frames from Stream until it ends or a frame does not load.
    void LoadSubFrames(TStream& Stream);

    // Writing, in the layout of the root tag's MajorVersion (3 or 4). A frame whose identifier is
    // not valid or whose content is empty is not written.
    bool IsFrameWritten(int FrameIndex) const;
    // The value of the frame's size field: content plus the optional header bytes.
    uint32_t FullFrameSize(int FrameIndex) const;
    // Content bytes of the frames with a valid identifier.
    uint64_t CalculateTotalFramesSize() const;
    // Bytes the written frames take, headers included.
    uint64_t CalculateWrittenFramesSize() const;
    // Saved, or WriteFailed.
    TID3v2SaveResult WriteAllFrames(TStream& Stream);

    bool Convertv2Tov3(int FrameIndex);
    bool Convertv2PICtoAPIC(int FrameIndex);

    std::u16string GetUnicodeText(int FrameIndex, bool ReturnNativeText = false);
    std::u16string GetUnicodeText(std::string_view FrameID, bool ReturnNativeText = false);
    bool SetUnicodeText(int FrameIndex, std::u16string_view Text);
    bool SetUnicodeText(std::string_view FrameID, std::u16string_view Text);

    std::u16string GetUnicodeContent(int FrameIndex, TLanguageID& LanguageID, std::u16string& Description);
    std::u16string GetUnicodeComment(int FrameIndex, TLanguageID& LanguageID, std::u16string& Description);
    std::u16string GetUnicodeComment(std::string_view FrameID, TLanguageID& LanguageID, std::u16string& Description);
    bool SetUnicodeContent(int FrameIndex, std::u16string_view Comment, const TLanguageID& LanguageID,
                           std::u16string_view Description);
    bool SetUnicodeComment(int FrameIndex, std::u16string_view Comment, const TLanguageID& LanguageID,
                           std::u16string_view Description);
    bool SetUnicodeComment(std::string_view FrameID, std::u16string_view Comment, const TLanguageID& LanguageID,
                           std::u16string_view Description);

    TID3v2Tag* Root;
    int Depth;
    std::vector<std::unique_ptr<TID3v2Frame>> Frames;

private:
    bool ValidIndex(int FrameIndex) const { return FrameIndex >= 0 && FrameIndex < FrameCount(); }
    // Where the list being read ends: the tag's end for the tag's own frames, the content's end for
    // the frames inside a chapter.
    int64_t ListEnd(TStream& Stream) const;
    // A frame of the tag itself lost content while being read: saving would drop it.
    void MarkPartlyRead();
    // The content of a frame is about to be replaced by plain bytes written here.
    static void ResetContent(TID3v2Frame& Frame);
};

// Whether Stream holds nothing but zero bytes from From up to End, and holds all of them: padding.
// Moves the stream.
bool IsPadding(TStream& Stream, int64_t From, int64_t End);

}  // namespace tandrel::id3
