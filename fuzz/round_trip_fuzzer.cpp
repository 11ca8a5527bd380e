// Load a file of arbitrary bytes, set texts and a comment, save, load again. A tag that was read
// whole reads back whole, with the same frames in the same order and the texts as set, and the bytes
// after the tag (the audio, an ID3v1 tag, anything) are unchanged. A tag that was not read whole is
// refused (PartlyRead). A save that fails leaves the file exactly as it was, and no temporary file
// survives.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "id3v2_tag.h"
#include "id3v2_types.h"

using namespace tandrel::id3;
namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<uint8_t>;

// Memory-backed when available: every rewrite forces its file to disk.
const fs::path& Folder()
{
    static const fs::path folder = [] {
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        const fs::path dir = base / ("tandrel-roundtrip-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(Folder(), ec);
        });
        return dir;
    }();
    return folder;
}

void WriteFile(const std::string& Path, const Bytes& Content)
{
    std::ofstream out(Path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
}

Bytes ReadFile(const std::string& Path)
{
    std::ifstream in(Path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Where the tag ends as the saver sees it: header, body and a version 2.4 footer.
size_t TagEnd(const Bytes& File)
{
    if (File.size() < 10 || File[0] != 'I' || File[1] != 'D' || File[2] != '3')
        return 0;
    size_t end = size_t(SyncSafeToInt(File.data() + 6)) + 10;
    if (File[3] == 4 && (File[5] & 0x10))
        end += 10;
    return std::min(end, File.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    const Bytes original(Data, Data + Size);
    const std::string path = (Folder() / "song.mp3").string();
    WriteFile(path, original);

    TID3v2Tag tag;
    const TID3v2LoadResult loaded = tag.LoadFromFile(path, true);
    const bool whole = tag.ReadWhole();
    tag.PlayTime();
    const std::u16string title = u"T\u00EDtulo \U0001F3B5";
    const std::u16string unid = u"1234567";
    const std::u16string comment = u"played twice";
    const std::u16string description = u"note";
    tag.SetUnicodeText("TIT2", title);
    tag.SetUnicodeText("TMED", unid);
    tag.SetUnicodeComment("COMM", comment, TextToLanguageID(u"eng"), description);
    const TID3v2SaveResult result = tag.SaveToFile(path, true);

    const Bytes saved = ReadFile(path);
    if (fs::exists(path + ".tmp"))
        std::abort();
    // A version the library does not write is answered as such first.
    if (!whole && result != TID3v2SaveResult::PartlyRead &&
        !(loaded == TID3v2LoadResult::UnsupportedVersion && result == TID3v2SaveResult::UnsupportedVersion))
        std::abort();
    if (result != TID3v2SaveResult::Saved) {
        if (saved != original)
            std::abort();
        return 0;
    }
    const size_t oldEnd = TagEnd(original);
    const size_t newEnd = TagEnd(saved);
    if (Bytes(original.begin() + static_cast<long>(oldEnd), original.end()) !=
        Bytes(saved.begin() + static_cast<long>(newEnd), saved.end()))
        std::abort();

    TID3v2Tag again;
    if (again.LoadFromFile(path, true) != TID3v2LoadResult::Loaded || !again.ReadWhole())
        std::abort();
    // Every frame that was written comes back, in order and byte for byte; only frames without
    // content or without a valid identifier are left out.
    int next = 0;
    for (int i = 0; i < tag.FrameCount(); ++i) {
        if (!tag.IsFrameWritten(i))
            continue;
        if (next >= again.FrameCount() || again.Frames[next]->ID != tag.Frames[i]->ID ||
            again.Frames[next]->Stream.Bytes() != tag.Frames[i]->Stream.Bytes())
            std::abort();
        ++next;
    }
    if (next != again.FrameCount())
        std::abort();
    TLanguageID language{};
    std::u16string readDescription;
    if (again.GetUnicodeText("TIT2") != title || again.GetUnicodeText("TMED") != unid ||
        again.GetUnicodeComment("COMM", language, readDescription) != comment || readDescription != description ||
        LanguageIDToText(language) != u"eng")
        std::abort();
    again.PlayTime();
    return 0;
}
