// Saving ID3v2 tags: in place or by rewriting, the bytes written, every result code, and files left
// as they were when a save fails.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "file_stream.h"
#include "id3v2_tag.h"
#include "memory_stream.h"
#include "tag_builder.h"
#include "temp_dir.h"

using namespace tandrel::id3;
using namespace tagtest;
namespace fs = std::filesystem;

namespace {

// Stands for audio: every byte differs from its neighbours, so a shift shows.
Bytes FakeAudio(size_t Size)
{
    Bytes out(Size);
    for (size_t i = 0; i < Size; ++i)
        out[i] = static_cast<uint8_t>(i * 7 + 3);
    return out;
}

// Shared by the tests. V1 sits after the audio, so every check that the tail survived covers the
// trailing ID3v1 tag as well.
const Bytes Audio = FakeAudio(5000);
const Bytes V1 = V1Tag({.Title = "v1 title", .Artist = "v1 artist", .Genre = 17});

// A version 2.3 tag of exactly Total bytes, header included.
Bytes TagOfSize(size_t Total)
{
    // The version 2.3 frame is its 10-byte header plus 4 content bytes, 14 in all. Total 2000
    // therefore leaves 2000 - 10 - 14 = 1976 bytes of padding, and Total must be at least 24.
    const Bytes frame = Frame23("TIT2", B({0}) + S("Old"));
    return Tag(3, 0, frame, Total - 10 - frame.size());
}

// Sets frame content directly, so that the tag's written size is exact.
void AddRaw(TID3v2Frames& Tag, const char* Id, const Bytes& Content)
{
    const int i = Tag.AddFrame(TextToFrameID(std::string_view(Id)));
    Tag.Frames[i]->Stream.Assign(Bytes(Content));
}

// A tag object whose written size (without padding) is Total bytes: one TXXX frame.
std::unique_ptr<TID3v2Tag> NewTagOfSize(size_t Total)
{
    auto tag = std::make_unique<TID3v2Tag>();
    // Subtracting 20 removes the 10-byte tag header and the 10-byte frame header. For Total 1500
    // the frame holds 1480 'x' bytes, and the check below confirms the arithmetic.
    AddRaw(*tag, "TXXX", Bytes(Total - 20, 'x'));
    EXPECT_EQ(tag->CalculateTagSize(0), Total);
    return tag;
}

Bytes Slice(const Bytes& From, size_t Start, size_t Count = std::string::npos)
{
    // Start and Count are clamped to the data, so a Start at or past the end gives an empty slice.
    // The npos default means "to the end".
    Count = std::min(Count, From.size() - std::min(Start, From.size()));
    return Bytes(From.begin() + static_cast<long>(Start), From.begin() + static_cast<long>(Start + Count));
}

uint32_t HeaderSize(const Bytes& File)
{
    // Bytes 6 to 9 of the header hold the sync-safe tag size without the 10-byte header. Adding 10
    // gives the offset where the tag's space ends.
    return SyncSafeToInt(File.data() + 6) + 10;
}

bool TempLeft(const TempDir& Dir)
{
    // Any .tmp entry means a rewrite left its temporary file behind.
    for (const auto& entry : fs::directory_iterator(Dir.Path()))
        if (entry.path().extension() == ".tmp")
            return true;
    return false;
}

}  // namespace

TEST(ID3v2Save, InPlaceOrRewrite)
{
    struct Case {
        const char* name;
        size_t oldTag, newTag;
        bool inPlace;
    };
    // A new tag that fits the old space is written in place if no more than 4096 bytes would be
    // left free as padding. Otherwise the file is rewritten with 4096 bytes of padding. For
    // example, 5106 - 1010 = 4096 stays in place, while 10000 - 1000 = 9000 is rewritten so the
    // tag ends at 1000 + 4096 = 5096.
    const Case cases[] = {
        {"smaller, within the padding budget", 2000, 1500, true},
        {"exactly the old size", 2000, 2000, true},
        {"larger: rewritten with fresh padding", 2000, 2100, false},
        {"4096 bytes free is still in place", 5106, 1010, true},
        {"much smaller: rewritten and the file shrinks", 10000, 1000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes original = TagOfSize(c.oldTag) + Audio + V1;
        const auto path = dir.Write("song.mp3", original);
        auto tag = NewTagOfSize(c.newTag);
        ASSERT_EQ(tag->SaveToFile(path, true), TID3v2SaveResult::Saved);
        const Bytes saved = TempDir::Read(path);
        // end is where the tag's space stops, which is also where the audio must begin after the
        // save.
        const size_t end = c.inPlace ? c.oldTag : c.newTag + 4096;
        EXPECT_EQ(tag->PaddingSize, end - c.newTag);
        EXPECT_EQ(HeaderSize(saved), end);
        EXPECT_EQ(saved.size(), end + Audio.size() + V1.size());
        EXPECT_EQ(Slice(saved, end), Audio + V1);
        // Everything between the new frames and end must be zero padding.
        EXPECT_EQ(Slice(saved, c.newTag, end - c.newTag), Zeros(end - c.newTag));
        EXPECT_FALSE(TempLeft(dir));

        TID3v2Tag reread;
        // A fresh load proves the saved tag parses to the single frame that was written.
        ASSERT_EQ(reread.LoadFromFile(path, true), TID3v2LoadResult::Loaded);
        ASSERT_EQ(reread.FrameCount(), 1);
        EXPECT_EQ(reread.Frames[0]->Stream.Bytes(), Bytes(c.newTag - 20, 'x'));
    }
}

TEST(ID3v2Save, FileWithoutTagOrWithoutFile)
{
    TempDir dir;
    const auto path = dir.Write("plain.mp3", Audio + V1);
    TID3v2Tag tag;
    EXPECT_EQ(tag.LoadFromFile(path, true), TID3v2LoadResult::NoTag);
    // The tag loaded nothing (NoTag), so this one frame is all that gets saved.
    tag.SetUnicodeText("TMED", u"42");
    ASSERT_EQ(tag.SaveToFile(path, true), TID3v2SaveResult::Saved);
    const Bytes frame = Frame23("TMED", B({1, 0xFF, 0xFE}) + Utf16LE(u"42") + B({0, 0}));
    // Expected bytes: "ID3", version 3, flags 0, a sync-safe size covering the frame and 4096
    // bytes of padding, then the frame, the padding and the untouched audio and V1.
    EXPECT_EQ(TempDir::Read(path),
              S("ID3") + B({3, 0, 0}) + SyncSafe(uint32_t(frame.size() + 4096)) + frame + Zeros(4096) + Audio + V1);

    // A file that does not exist gets the tag alone; in a folder that does not exist, nothing.
    const auto fresh = dir.File("fresh.mp3");
    ASSERT_EQ(tag.SaveToFile(fresh, true), TID3v2SaveResult::Saved);
    EXPECT_EQ(TempDir::Read(fresh).size(), 10 + frame.size() + 4096);
    // A missing folder is not created, and the save reports WriteFailed.
    EXPECT_EQ(tag.SaveToFile(dir.File("no/such/folder.mp3"), true), TID3v2SaveResult::WriteFailed);
    EXPECT_FALSE(fs::exists(dir.File("no")));
    EXPECT_FALSE(TempLeft(dir));
}

TEST(ID3v2Save, ResultsThatLeaveTheFileAlone)
{
    TempDir dir;
    const Bytes original = TagOfSize(300) + Audio;
    const auto path = dir.Write("song.mp3", original);

    TID3v2Tag none;
    // A tag with no frames returns NoFrames and touches nothing.
    EXPECT_EQ(none.SaveToFile(path, true), TID3v2SaveResult::NoFrames);

    TID3v2Tag empty;
    empty.AddFrame(TextToFrameID(std::string_view("TIT2")));
    // Neither frame can be written: TIT2 has no content and "ti2x" is not a valid ID. The result
    // is NoFrameContent.
    AddRaw(empty, "ti2x", S("content under an invalid id"));
    EXPECT_EQ(empty.SaveToFile(path, true), TID3v2SaveResult::NoFrameContent);

    // A version 5 tag neither loads nor saves.
    const auto v5 = dir.Write("v5.mp3", S("ID3") + B({5, 0, 0}) + SyncSafe(0) + Audio);
    TID3v2Tag future;
    EXPECT_EQ(future.LoadFromFile(v5, true), TID3v2LoadResult::UnsupportedVersion);
    future.SetUnicodeText("TIT2", u"x");
    // A tag whose load reported an unsupported version refuses every save, even one to a new file.
    EXPECT_EQ(future.SaveToFile(v5, true), TID3v2SaveResult::UnsupportedVersion);
    EXPECT_EQ(TempDir::Read(v5), S("ID3") + B({5, 0, 0}) + SyncSafe(0) + Audio);
    EXPECT_EQ(future.SaveToFile(dir.File("new.mp3"), true), TID3v2SaveResult::UnsupportedVersion);
    EXPECT_FALSE(fs::exists(dir.File("new.mp3")));

    // Containers are not written.
    const Bytes wave = S("RIFF") + B({20, 0, 0, 0}) + S("WAVE") + S("data") + B({4, 0, 0, 0}) + B({1, 2, 3, 4});
    const auto wav = dir.Write("a.wav", wave);
    TID3v2Tag onWave;
    onWave.SetUnicodeText("TIT2", u"x");
    EXPECT_EQ(onWave.SaveToFile(wav, true), TID3v2SaveResult::ContainerNotWritten);
    EXPECT_EQ(TempDir::Read(wav), wave);

    EXPECT_EQ(TempDir::Read(path), original);
    EXPECT_FALSE(TempLeft(dir));
}

TEST(ID3v2Save, TagNotReadWholeIsNotWritten)
{
    const Bytes title = Frame23("TIT2", B({0}) + S("Old"));
    const Bytes artist = Frame23("TPE1", B({0}) + S("Artist"));
    struct Case {
        const char* name;
        Bytes file;
    };
    // Each file has something the reader could not follow: a bad ID, junk after padding, a frame
    // size past the tag's end, a 2.4 frame size that does not line up, or a header only 7 bytes
    // long.
    const Case cases[] = {
        {"a garbage id between frames", Tag(3, 0, title + S("ab!x") + artist, 500) + Audio + V1},
        {"junk after the frames", Tag(3, 0, title + artist + Zeros(30) + S("junk")) + Audio + V1},
        {"a size that runs past the tag", Tag(3, 0, title + S("TPE1") + BigEndian(60) + B({0, 0}) + S("x")) + Audio},
        {"a 2.4 size that no reading follows",
         Tag(4, 0,
             Frame24("TIT2", B({0}) + S("Old")) + S("APIC") + BigEndian(900) + B({0, 0}) + Bytes(1000, 0x81) + artist) +
             Audio},
        {"a header cut short", S("ID3") + B({3, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto path = dir.Write("song.mp3", c.file);
        TID3v2Tag tag;
        tag.LoadFromFile(path, true);
        ASSERT_FALSE(tag.ReadWhole());
        // A small edit would fit in place, a large one needs a rewrite: neither is written.
        tag.SetUnicodeText("TMED", u"42");
        // Both a small edit and a large one are refused. Saving to another file or to a stream is
        // refused too, so a partly read tag is never written anywhere.
        EXPECT_EQ(tag.SaveToFile(path, true), TID3v2SaveResult::PartlyRead);
        tag.SetUnicodeText("TXXX", std::u16string(5000, u'x'));
        EXPECT_EQ(tag.SaveToFile(path, true), TID3v2SaveResult::PartlyRead);
        EXPECT_EQ(tag.SaveToFile(dir.File("other.mp3"), true), TID3v2SaveResult::PartlyRead);
        TMemoryStream stream;
        EXPECT_EQ(tag.SaveTagToStream(stream, 0), TID3v2SaveResult::PartlyRead);
        // The refused stream save wrote no bytes.
        EXPECT_EQ(stream.GetSize(), 0);
        EXPECT_EQ(TempDir::Read(path), c.file);
        EXPECT_FALSE(fs::exists(dir.File("other.mp3")));
        EXPECT_FALSE(TempLeft(dir));
    }
}

TEST(ID3v2Save, TagThatCouldNotBeOpenedIsNotWritten)
{
    // Another program holds the file while it is read; once it lets go, the empty tag object must not
    // take the place of the tag in the file.
    TempDir dir;
    const Bytes original = TagOfSize(2000) + Audio;
    const auto path = dir.Write("song.mp3", original);
    TID3v2Tag tag;
    {
        auto holder = TFileStream::Open(path, TFileOpenMode::fmOpenReadWriteExclusive);
        ASSERT_TRUE(holder);
        // The exclusive holder makes the load fail, which leaves the tag not read whole.
        EXPECT_EQ(tag.LoadFromFile(path, true), TID3v2LoadResult::OpenFailed);
    }
    EXPECT_FALSE(tag.ReadWhole());
    tag.SetUnicodeText("TMED", u"42");
    EXPECT_EQ(tag.SaveToFile(path, true), TID3v2SaveResult::PartlyRead);
    EXPECT_EQ(TempDir::Read(path), original);
    // A fresh start is the caller's own choice.
    tag.Clear();
    tag.SetUnicodeText("TMED", u"42");
    EXPECT_EQ(tag.SaveToFile(path, true), TID3v2SaveResult::Saved);
}

TEST(ID3v2Save, AnotherProcessHoldingTheFile)
{
    TempDir dir;
    const Bytes original = TagOfSize(2000) + Audio;
    const auto path = dir.Write("song.mp3", original);
    {
        // A reader (shared lock): in place still works, a rewrite is refused as in use.
        auto reader = TFileStream::Open(path, TFileOpenMode::fmOpenReadShareDenyWrite);
        ASSERT_TRUE(reader);
        // 2100 bytes do not fit in the 2000-byte tag, so a rewrite is needed. The reader's
        // deny-write sharing makes it fail as FileInUse, and the file stays unchanged.
        EXPECT_EQ(NewTagOfSize(2100)->SaveToFile(path, true), TID3v2SaveResult::FileInUse);
        EXPECT_EQ(TempDir::Read(path), original);
        // 1500 bytes fit, and the in-place write goes through despite the reader. The file size
        // stays the same.
        EXPECT_EQ(NewTagOfSize(1500)->SaveToFile(path, true), TID3v2SaveResult::Saved);
        EXPECT_EQ(TempDir::Read(path).size(), original.size());
    }
    const Bytes inPlace = TempDir::Read(path);
    {
        // A holder that refuses others' writing opens: the file cannot be opened.
        auto holder = TFileStream::Open(path, TFileOpenMode::fmOpenReadWriteExclusive);
        ASSERT_TRUE(holder);
        // An exclusive holder blocks both paths with OpenFailed, whether the save would be in
        // place or a rewrite.
        EXPECT_EQ(NewTagOfSize(1500)->SaveToFile(path, true), TID3v2SaveResult::OpenFailed);
        EXPECT_EQ(NewTagOfSize(2100)->SaveToFile(path, true), TID3v2SaveResult::OpenFailed);
    }
    EXPECT_EQ(TempDir::Read(path), inPlace);
    // Once the holder is gone, the same rewrite succeeds.
    EXPECT_EQ(NewTagOfSize(2100)->SaveToFile(path, true), TID3v2SaveResult::Saved);
    EXPECT_FALSE(TempLeft(dir));
}

TEST(ID3v2Save, FailedRewriteLeavesTheOriginal)
{
    TempDir dir;
    const Bytes original = TagOfSize(2000) + FakeAudio(200000) + V1;
    const auto path = dir.Write("song.mp3", original);

#ifndef _WIN32
    // Disk full, simulated by a file size limit that the temporary file reaches halfway.
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ makes a write past the limit return an error instead of ending the test
    // process.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // The temporary file needs 2100 + 4096 bytes of tag plus 200000 bytes of audio, so it passes
    // 100000 partway through the copy.
    small.rlim_cur = 100000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const TID3v2SaveResult full = NewTagOfSize(2100)->SaveToFile(path, true);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(full, TID3v2SaveResult::WriteFailed);
    // The original file is untouched and no temporary file remains.
    EXPECT_EQ(TempDir::Read(path), original);
    EXPECT_FALSE(TempLeft(dir));
#endif

    // A stale temporary file of the same name is replaced and does not survive.
    dir.Write("song.mp3.tmp", S("stale"));
    // The stale "song.mp3.tmp" is replaced by the rewrite and then removed with it.
    EXPECT_EQ(NewTagOfSize(2100)->SaveToFile(path, true), TID3v2SaveResult::Saved);
    EXPECT_FALSE(TempLeft(dir));
}

// Folder permissions, symbolic links and file modes are POSIX matters; the Windows forms are tested
// with the file names.
#ifndef _WIN32
TEST(ID3v2Save, ReadOnlyFolderRefusesTheRewriteOnly)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions; run as another user to test a read-only folder";
    // No temporary file can be made, so a rewrite fails and an in-place save still works.
    TempDir dir;
    const auto path = dir.Write("song.mp3", TagOfSize(2000) + FakeAudio(200000) + V1);
    // A rewrite leaves room behind the tag for the in-place save below.
    ASSERT_EQ(NewTagOfSize(2100)->SaveToFile(path, true), TID3v2SaveResult::Saved);
    const Bytes before = TempDir::Read(path);
    // Read and search permission without write permission stops new entries, so no temporary file
    // can be created in the folder.
    fs::permissions(dir.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    // 9000 bytes exceed 6196 and need a rewrite, which fails. 6000 bytes fit with 196 bytes free
    // and are written in place.
    const TID3v2SaveResult rewrite = NewTagOfSize(9000)->SaveToFile(path, true);
    const TID3v2SaveResult inPlace = NewTagOfSize(6000)->SaveToFile(path, true);
    // Permissions are restored before the checks so the folder can still be cleaned up.
    fs::permissions(dir.Path(), fs::perms::owner_all);
    EXPECT_EQ(rewrite, TID3v2SaveResult::WriteFailed);
    EXPECT_EQ(inPlace, TID3v2SaveResult::Saved);
    // The audio and V1 after byte 6196 are unchanged by the in-place write.
    EXPECT_EQ(Slice(TempDir::Read(path), 6196), Slice(before, 6196));
}

TEST(ID3v2Save, LinkPlantedAsTheTemporaryFileIsNotFollowed)
{
    // In a shared music folder anyone may leave "song.mp3.tmp" pointing elsewhere: a rewrite must
    // neither write through it (nor create its target) nor leave the link behind as the song.
    const Bytes theirs = S("someone else's file");
    struct Case {
        const char* name;
        bool targetExists;
    };
    const Case cases[] = {{"link to an existing file", true}, {"link to a name that does not exist", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const Bytes original = TagOfSize(2000) + Audio;
        const auto path = dir.Write("song.mp3", original);
        const auto target = c.targetExists ? dir.Write("theirs", theirs) : dir.File("theirs");
        // The planted link takes the exact name the rewrite uses for its temporary file.
        fs::create_symlink(target, path + ".tmp");

        ASSERT_EQ(NewTagOfSize(2100)->SaveToFile(path, true), TID3v2SaveResult::Saved);
        EXPECT_FALSE(fs::is_symlink(path));
        // The new tag takes 2100 + 4096 bytes, followed by the original audio that came after the
        // old 2000-byte tag.
        EXPECT_EQ(Slice(TempDir::Read(path), 2100 + 4096), Slice(original, 2000));
        if (c.targetExists)
            EXPECT_EQ(TempDir::Read(target), theirs);
        else
            EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
        EXPECT_FALSE(TempLeft(dir));
    }
}

TEST(ID3v2Save, ReplacementKeepsNameLinkModeAndTime)
{
    TempDir dir;
    const auto path = dir.Write("song.mp3", TagOfSize(2000) + Audio);
    ::chmod(path.c_str(), 0640);
    const auto link = dir.File("link.mp3");
    fs::create_symlink(path, link);
    const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);

    auto tag = NewTagOfSize(3000);
    tag->PreserveFileDateTime = true;
    // 3000 bytes exceed the old 2000, so this save is a rewrite done through the link. The link
    // must still be a link afterwards, and the file it points to gets the new content.
    ASSERT_EQ(tag->SaveToFile(link, true), TID3v2SaveResult::Saved);
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The file keeps mode 0640 and, because PreserveFileDateTime is set, its old modification
    // time.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
    EXPECT_EQ(Slice(TempDir::Read(path), 3000 + 4096), Audio);

    // In place as well.
    auto smaller = NewTagOfSize(3500);
    smaller->PreserveFileDateTime = true;
    ASSERT_EQ(smaller->SaveToFile(path, true), TID3v2SaveResult::Saved);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
}

#endif

TEST(ID3v2Save, FrameLayoutPerVersion)
{
    const Bytes content(200, 'c');
    struct Case {
        const char* name;
        Bytes loaded;
        TID3v2WriteVersion writeVersion;
        Bytes expected;  // the tag without padding
    };
    // Flags: tag-alter, read-only and grouping with a group byte, which moves in front of the content.
    const Case cases[] = {
        {"2.3 keeps plain sizes and its flags", Tag(3, 0, Frame23("TXXX", B({7}) + content, 0xA020)),
         TID3v2WriteVersion::sfid3v2NoChange, S("TXXX") + BigEndian(201) + B({0xA0, 0x20, 7}) + content},
        {"2.4 keeps sync-safe sizes and its flags", Tag(4, 0, Frame24("TXXX", B({7}) + content, 0x5040)),
         TID3v2WriteVersion::sfid3v2NoChange, S("TXXX") + B({0, 0, 1, 0x49}) + B({0x50, 0x40, 7}) + content},
        {"2.3 written as 2.4", Tag(3, 0, Frame23("TXXX", B({7}) + content, 0xA020)), TID3v2WriteVersion::sfid3v24,
         S("TXXX") + B({0, 0, 1, 0x49}) + B({0x50, 0x40, 7}) + content},
        {"2.2 becomes 2.3, ids without equivalent are dropped",
         Tag(2, 0, Frame22("TT2", content) + Frame22("XYZ", S("raw"))), TID3v2WriteVersion::sfid3v2NoChange,
         S("TIT2") + BigEndian(200) + B({0, 0}) + content},
        {"frames of size 0 are dropped", Tag(3, 0, Frame23("TPE1", {}) + Frame23("TIT2", content)),
         TID3v2WriteVersion::sfid3v2NoChange, S("TIT2") + BigEndian(200) + B({0, 0}) + content},
        {"compressed 2.3 frame keeps its length bytes", Tag(3, 0, Frame23("TXXX", BigEndian(256) + content, 0x0080)),
         TID3v2WriteVersion::sfid3v2NoChange, S("TXXX") + BigEndian(204) + B({0, 0x80}) + BigEndian(256) + content},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TID3v2Tag tag;
        TMemoryStream in(c.loaded + Audio);
        ASSERT_EQ(tag.LoadFromStream(in, true), TID3v2LoadResult::Loaded);
        tag.WriteVersion = c.writeVersion;
        // Byte 3 of the loaded header is the major version. Output is 2.4 when that is requested
        // or was loaded, and otherwise 3, so a 2.2 tag is saved as 2.3.
        const int major = c.writeVersion == TID3v2WriteVersion::sfid3v24 ? 4 : c.loaded[3] == 4 ? 4 : 3;
        TempDir dir;
        ASSERT_EQ(tag.SaveToFile(dir.File("out.mp3"), true), TID3v2SaveResult::Saved);
        const Bytes header = S("ID3") + B({major, 0, 0}) + SyncSafe(uint32_t(c.expected.size() + 4096));
        EXPECT_EQ(TempDir::Read(dir.File("out.mp3")), header + c.expected + Zeros(4096));
        // CodedSize holds the size field exactly as written, read here as a plain big-endian
        // number.
        EXPECT_EQ(tag.CodedSize, ReadBigEndian(header.data() + 6, 4));
        EXPECT_EQ(tag.MajorVersion, major);
    }
}

TEST(ID3v2Save, UnchangedTagSavesTheSameBytes)
{
    // A tag as this library writes it, loaded and saved without edits, leaves the file as it was.
    TempDir dir;
    const Bytes text = B({1, 0xFF, 0xFE}) + Utf16LE(u"Title") + B({0, 0});
    for (const int major : {3, 4}) {
        const Bytes frames = major == 3 ? Frame23("TIT2", text, 0x4000) + Frame23("TMED", text)
                                        : Frame24("TIT2", text, 0x2000) + Frame24("TMED", text);
        // 700 bytes of padding, frame flags and the UTF-16 text must all come back byte for byte.
        const Bytes original = Tag(major, 0, frames, 700) + Audio + V1;
        const auto path = dir.Write("same" + std::to_string(major) + ".mp3", original);
        TID3v2Tag tag;
        ASSERT_EQ(tag.LoadFromFile(path, true), TID3v2LoadResult::Loaded);
        ASSERT_EQ(tag.SaveToFile(path, true), TID3v2SaveResult::Saved);
        EXPECT_EQ(TempDir::Read(path), original) << major;
    }
}

TEST(ID3v2Save, FooterOfTheOldTagIsNotLeftBehind)
{
    TempDir dir;
    const Bytes body = Frame24("TIT2", B({3}) + S("x"));
    // Header flag 0x10 announces a footer, the 10 bytes starting "3DI" that follow the padding.
    const Bytes tag = S("ID3") + B({4, 0, 0x10}) + SyncSafe(uint32_t(body.size() + 500)) + body + Zeros(500);
    const Bytes footer = S("3DI") + B({4, 0, 0x10}) + SyncSafe(uint32_t(body.size() + 500));
    const auto path = dir.Write("footer.mp3", tag + footer + Audio);
    TID3v2Tag loaded;
    ASSERT_EQ(loaded.LoadFromFile(path, true), TID3v2LoadResult::Loaded);
    loaded.SetUnicodeText("TIT2", u"new");
    ASSERT_EQ(loaded.SaveToFile(path, true), TID3v2SaveResult::Saved);
    const Bytes saved = TempDir::Read(path);
    // The file keeps its size and the new size field spans the old tag and footer. The footer's
    // bytes become part of the space in front of the audio, and the audio starts at the same
    // offset.
    EXPECT_EQ(saved.size(), tag.size() + footer.size() + Audio.size());
    EXPECT_EQ(HeaderSize(saved), tag.size() + footer.size());
    EXPECT_EQ(Slice(saved, HeaderSize(saved)), Audio);
}

TEST(ID3v2Save, IntToSyncSafe)
{
    // Each byte carries 7 bits, so 127 stays 0x7F and 128 becomes 0x0100.
    EXPECT_EQ(IntToSyncSafe(0), 0u);
    EXPECT_EQ(IntToSyncSafe(127), 0x7Fu);
    EXPECT_EQ(IntToSyncSafe(128), 0x0100u);
    EXPECT_EQ(IntToSyncSafe(0x0FFFFFFF), 0x7F7F7F7Fu);
    // 0x10000000 needs 29 bits, and everything above the 28 bits that fit is lost.
    EXPECT_EQ(IntToSyncSafe(0x10000000), 0u);  // only 28 bits
    for (const uint32_t v : {1u, 300u, 4096u, 123456789u})
        EXPECT_EQ(SyncSafeToInt(IntToSyncSafe(v)), v);
}
