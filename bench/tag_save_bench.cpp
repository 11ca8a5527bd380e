// Saving the tag of a 10 MB MP3 file: in place (the new tag fits the old one's space) and by
// rewriting the file (the tag outgrows its padding), with TagLib's save of the same edit as a peer.
//   tag_save_bench [FOLDER]   (default: the system's temporary folder)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tests/support/tag_builder.h"
#include "id3v2_tag.h"

#ifdef TANDREL_BENCH_TAGLIB
#include <id3v2tag.h>
#include <mpegfile.h>
#endif

using namespace tandrel::id3;
using namespace tagtest;
namespace fs = std::filesystem;

namespace {

constexpr int Rounds = 15;

template <typename F>
double MedianMs(F&& Step)
{
    std::vector<double> ms;
    for (int i = 0; i < Rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        Step(i);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    const fs::path folder = fs::path(argc > 1 ? argv[1] : fs::temp_directory_path().string()) /
                            ("tandrel-save-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const std::string path = (folder / "ten.mp3").string();

    Bytes audio;
    const Bytes frame = MpegFrame(Mpeg1Header, Mpeg1FrameSize);
    while (audio.size() < 10 * 1024 * 1024)
        audio = audio + frame;
    const Bytes file =
        Tag(3, 0, Frame23("TIT2", B({0}) + S("Ten megabytes")), 2048) + audio + V1Tag({.Title = "Ten megabytes"});
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::printf("file: %.1f MB\n", file.size() / 1e6);

    int failures = 0;
    const double inPlace = MedianMs([&](int i) {
        TID3v2Tag tag;
        tag.LoadFromFile(path, true);
        tag.SetUnicodeText("TIT2", i % 2 ? u"Title A" : u"Title B");
        tag.SetUnicodeText("TMED", u"123456");
        failures += tag.SaveToFile(path, true) != TID3v2SaveResult::Saved;
    });
    const auto sizeAfterInPlace = fs::file_size(path);
    // Alternately 6 KB more and 6 KB less than the space there is: every save rewrites the file.
    const double rewrite = MedianMs([&](int i) {
        TID3v2Tag tag;
        tag.LoadFromFile(path, true);
        tag.SetUnicodeText("TXXX", std::u16string(i % 2 ? 10 : 3000, u'x'));
        failures += tag.SaveToFile(path, true) != TID3v2SaveResult::Saved;
    });
    std::printf("ours:   in place %.2f ms (file size kept: %s), rewrite %.2f ms (with fsync)\n", inPlace,
                sizeAfterInPlace == file.size() ? "yes" : "no", rewrite);
    if (failures)
        std::printf("ours:   %d saves failed\n", failures);

#ifdef TANDREL_BENCH_TAGLIB
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    const double taglibSmall = MedianMs([&](int i) {
        TagLib::MPEG::File f(path.c_str(), false);
        f.ID3v2Tag(true)->setTitle(i % 2 ? "Title A" : "Title B");
        f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
    });
    // TagLib keeps a tag's space once it has grown, so only growth moves the audio: 6 KB more each time.
    const double taglibLarge = MedianMs([&](int i) {
        TagLib::MPEG::File f(path.c_str(), false);
        f.ID3v2Tag(true)->setComment(TagLib::String(std::string(6000 * (i + 1), 'x')));
        f.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone);
    });
    std::printf("TagLib: small edit %.2f ms, tag growing by 6 KB %.2f ms (no fsync)\n", taglibSmall, taglibLarge);
#endif
    std::error_code ec;
    fs::remove_all(folder, ec);
    return failures ? 1 : 0;
}
