// Which exceptions the tag operations answer with a result code. A stream failure and exhausted
// memory always are; any other exception is a bug, which the strict build of the library (tests,
// fuzzers) lets through and the release build answers like a failure of the file. This file is
// built against both.
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <sstream>
#include <stdexcept>

#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "memory_stream.h"
#include "tag_builder.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// A stream over bytes that raises once a read or a write would reach past FailFrom.
class TRaisingStream : public TStream {
public:
    TRaisingStream(Bytes Content, int64_t FailFrom, std::function<void()> Raise)
        : FContent(std::move(Content)), FFailFrom(FailFrom), FRaise(std::move(Raise))
    {
    }

    int64_t Read(void* Buffer, int64_t Count) override
    {
        Check(Count);
        return FContent.Read(Buffer, Count);
    }
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        Check(Count);
        return FContent.Write(Buffer, Count);
    }
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override { return FContent.Seek(Offset, Origin); }
    int64_t GetSize() override { return FContent.GetSize(); }
    void SetSize(int64_t NewSize) override { FContent.SetSize(NewSize); }

    bool Raised = false;

private:
    void Check(int64_t Count)
    {
        if (Count > 0 && FContent.Position() + Count > FFailFrom) {
            Raised = true;
            FRaise();
        }
    }

    TMemoryStream FContent;
    int64_t FFailFrom;
    std::function<void()> FRaise;
};

template <class Result>
std::string Shown(Result Value)
{
    std::ostringstream out;
    out << Value;
    return out.str();
}

const Bytes Audio(300, 0x55);
const Bytes Title = B({0}) + S("Title");

std::string SaveV2(TStream& Stream)
{
    TID3v2Tag tag;
    tag.SetUnicodeText("TIT2", u"Title");
    return Shown(tag.SaveTagToStream(Stream, 0));
}

}  // namespace

TEST(TagExceptions, FileFailuresAnsweredBugsLetThroughInStrictBuilds)
{
    struct Operation {
        const char* name;
        Bytes content;
        int64_t failFrom;
        std::function<std::string(TStream&)> run;
        std::string expected;
    };
    const Bytes v1 = Audio + V1Tag({.Title = "t"});
    const Bytes v2 = Tag(3, 0, Frame23("TIT2", Title) + Frame23("TPE1", Title)) + Audio;
    const Operation operations[] = {
        {"ID3v1 load", v1, 0, [](TStream& s) { return Shown(TID3v1Tag().LoadFromStream(s)); },
         Shown(TID3v1LoadResult::ReadFailed)},
        {"ID3v1 save, reading the old tag", v1, 0, [](TStream& s) { return Shown(TID3v1Tag().SaveToStream(s)); },
         Shown(TID3v1SaveResult::ReadFailed)},
        {"ID3v1 save, writing", Audio, static_cast<int64_t>(Audio.size()),
         [](TStream& s) { return Shown(TID3v1Tag().SaveToStream(s)); }, Shown(TID3v1SaveResult::WriteFailed)},
        {"ID3v2 load, header", v2, 0, [](TStream& s) { return Shown(TID3v2Tag().LoadFromStream(s, true)); },
         Shown(TID3v2LoadResult::HeaderReadFailed)},
        // The header was read: the frames that could not be are left out.
        {"ID3v2 load, frames", v2, 10,
         [](TStream& s) {
             TID3v2Tag tag;
             return Shown(tag.LoadFromStream(s, false)) + ", " + std::to_string(tag.FrameCount()) + " frames";
         },
         Shown(TID3v2LoadResult::Loaded) + ", 0 frames"},
        {"ID3v2 save, header", {}, 0, SaveV2, Shown(TID3v2SaveResult::WriteFailed)},
        {"ID3v2 save, frames", {}, 10, SaveV2, Shown(TID3v2SaveResult::WriteFailed)},
    };
    struct Raised {
        const char* name;
        std::function<void()> raise;
        bool fromTheFile;
    };
    const Raised raised[] = {
        {"stream failure", [] { throw EStreamError("device gone"); }, true},
        {"memory exhausted", [] { throw std::bad_alloc(); }, true},
        {"anything else", [] { throw std::logic_error("a bug"); }, false},
    };
    for (const auto& op : operations) {
        for (const auto& r : raised) {
            SCOPED_TRACE(std::string(op.name) + ", " + r.name);
            TRaisingStream stream(op.content, op.failFrom, r.raise);
#ifdef TANDREL_ID3_STRICT_EXCEPTIONS
            if (!r.fromTheFile) {
                EXPECT_THROW(op.run(stream), std::logic_error);
                continue;
            }
#endif
            EXPECT_EQ(op.run(stream), op.expected);
            EXPECT_TRUE(stream.Raised);
        }
    }
}
