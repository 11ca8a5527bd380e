// Names that are no regular file (a FIFO, a device): every load and save answers at once and
// neither reads from nor writes to them.
#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "temp_dir.h"

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// Runs Call on a thread of its own and waits a few seconds for its answer, so that a call that
// blocks fails the test instead of stopping the suite. Call owns everything it uses: a thread that
// never returns is left behind, after its FIFO was given a writer to let an open go on.
template <class Result>
std::optional<Result> AnswerOf(std::function<Result()> Call, const std::string& Fifo)
{
    auto answer = std::make_shared<std::promise<Result>>();
    std::future<Result> future = answer->get_future();
    std::thread([Call = std::move(Call), answer] { answer->set_value(Call()); }).detach();
    if (future.wait_for(std::chrono::seconds(5)) == std::future_status::ready)
        return future.get();
    const int writer = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0)
        ::close(writer);
    return std::nullopt;
}

}  // namespace

TEST(SpecialFiles, FifoNamedLikeASongAnswersAtOnce)
{
    TempDir dir;
    const std::string fifo = dir.File("song.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    const auto v1Load = AnswerOf<TID3v1LoadResult>([fifo] { return TID3v1Tag().LoadFromFile(fifo); }, fifo);
    ASSERT_TRUE(v1Load) << "ID3v1 load blocked";
    EXPECT_EQ(*v1Load, TID3v1LoadResult::FileMissing);

    const auto v2Load = AnswerOf<std::pair<TID3v2LoadResult, bool>>(
        [fifo] {
            TID3v2Tag tag;
            const TID3v2LoadResult result = tag.LoadFromFile(fifo, true);
            return std::make_pair(result, tag.ReadWhole());
        },
        fifo);
    ASSERT_TRUE(v2Load) << "ID3v2 load blocked";
    EXPECT_EQ(v2Load->first, TID3v2LoadResult::OpenFailed);
    EXPECT_FALSE(v2Load->second);

    const auto v2Save = AnswerOf<TID3v2SaveResult>(
        [fifo] {
            TID3v2Tag tag;
            tag.SetUnicodeText("TMED", u"42");
            return tag.SaveToFile(fifo, true);
        },
        fifo);
    ASSERT_TRUE(v2Save) << "ID3v2 save blocked";
    EXPECT_EQ(*v2Save, TID3v2SaveResult::OpenFailed);

    const auto v1Save = AnswerOf<TID3v1SaveResult>(
        [fifo] {
            TID3v1Tag tag;
            tag.Title = std::u16string(1, u'x');
            return tag.SaveToFile(fifo);
        },
        fifo);
    ASSERT_TRUE(v1Save) << "ID3v1 save blocked";
    EXPECT_EQ(*v1Save, TID3v1SaveResult::OpenFailed);

    struct stat st {};
    ASSERT_EQ(::stat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the FIFO was replaced";
    EXPECT_FALSE(std::filesystem::exists(fifo + ".tmp"));
}

TEST(SpecialFiles, DeviceIsNoSong)
{
    // /dev/zero reads as an endless file of zero bytes; it is not taken for an empty song.
    TID3v2Tag v2;
    EXPECT_EQ(v2.LoadFromFile("/dev/zero", true), TID3v2LoadResult::OpenFailed);
    EXPECT_EQ(TID3v1Tag().LoadFromFile("/dev/zero"), TID3v1LoadResult::FileMissing);
}
