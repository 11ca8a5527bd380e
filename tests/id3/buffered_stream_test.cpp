/*
 * Tests TBufferedStream, a window placed over another stream, mostly against CountingStream, a
 * TMemoryStream that counts the Read and Write calls reaching it. Reads are checked for how many
 * underlying calls they cost. Writes stay pending until a full window of 1024 bytes, Flush,
 * SetSize or destruction sends them, while Position and GetSize already count them. Other tests
 * cover clamped seeks and a real file. The last two tests check the share modes of
 * TFileStream::Open.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "buffered_stream.h"
#include "file_stream.h"
#include "memory_stream.h"
#include "temp_dir.h"

using namespace tandrel::id3;

namespace {

// A memory stream that counts the calls reaching it, to see what the window saves.
class CountingStream : public TMemoryStream {
public:
    using TMemoryStream::TMemoryStream;
    // Counts every call before forwarding it, including calls that return 0 at the end.
    int64_t Read(void* Buffer, int64_t Count) override
    {
        ++Reads;
        return TMemoryStream::Read(Buffer, Count);
    }
    int64_t Write(const void* Buffer, int64_t Count) override
    {
        ++Writes;
        return TMemoryStream::Write(Buffer, Count);
    }
    // Public so tests can compare them after each step.
    int Reads = 0;
    int Writes = 0;
};

// Byte i is (i*7+3) mod 256, so index 0 holds 3, index 1 holds 10 and index 37 holds 6. A byte
// read from the wrong offset shows up as a different value.
std::vector<uint8_t> Ramp(size_t Count)
{
    std::vector<uint8_t> bytes(Count);
    for (size_t i = 0; i < Count; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    return bytes;
}

}  // namespace

TEST(BufferedStream, RereadingInsideTheWindowCostsOneUnderlyingRead)
{
    CountingStream base(Ramp(100));
    TBufferedStream stream(base);
    uint8_t first[3], again[3];
    ASSERT_EQ(stream.Read(first, 3), 3);
    // Seek returns the new position, 0. The reread must come from the window filled by the first
    // read.
    EXPECT_EQ(stream.Seek(-3, TSeekOrigin::soCurrent), 0);
    ASSERT_EQ(stream.Read(again, 3), 3);
    EXPECT_EQ(base.Reads, 1);
    EXPECT_EQ(0, std::memcmp(first, again, 3));
    EXPECT_EQ(first[0], 3);
}

TEST(BufferedStream, SmallReadsAcrossWindowsMatchTheBytes)
{
    // 5000 bytes is 4 * 1024 + 904, so five window fills. The 7-byte reads give 714 full pieces
    // and a 2-byte tail, and the loop stops on the first 0.
    const auto bytes = Ramp(5000);
    CountingStream base(bytes);
    TBufferedStream stream(base);
    std::vector<uint8_t> got;
    uint8_t piece[7];
    int64_t n;
    while ((n = stream.Read(piece, sizeof piece)) > 0)
        got.insert(got.end(), piece, piece + n);
    EXPECT_EQ(got, bytes);
    // Five windows of data, then the two reads that find the end (one per call that hits it).
    EXPECT_EQ(base.Reads, 7);
    EXPECT_EQ(stream.Position(), 5000);
}

TEST(BufferedStream, WriteAfterReadLandsAtTheLogicalPositionOnDestroy)
{
    CountingStream base(Ramp(20));
    {
        TBufferedStream stream(base);
        uint8_t skip[10];
        stream.Read(skip, 10);
        stream.Seek(0, TSeekOrigin::soBeginning);
        // Even though the window holds bytes read up to 10, the write must land at the logical
        // position 0.
        stream.Write("abc", 3);
        EXPECT_EQ(base.Writes, 0);
    }
    // The pending bytes go out in one write when the stream is destroyed. They replace only bytes
    // 0 to 2, and the size stays 20.
    EXPECT_EQ(base.Writes, 1);
    const auto& out = base.Bytes();
    EXPECT_EQ(std::string(out.begin(), out.begin() + 3), "abc");
    EXPECT_EQ(out[3], Ramp(20)[3]);
    EXPECT_EQ(out.size(), 20u);
}

TEST(BufferedStream, OneByteWritesFlushOncePerFullWindow)
{
    CountingStream base;
    TBufferedStream stream(base);
    // 1023 bytes do not fill the 1024-byte window, so nothing reaches the base.
    for (int i = 0; i < 1023; ++i)
        stream.Write("x", 1);
    EXPECT_EQ(base.Writes, 0);
    // The 1024th byte fills the window, which is sent in one write.
    stream.Write("y", 1);
    EXPECT_EQ(base.Writes, 1);
    EXPECT_EQ(base.GetSize(), 1024);
    stream.Write("z", 1);
    EXPECT_EQ(base.Writes, 1);
    EXPECT_EQ(stream.GetSize(), 1025);  // the pending byte counts
    stream.Flush();
    EXPECT_EQ(base.Writes, 2);
    EXPECT_EQ(base.Bytes().back(), 'z');
}

TEST(BufferedStream, LargeWriteFollowsPendingBytes)
{
    CountingStream base;
    const auto big = Ramp(5000);
    {
        TBufferedStream stream(base);
        stream.Write("0123456789", 10);
        stream.Write(big.data(), static_cast<int64_t>(big.size()));
        EXPECT_EQ(stream.Position(), 5010);
        EXPECT_EQ(stream.GetSize(), 5010);
    }
    ASSERT_EQ(base.GetSize(), 5010);
    EXPECT_EQ(std::string(base.Bytes().begin(), base.Bytes().begin() + 10), "0123456789");
    EXPECT_TRUE(std::equal(big.begin(), big.end(), base.Bytes().begin() + 10));
}

TEST(BufferedStream, SeeksAreClampedToTheStream)
{
    TMemoryStream base(Ramp(50));
    TBufferedStream stream(base);
    struct Case {
        int64_t offset;
        TSeekOrigin origin;
        int64_t expected;
    };
    // The cases run in order on one stream. The soCurrent seek starts at 30, and 30 - 100 is
    // clamped to 0.
    const Case cases[] = {
        {-5, TSeekOrigin::soBeginning, 0}, {10, TSeekOrigin::soEnd, 50},      {60, TSeekOrigin::soBeginning, 50},
        {-20, TSeekOrigin::soEnd, 30},     {-100, TSeekOrigin::soCurrent, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stream.Seek(c.offset, c.origin), c.expected) << c.offset;
}

TEST(BufferedStream, SizeIncludesPendingBytesAndSetSizeMovesToTheEnd)
{
    TMemoryStream base(Ramp(10));
    TBufferedStream stream(base);
    stream.Seek(0, TSeekOrigin::soEnd);
    stream.Write("abcd", 4);
    EXPECT_EQ(stream.GetSize(), 14);
    EXPECT_EQ(base.GetSize(), 10);
    // SetSize writes the pending "abcd" first, then cuts at 12, leaving "ab" past the old end, and
    // leaves the position at the new end.
    stream.SetSize(12);
    EXPECT_EQ(base.GetSize(), 12);
    EXPECT_EQ(stream.Position(), 12);
    EXPECT_EQ(std::string(base.Bytes().begin() + 10, base.Bytes().end()), "ab");
}

TEST(BufferedStream, ReadAfterWriteSeesTheWrittenBytes)
{
    TMemoryStream base(Ramp(3000));
    TBufferedStream stream(base);
    stream.Seek(1500, TSeekOrigin::soBeginning);
    stream.Write("HELLO", 5);
    // The read must see the pending "HELLO", and the byte after it, at 1505, is still the base's
    // own.
    stream.Seek(1500, TSeekOrigin::soBeginning);
    char got[5];
    ASSERT_EQ(stream.Read(got, 5), 5);
    EXPECT_EQ(std::string(got, 5), "HELLO");
    uint8_t next;
    ASSERT_EQ(stream.Read(&next, 1), 1);
    EXPECT_EQ(next, Ramp(3000)[1505]);
}

TEST(BufferedStream, WorksOverAFile)
{
    tagtest::TempDir dir;
    const auto path = dir.Write("data.bin", Ramp(4000));
    {
        auto file = TFileStream::Open(path, TFileOpenMode::fmOpenReadWriteShareDenyWrite);
        ASSERT_TRUE(file);
        // Declared after file, so it is destroyed first and never outlives the stream it writes
        // to.
        TBufferedStream stream(*file);
        stream.Seek(2000, TSeekOrigin::soBeginning);
        uint8_t b;
        stream.Read(&b, 1);
        EXPECT_EQ(b, Ramp(4000)[2000]);
        // The one-byte read left the position at 2001, so 'Q' lands there.
        stream.Write("Q", 1);
        stream.Flush();
    }
    EXPECT_EQ(tagtest::TempDir::Read(path)[2001], 'Q');
}

TEST(FileStream, ExclusiveOpenFailsWhileAReaderHoldsTheFile)
{
    tagtest::TempDir dir;
    const auto path = dir.Write("locked.bin", Ramp(10));
    // A share-deny-write reader blocks an exclusive open but admits another reader of the same
    // mode. Once it is released, the exclusive open succeeds.
    auto reader = TFileStream::Open(path, TFileOpenMode::fmOpenReadShareDenyWrite);
    ASSERT_TRUE(reader);
    EXPECT_FALSE(TFileStream::Open(path, TFileOpenMode::fmOpenReadWriteExclusive));
    EXPECT_TRUE(TFileStream::Open(path, TFileOpenMode::fmOpenReadShareDenyWrite));
    reader.reset();
    EXPECT_TRUE(TFileStream::Open(path, TFileOpenMode::fmOpenReadWriteExclusive));
}

TEST(FileStream, CreateDoesNotTruncateAFileHeldExclusively)
{
    tagtest::TempDir dir;
    const auto path = dir.Write("held.bin", Ramp(10));
    auto holder = TFileStream::Open(path, TFileOpenMode::fmOpenReadWriteExclusive);
    ASSERT_TRUE(holder);
    // The create open fails while the holder keeps the file. The check below shows the failed open
    // did not truncate it first.
    EXPECT_FALSE(TFileStream::Open(path, TFileOpenMode::fmCreateShareDenyWrite));
    // Read once the holder lets go: on Windows nobody else may read it meanwhile.
    holder.reset();
    EXPECT_EQ(tagtest::TempDir::Read(path).size(), 10u);
}
