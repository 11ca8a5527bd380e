// Tag loading speed: a few thousand generated tags, loaded from memory and from files, as a library
// import does. Prints tags per second (items_per_second). When TagLib is available, the same files
// are also read with it as a peer figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tests/support/tag_builder.h"
#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "id3v2_text.h"
#include "memory_stream.h"

#ifdef TANDREL_BENCH_TAGLIB
#include <id3v2tag.h>
#include <mpegfile.h>
#include <tag.h>
#endif

using namespace tandrel::id3;
using namespace tagtest;

namespace {

// Also the multiplier in SetItemsProcessed, so one benchmark iteration is one pass over every tag
// and items_per_second reads as tags per second.
constexpr int TagCount = 3000;

// A tag like those of a DJ's collection: the usual text frames in mixed encodings, a comment, the
// service's TMED id, sometimes cover art, sometimes version 2.4 or unsynchronised, then padding.
Bytes MakeTag(int Index, std::mt19937& Random)
{
    const std::string n = std::to_string(Index);
    // Encoding byte 1 (UTF-16 with byte order mark), then the little-endian FF FE mark, the text
    // and a two-byte terminator.
    const auto utf16 = [](const std::u16string& s) { return B({1, 0xFF, 0xFE}) + Utf16LE(s) + B({0, 0}); };
    // Tags 0, 5, 10 and so on are version 2.4 and get 2.4 frame headers; the rest are 2.3.
    const bool v24 = Index % 5 == 0;
    const auto frame = [v24](const char* id, const Bytes& data) { return v24 ? Frame24(id, data) : Frame23(id, data); };
    Bytes body = frame("TIT2", utf16(u"Track title number " + std::u16string(n.begin(), n.end()))) +
                 frame("TPE1", B({0}) + S("Artist " + n)) + frame("TALB", B({0}) + S("Album of the year")) +
                 frame("TYER", B({0}) + S("2019")) + frame("TCON", B({0}) + S("(35)House")) +
                 frame("TRCK", B({0}) + S(std::to_string(Index % 20 + 1))) + frame("TMED", B({0}) + S("9" + n)) +
                 frame("TENC", B({0}) + S("LAME 3.100")) +
                 frame("COMM", B({1}) + S("eng") + B({0xFF, 0xFE, 0, 0, 0xFF, 0xFE}) + Utf16LE(u"Played at the club") +
                                   B({0, 0}));
    // Every fourth tag carries a picture of 20000 to 39999 random bytes, which the readers must
    // step over.
    if (Index % 4 == 0) {
        Bytes picture(20000 + Random() % 20000);
        for (auto& b : picture)
            b = static_cast<uint8_t>(Random());
        body = body + frame("APIC", B({0}) + S("image/jpeg") + B({0, 3, 0}) + picture);
    }
    // Unsynchronisation (header flag 0x80) is used only on 2.3 tags: index 7 gets it, 35 does not,
    // being a 2.4 tag.
    const int flags = Index % 7 == 0 && !v24 ? 0x80 : 0;
    if (flags)
        body = Unsync(body);
    // Padding runs from 1024 to 4023 bytes.
    return Tag(v24 ? 4 : 3, flags, body, 1024 + Random() % 3000);
}

struct Corpus {
    std::vector<Bytes> Tags;
    std::vector<std::string> Files;
    std::filesystem::path Dir;

    Corpus()
    {
        // A fixed seed gives the same picture sizes and padding on every run, so figures compare
        // across runs.
        std::mt19937 random(42);
        // The process id keeps concurrent runs apart. The destructor removes the directory and
        // passes an error_code so removal failures do not throw.
        Dir = std::filesystem::temp_directory_path() / ("tandrel-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(Dir);
        // 16 KiB of silence sits between the version 2 tag and the version 1 trailer, so the
        // version 1 reader must seek to the end.
        const Bytes audio(16384, 0);
        for (int i = 0; i < TagCount; ++i) {
            Tags.push_back(MakeTag(i, random));
            const auto path = (Dir / ("song" + std::to_string(i) + ".mp3")).string();
            const Bytes file = Tags.back() + audio + V1Tag({.Title = "Track " + std::to_string(i), .Genre = 35});
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            Files.push_back(path);
        }
    }
    ~Corpus()
    {
        std::error_code ec;
        std::filesystem::remove_all(Dir, ec);
    }
};

Corpus& Shared()
{
    // Built on first use by whichever benchmark runs first, then shared by all of them and removed
    // at exit.
    static Corpus corpus;
    return corpus;
}

// Every version 2 benchmark reads the same fields, so the memory and file figures cover equal
// work; DoNotOptimize keeps the reads from being dropped.
void ReadFields(TID3v2Tag& Tag)
{
    benchmark::DoNotOptimize(Tag.GetUnicodeText("TIT2"));
    benchmark::DoNotOptimize(Tag.GetUnicodeText("TPE1"));
    benchmark::DoNotOptimize(Tag.GetUnicodeText("TALB"));
    benchmark::DoNotOptimize(ExpandContentType(Tag.GetUnicodeText("TCON")));
    benchmark::DoNotOptimize(Tag.GetUnicodeText("TMED"));
    TLanguageID language{};
    std::u16string description;
    benchmark::DoNotOptimize(Tag.GetUnicodeComment("COMM", language, description));
}

void BM_ID3v2FromMemory(benchmark::State& State)
{
    auto& corpus = Shared();
    TID3v2Tag tag;
    for (auto _ : State) {
        for (const auto& bytes : corpus.Tags) {
            TMemoryStream stream(bytes);
            // The argument, 1 or then 0, is passed as the loader's "buffered" flag.
            if (tag.LoadFromStream(stream, State.range(0) != 0) != TID3v2LoadResult::Loaded)
                State.SkipWithError("load failed");
            ReadFields(tag);
        }
    }
    State.SetItemsProcessed(State.iterations() * TagCount);
}
BENCHMARK(BM_ID3v2FromMemory)->Arg(1)->Arg(0)->ArgName("buffered")->Unit(benchmark::kMillisecond);

void BM_ID3v2FromFile(benchmark::State& State)
{
    auto& corpus = Shared();
    TID3v2Tag tag;
    for (auto _ : State) {
        for (const auto& path : corpus.Files) {
            if (tag.LoadFromFile(path, State.range(0) != 0) != TID3v2LoadResult::Loaded)
                State.SkipWithError("load failed");
            ReadFields(tag);
        }
    }
    State.SetItemsProcessed(State.iterations() * TagCount);
}
BENCHMARK(BM_ID3v2FromFile)->Arg(1)->Arg(0)->ArgName("buffered")->Unit(benchmark::kMillisecond);

void BM_ID3v1FromFile(benchmark::State& State)
{
    auto& corpus = Shared();
    TID3v1Tag tag;
    for (auto _ : State) {
        for (const auto& path : corpus.Files)
            if (tag.LoadFromFile(path) != TID3v1LoadResult::Loaded)
                State.SkipWithError("load failed");
    }
    State.SetItemsProcessed(State.iterations() * TagCount);
}
BENCHMARK(BM_ID3v1FromFile)->Unit(benchmark::kMillisecond);

// A hostile tag: megabytes of empty frames. Loading stays linear and stops at the frame limit.
void BM_ID3v2ManyEmptyFrames(benchmark::State& State)
{
    // Each empty 2.3 frame is a bare 10-byte header, hence the reserve: 1000000 frames make a 10
    // MB body.
    const int frames = static_cast<int>(State.range(0));
    Bytes body;
    body.reserve(static_cast<size_t>(frames) * 10);
    const Bytes empty = Frame23("TXXX", {});
    for (int i = 0; i < frames; ++i)
        body.insert(body.end(), empty.begin(), empty.end());
    const Bytes tag = Tag(3, 0, body);
    TID3v2Tag loaded;
    for (auto _ : State) {
        TMemoryStream stream(tag);
        loaded.LoadFromStream(stream, true);
        // The expected count is capped at the loader's limit, so the larger argument checks that
        // loading stops there rather than failing.
        if (loaded.FrameCount() != std::min(frames, TID3v2Frames::MaxLoadedFrames))
            State.SkipWithError("frames lost");
    }
    // Frames past the limit are not counted as processed.
    State.SetItemsProcessed(State.iterations() * std::min(frames, TID3v2Frames::MaxLoadedFrames));
}
BENCHMARK(BM_ID3v2ManyEmptyFrames)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef TANDREL_BENCH_TAGLIB
void BM_TagLibPeerFromFile(benchmark::State& State)
{
    auto& corpus = Shared();
    for (auto _ : State) {
        for (const auto& path : corpus.Files) {
            // The false tells TagLib not to read audio properties, keeping it to tag reading like
            // the other benchmarks.
            TagLib::MPEG::File file(path.c_str(), false);
            if (!file.isValid() || !file.ID3v2Tag())
                State.SkipWithError("TagLib could not read the file");
            auto* tag = file.ID3v2Tag();
            benchmark::DoNotOptimize(tag->title());
            benchmark::DoNotOptimize(tag->artist());
            benchmark::DoNotOptimize(tag->album());
            benchmark::DoNotOptimize(tag->genre());
            benchmark::DoNotOptimize(tag->comment());
        }
    }
    State.SetItemsProcessed(State.iterations() * TagCount);
}
BENCHMARK(BM_TagLibPeerFromFile)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

// Supplies main, which parses the --benchmark_ options and runs every registered benchmark.
BENCHMARK_MAIN();
