// The files the tag library reads and writes, whatever their names and wherever they are: letters of
// any script, long names, relative names, bytes that a text-mode open would change, read-only files,
// and on Windows the forms of names and the sharing only that system has.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "file_stream.h"
#include "file_system.h"
#include "id3v1_tag.h"
#include "id3v2_tag.h"
#include "mpeg_file.h"
#include "tag_builder.h"
#include "temp_dir.h"

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

using namespace tandrel::id3;
using namespace tagtest;
namespace fs = std::filesystem;

namespace {

// UTF-8 text, the names the library takes, to the system's path and back.
fs::path PathOf(const std::string& Utf8)
{
    return fs::path(std::u8string(Utf8.begin(), Utf8.end()));
}

std::string Utf8(const fs::path& Path)
{
    const std::u8string text = Path.u8string();
    return std::string(text.begin(), text.end());
}

// The path as the standard library's file streams and queries take it at any length: on Windows they
// pass it on as it is, so a long one needs the \\?\ prefix (which its folder listing does not take).
fs::path Long(const fs::path& Path)
{
#ifdef _WIN32
    if (Path.wstring().rfind(L"\\\\", 0) == 0)
        return Path;
    return fs::path(L"\\\\?\\" + fs::absolute(Path).make_preferred().wstring());
#else
    return Path;
#endif
}

void WriteBytes(const std::string& Name, const Bytes& Content)
{
    std::ofstream out(Long(PathOf(Name)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(Content.data()), static_cast<std::streamsize>(Content.size()));
    ASSERT_TRUE(out.good()) << Name;
}

Bytes ReadBytes(const std::string& Name)
{
    std::ifstream in(Long(PathOf(Name)), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Audio whose bytes hold every value, line ends and Ctrl-Z (the end of a file read in text mode)
// among them, so that any translation on the way shows.
Bytes EveryByte()
{
    Bytes out;
    for (int round = 0; round < 8; ++round)
        for (int b = 0; b < 256; ++b)
            out.push_back(static_cast<uint8_t>(b));
    return out + B({0x0D, 0x0A, 0x1A, 0x0A, 0x0D, 0x0D, 0x0A});
}

const Bytes Audio = EveryByte();
const Bytes V1 = V1Tag({.Title = "v1\r\ntitle", .Artist = "v1 artist", .Genre = 17});
const Bytes Original = Tag(3, 0, Frame23("TIT2", B({0}) + S("Old\r\n\x1A title")), 200) + Audio + V1;

std::unique_ptr<TID3v2Tag> NewTag(size_t TextSize)
{
    auto tag = std::make_unique<TID3v2Tag>();
    tag->SetUnicodeText("TIT2", std::u16string(TextSize, u'n'));
    return tag;
}

// The audio of a file whose ID3v2 tag is TagSize bytes: what lies behind the tag.
Bytes AfterTag(const Bytes& File, size_t TagSize)
{
    return Bytes(File.begin() + static_cast<long>(std::min(TagSize, File.size())), File.end());
}

// Every read and both kinds of ID3v2 save, and an ID3v1 save, through one name; the bytes around the
// tags must come through unchanged.
void ReadAndWrite(const std::string& Name)
{
    SCOPED_TRACE(Name);
    WriteBytes(Name, Original);
    ASSERT_TRUE(FileExists(Name));

    TMpegFile file;
    file.LoadFromFile(Name);
    ASSERT_TRUE(file.HasID3v2());
    EXPECT_EQ(file.ID3v2().GetUnicodeText("TIT2"), u"Old\r\n\x1A title");
    EXPECT_EQ(file.ID3v1().Title, u"v1\r\ntitle");

    // Larger than the old tag and its padding: rewritten through a temporary file.
    ASSERT_EQ(NewTag(400)->SaveToFile(Name, true), TID3v2SaveResult::Saved);
    Bytes now = ReadBytes(Name);
    TID3v2Tag check;
    ASSERT_EQ(check.LoadFromFile(Name), TID3v2LoadResult::Loaded);
    const size_t tagSize = SyncSafeToInt(now.data() + 6) + 10;
    EXPECT_EQ(AfterTag(now, tagSize), Audio + V1);
    EXPECT_EQ(check.GetUnicodeText("TIT2"), std::u16string(400, u'n'));

    // A little larger, within the padding: in place, the file keeps its size and its audio.
    ASSERT_EQ(NewTag(450)->SaveToFile(Name, false), TID3v2SaveResult::Saved);
    const Bytes inPlace = ReadBytes(Name);
    EXPECT_EQ(inPlace.size(), now.size());
    EXPECT_EQ(AfterTag(inPlace, tagSize), Audio + V1);
    ASSERT_EQ(check.LoadFromFile(Name), TID3v2LoadResult::Loaded);
    EXPECT_EQ(check.GetUnicodeText("TIT2"), std::u16string(450, u'n'));

    TID3v1Tag v1;
    ASSERT_EQ(v1.LoadFromFile(Name), TID3v1LoadResult::Loaded);
    v1.Title = u"Neu";
    ASSERT_EQ(v1.SaveToFile(Name), TID3v1SaveResult::Saved);
    now = ReadBytes(Name);
    EXPECT_EQ(Bytes(now.end() - 128, now.end() - 125), S("TAG"));
    EXPECT_EQ(Bytes(now.end() - 125, now.end() - 122), S("Neu"));
    EXPECT_EQ(Bytes(now.end() - 128 - static_cast<long>(Audio.size()), now.end() - 128), Audio);
}

// Nothing but the named files is in the folder: no temporary file, no name mangled into another.
std::vector<std::string> FolderContent(const fs::path& Folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder))
        names.push_back(Utf8(entry.path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(FileNames, AnyScriptReadsAndWrites)
{
    const char* names[] = {
        "plain.mp3",
        "Beyoncé – Déjà Vu.mp3",
        "東京 Night 夜.mp3",
        "Ёлка — ε 🎧.mp3",
    };
    for (const char* name : names) {
        TempDir dir;
        const std::string path = Utf8(dir.Path() / PathOf(name));
        ReadAndWrite(path);
        EXPECT_EQ(FolderContent(dir.Path()), std::vector<std::string>{name});
    }
}

TEST(FileNames, LongAndRelativeNames)
{
    TempDir dir;
    // Deeper than the 260 characters Windows once allowed a whole name.
    fs::path deep = dir.Path();
    for (int i = 0; Utf8(deep).size() < 300; ++i)
        deep /= PathOf("folder number " + std::to_string(i) + " ünïcode");
    fs::create_directories(Long(deep));
    const std::string name = Utf8(deep / PathOf("Déjà Vu with a long name.mp3"));
    ReadAndWrite(name);
    EXPECT_TRUE(fs::exists(Long(PathOf(name))));
    EXPECT_FALSE(fs::exists(Long(PathOf(name + ".tmp"))));

    // Relative to the current folder, with the separators written both ways.
    const fs::path before = fs::current_path();
    fs::current_path(dir.Path());
    fs::create_directory("sub");
    ReadAndWrite("relative é.mp3");
    ReadAndWrite("sub/Déjà.mp3");
#ifdef _WIN32
    ReadAndWrite("sub\\back slash.mp3");
#endif
    fs::current_path(before);
}

TEST(FileNames, ReadOnlyFileIsReadButNotWritten)
{
    TempDir dir;
    const std::string path = Utf8(dir.Path() / PathOf("read only é.mp3"));
    WriteBytes(path, Original);
    fs::permissions(PathOf(path), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (std::ofstream(PathOf(path), std::ios::app))
        GTEST_SKIP() << "this user may write a read-only file (root)";
    TID3v2Tag tag;
    ASSERT_EQ(tag.LoadFromFile(path), TID3v2LoadResult::Loaded);
    EXPECT_EQ(tag.GetUnicodeText("TIT2"), u"Old\r\n\x1A title");
    EXPECT_EQ(NewTag(10)->SaveToFile(path, true), TID3v2SaveResult::OpenFailed);
    EXPECT_EQ(NewTag(400)->SaveToFile(path, true), TID3v2SaveResult::OpenFailed);
    TID3v1Tag v1;
    v1.Title = u"x";
    EXPECT_EQ(v1.SaveToFile(path), TID3v1SaveResult::OpenFailed);
    EXPECT_EQ(ReadBytes(path), Original);
    fs::permissions(PathOf(path), fs::perms::owner_all);
}

TEST(FileNames, RewriteKeepsTheTimeWhenAsked)
{
    TempDir dir;
    const std::string path = Utf8(dir.Path() / PathOf("time é.mp3"));
    WriteBytes(path, Original);
    const auto old = fs::last_write_time(PathOf(path)) - std::chrono::hours(24 * 400);
    fs::last_write_time(PathOf(path), old);
    for (const size_t size : {400, 450}) {  // rewrite, then in place
        auto tag = NewTag(size);
        tag->PreserveFileDateTime = true;
        ASSERT_EQ(tag->SaveToFile(path, true), TID3v2SaveResult::Saved);
        EXPECT_EQ(fs::last_write_time(PathOf(path)), old) << size;
    }
    TID3v1Tag v1;
    v1.PreserveFileDateTime = true;
    ASSERT_EQ(v1.SaveToFile(path), TID3v1SaveResult::Saved);
    EXPECT_EQ(fs::last_write_time(PathOf(path)), old);
}

#ifdef _WIN32

namespace {

std::wstring Wide(const std::string& Utf8Text)
{
    return PathOf(Utf8Text).wstring();
}

}  // namespace

TEST(WindowsFiles, DriveLetterAndUncForms)
{
    TempDir dir;
    const std::string full = Utf8(fs::absolute(dir.Path()));
    ASSERT_TRUE(full.size() > 2 && full[1] == ':') << full;
    std::string forward = full;
    std::replace(forward.begin(), forward.end(), '\\', '/');
    ReadAndWrite(full + "\\drive é.mp3");
    ReadAndWrite(forward + "/forward é.mp3");
    ReadAndWrite("\\\\?\\" + full + "\\prefixed é.mp3");
    // A share: Wine's tests set one up (scripts/test-windows), a Windows machine may name its own.
    const char* share = std::getenv("TANDREL_TEST_SHARE");
    if (share && *share) {
        ReadAndWrite(std::string(share) + "\\shared é.mp3");
        ReadAndWrite("\\\\?\\UNC\\" + std::string(share + 2) + "\\prefixed share é.mp3");
    }
}

TEST(WindowsFiles, ProgramHoldingTheFileWithoutDeleteSharing)
{
    // A player that has the file open, letting others read and write but not delete or rename it:
    // the rewrite must not replace the file under it, and the file stays as it was.
    TempDir dir;
    const std::string path = Utf8(dir.Path() / PathOf("held é.mp3"));
    WriteBytes(path, Original);
    struct Case {
        const char* name;
        DWORD share;
    };
    const Case cases[] = {
        {"reading, shares reading and writing", FILE_SHARE_READ | FILE_SHARE_WRITE},
        {"reading, shares reading only", FILE_SHARE_READ},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HANDLE other =
            ::CreateFileW(Wide(path).c_str(), GENERIC_READ, c.share, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(other, INVALID_HANDLE_VALUE);
        const TID3v2SaveResult result = NewTag(400)->SaveToFile(path, true);
        ::CloseHandle(other);
        EXPECT_TRUE(result == TID3v2SaveResult::FileInUse || result == TID3v2SaveResult::OpenFailed);
        if (c.share & FILE_SHARE_WRITE) {
            EXPECT_EQ(result, TID3v2SaveResult::FileInUse);
        }
        EXPECT_EQ(ReadBytes(path), Original);
        EXPECT_EQ(FolderContent(dir.Path()), std::vector<std::string>{"held é.mp3"});
    }
    ASSERT_EQ(NewTag(400)->SaveToFile(path, true), TID3v2SaveResult::Saved);
}

TEST(WindowsFiles, ReplaceRefusedWhileTheTargetIsHeld)
{
    // Between the check for other holders and the replacement another program may open the file.
    TempDir dir;
    const std::string target = Utf8(dir.Path() / PathOf("target é.mp3"));
    const std::string replacement = Utf8(dir.Path() / PathOf("target é.mp3.tmp"));
    WriteBytes(target, S("old"));
    WriteBytes(replacement, S("new"));
    const HANDLE other = ::CreateFileW(Wide(target).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    EXPECT_EQ(filesys::PutInPlace(replacement, target, nullptr), filesys::TReplaceResult::InUse);
    ::CloseHandle(other);
    EXPECT_EQ(ReadBytes(target), S("old"));
    EXPECT_EQ(ReadBytes(replacement), S("new"));
    EXPECT_EQ(filesys::PutInPlace(replacement, target, nullptr), filesys::TReplaceResult::Replaced);
    EXPECT_EQ(ReadBytes(target), S("new"));
    EXPECT_FALSE(fs::exists(PathOf(replacement)));
}

TEST(WindowsFiles, RewriteKeepsTheAttributes)
{
    TempDir dir;
    const std::string path = Utf8(dir.Path() / PathOf("hidden é.mp3"));
    WriteBytes(path, Original);
    ASSERT_TRUE(::SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ASSERT_EQ(NewTag(400)->SaveToFile(path, true), TID3v2SaveResult::Saved);
    const DWORD attributes = ::GetFileAttributesW(Wide(path).c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN) << attributes;
}

TEST(WindowsFiles, TemporaryNameTakenByAFolderFailsTheRewriteOnly)
{
    // CREATE_NEW: whatever holds the temporary name is never opened or written through.
    TempDir dir;
    const std::string path = Utf8(dir.Path() / PathOf("song é.mp3"));
    WriteBytes(path, Original);
    fs::create_directory(PathOf(path + ".tmp"));
    EXPECT_EQ(NewTag(400)->SaveToFile(path, true), TID3v2SaveResult::WriteFailed);
    EXPECT_EQ(ReadBytes(path), Original);
    EXPECT_TRUE(fs::is_directory(PathOf(path + ".tmp")));
}

TEST(WindowsFiles, LinksAsOnOtherSystems)
{
    // A link under the song's name: the file it names is written and the link stays. A link planted
    // under the temporary name: neither written through nor left behind.
    TempDir dir;
    const std::string song = Utf8(dir.Path() / PathOf("song é.mp3"));
    const std::string link = Utf8(dir.Path() / PathOf("link é.mp3"));
    const std::string theirs = Utf8(dir.Path() / PathOf("theirs"));
    WriteBytes(song, Original);
    WriteBytes(theirs, S("someone else's file"));
    // (The standard library of MinGW sees no link on Windows; the attribute tells.)
    const auto isLink = [](const std::string& Name) {
        const DWORD attributes = ::GetFileAttributesW(Wide(Name).c_str());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    };
    if (!::CreateSymbolicLinkW(Wide(link).c_str(), Wide(song).c_str(), SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) ||
        !isLink(link))
        GTEST_SKIP() << "this system lets no one here make a symbolic link";
    ASSERT_TRUE(::CreateSymbolicLinkW(Wide(song + ".tmp").c_str(), Wide(theirs).c_str(),
                                      SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE));

    ASSERT_EQ(NewTag(400)->SaveToFile(link, true), TID3v2SaveResult::Saved);
    EXPECT_TRUE(isLink(link));
    EXPECT_FALSE(isLink(song));
    TID3v2Tag check;
    ASSERT_EQ(check.LoadFromFile(song), TID3v2LoadResult::Loaded);
    EXPECT_EQ(check.GetUnicodeText("TIT2"), std::u16string(400, u'n'));
    EXPECT_EQ(ReadBytes(theirs), S("someone else's file"));
    EXPECT_EQ(::GetFileAttributesW(Wide(song + ".tmp").c_str()), INVALID_FILE_ATTRIBUTES);
}

#endif
