/*
 * Reports and edits the tags of audio files loaded through TMpegFile. ShowJson writes one JSON
 * object through JsonWriter, ShowText writes an indented text report, and BriefReporter::Line
 * writes one tab-separated line per file. An edit is checked by CheckSetRequest and then carried
 * out by RunSet. The ID3v2 frames are walked recursively, with WriteFrame and WriteFrames calling
 * each other for chapter subframes. RunSet refuses an ID3v2 edit when the tag was not read whole,
 * saves ID3v1 before ID3v2, and reloads the file between the two saves.
 */
#include "tag_report.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "id3v2_frame_chap.h"
#include "id3v2_frame_ctoc.h"
#include "json_writer.h"
#include "mpeg_file.h"
#include "tag_columns.h"
#include "unicode.h"

using namespace tandrel::id3;

namespace qvtag {

namespace {

// Writes two lower-case digits per byte, high nibble first, so {0x0A, 0xFF} gives "0aff" and an
// empty vector gives "".
std::string Hex(const std::vector<uint8_t>& Bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(Bytes.size() * 2);
    for (const uint8_t b : Bytes) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 0xF]);
    }
    return out;
}

// Declared ahead because WriteFrame calls back into it for CHAP and CTOC subframes.
void WriteFrames(JsonWriter& Json, TID3v2Frames& List);

// Writes the frame at Index as one object. The raw id, flags, length and hex content are always
// written. The decoded fields that follow depend on the id and on the frame's dynamic type.
void WriteFrame(JsonWriter& Json, TID3v2Frames& List, int Index)
{
    TID3v2Frame& frame = *List.Frames[Index];
    const std::string id = FrameIDToText(frame.ID);
    Json.BeginObject();
    Json.Key("id");
    Json.String(id);
    Json.Key("flags");
    Json.UInt(frame.Flags);
    Json.Key("length");
    Json.Int(frame.Stream.GetSize());
    Json.Key("content");
    Json.String(Hex(frame.Stream.Bytes()));
    // Ids that begin with T are text frames, so their decoded text is written beside the raw
    // bytes.
    if (!id.empty() && id[0] == 'T') {
        Json.Key("text");
        Json.String(List.GetUnicodeText(Index, false));
    }
    if (id == "COMM") {
        TLanguageID language{};
        std::u16string description;
        // GetUnicodeContent fills language and description in place and returns the comment text.
        const std::u16string text = List.GetUnicodeContent(Index, language, description);
        Json.Key("comment");
        Json.BeginObject();
        Json.Key("language");
        Json.String(LanguageIDToText(language));
        Json.Key("description");
        Json.String(description);
        Json.Key("text");
        Json.String(text);
        Json.EndObject();
    }
    // CHAP and CTOC frames carry their own frame lists. These are written as nested arrays, so the
    // JSON nests as deeply as the tag does.
    if (auto* chap = dynamic_cast<TID3v2FrameCHAP*>(&frame)) {
        Json.Key("elementId");
        Json.String(chap->ElementID);
        Json.Key("startTime");
        Json.UInt(chap->StartTime);
        Json.Key("endTime");
        Json.UInt(chap->EndTime);
        Json.Key("startOffset");
        Json.UInt(chap->StartOffset);
        Json.Key("endOffset");
        Json.UInt(chap->EndOffset);
        Json.Key("subFrames");
        WriteFrames(Json, *chap->SubFrames);
    } else if (auto* ctoc = dynamic_cast<TID3v2FrameCTOC*>(&frame)) {
        Json.Key("elementId");
        Json.String(ctoc->ElementID);
        Json.Key("ctocFlags");
        Json.UInt(ctoc->CTOCFlags);
        Json.Key("childElementIds");
        Json.BeginArray();
        for (const auto& child : ctoc->ChildElementIDs)
            Json.String(child);
        Json.EndArray();
        Json.Key("subFrames");
        WriteFrames(Json, *ctoc->SubFrames);
    }
    Json.EndObject();
}

void WriteFrames(JsonWriter& Json, TID3v2Frames& List)
{
    Json.BeginArray();
    for (int i = 0; i < List.FrameCount(); ++i)
        WriteFrame(Json, List, i);
    Json.EndArray();
}

// Loads a file once and keeps references to both of its tags, the two load results and the play
// time.
struct TLoaded {
    TMpegFile File;
    // Members are initialised in declaration order, so File must stay declared before these
    // references. Otherwise they would bind to an object not yet constructed.
    TID3v1Tag& V1 = File.ID3v1();
    TID3v2Tag& V2 = File.ID3v2();
    TID3v1LoadResult V1Result;
    TID3v2LoadResult V2Result;
    double PlayTime;

    explicit TLoaded(const std::string& FileName)
    {
        File.LoadFromFile(FileName);
        V1Result = File.ID3v1Result();
        V2Result = File.ID3v2Result();
        PlayTime = File.Audio().PlayTime;
    }
};

}  // namespace

// Turns seconds into milliseconds, formats them with the library's play-time text, and converts
// that text to UTF-8.
static std::string PlayTimeText(double Seconds)
{
    return Utf16ToUtf8(tandrel::library::formatPlayTime(tandrel::library::playTimeMilliseconds(Seconds)));
}

// Returns one object with the members file, id3v1, id3v2 and audio, without a trailing newline.
std::string ShowJson(const std::string& FileName)
{
    TLoaded tags(FileName);
    TID3v1Tag& v1 = tags.V1;
    TID3v2Tag& v2 = tags.V2;
    JsonWriter json;
    json.BeginObject();
    json.Key("file");
    json.String(std::string_view(FileName));

    json.Key("id3v1");
    json.BeginObject();
    json.Key("result");
    json.Int(ResultCode(tags.V1Result));
    json.Key("loaded");
    json.Bool(v1.Loaded);
    // Pointers give the six text fields a fixed output order without copying the strings.
    const std::pair<const char*, const std::u16string*> texts[] = {
        {"title", &v1.Title}, {"artist", &v1.Artist},   {"album", &v1.Album},
        {"year", &v1.Year},   {"comment", &v1.Comment}, {"genre", &v1.Genre},
    };
    for (const auto& [key, value] : texts) {
        json.Key(key);
        json.String(*value);
    }
    json.Key("track");
    json.UInt(v1.Track);
    json.Key("trackString");
    json.String(v1.TrackString);
    json.Key("revision1");
    json.Bool(v1.Revision1);
    json.Key("lyricsSize");
    json.UInt(v1.LyricsSize());
    json.Key("lyrics");
    json.BeginArray();
    // Each Lyrics3 field is written as its id and its data.
    for (const auto& frame : v1.LyricsFrames) {
        json.BeginObject();
        json.Key("id");
        json.String(frame->ID);
        json.Key("data");
        json.String(frame->Data);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();

    json.Key("id3v2");
    json.BeginObject();
    json.Key("result");
    json.Int(ResultCode(tags.V2Result));
    json.Key("loaded");
    json.Bool(v2.Loaded);
    json.Key("majorVersion");
    json.UInt(v2.MajorVersion);
    json.Key("minorVersion");
    json.UInt(v2.MinorVersion);
    json.Key("size");
    json.UInt(v2.Size);
    json.Key("flags");
    json.UInt(v2.Flags);
    json.Key("wasUnsynchronised");
    json.Bool(v2.FWasUnsynchronised);
    json.Key("extendedHeader");
    json.Bool(v2.ExtendedHeader);
    json.Key("frames");
    WriteFrames(json, v2);
    json.EndObject();

    // The audio facts are read from the ID3v2 tag object whatever its load result, so this block
    // is written even when "loaded" is false.
    const TMPEGHeader& mpeg = v2.MPEGInfo;
    json.Key("audio");
    json.BeginObject();
    json.Key("sourceFileType");
    json.String(std::string_view(SourceFileTypeName(v2.SourceFileType())));
    json.Key("position");
    json.Int(mpeg.Position);
    json.Key("header");
    json.UInt(mpeg.Header);
    json.Key("frameSize");
    json.Int(mpeg.FrameSize);
    json.Key("version");
    json.String(std::string_view(MPEGVersionName(mpeg.Version)));
    json.Key("layer");
    json.String(std::string_view(MPEGLayerName(mpeg.Layer)));
    json.Key("bitRate");
    json.UInt(mpeg.BitRate);
    json.Key("sampleRate");
    json.UInt(mpeg.SampleRate);
    json.Key("channelMode");
    json.String(std::string_view(MPEGChannelModeName(mpeg.ChannelMode)));
    json.Key("padding");
    json.Bool(mpeg.Padding);
    json.Key("crc");
    json.Bool(mpeg.CRC);
    json.Key("vbr");
    json.Bool(mpeg.VBR);
    json.Key("hasXing");
    json.Bool(mpeg.HasXing);
    json.Key("hasInfo");
    json.Bool(mpeg.HasInfo);
    json.Key("hasVBRI");
    json.Bool(mpeg.HasVBRI);
    json.Key("frameCount");
    json.Int(mpeg.FrameCount);
    json.Key("bytes");
    json.Int(mpeg.Bytes);
    json.Key("quality");
    json.UInt(mpeg.Quality);
    json.Key("encoderDelay");
    json.Int(mpeg.EncoderDelay);
    json.Key("encoderPadding");
    json.Int(mpeg.EncoderPadding);
    json.Key("apev2TagSize");
    json.Int(v2.APEv2TagSize);
    json.Key("tagBitRate");
    json.Int(v2.BitRate());
    json.Key("playTime");
    // A non-finite play time comes out as null.
    json.Double(tags.PlayTime);
    json.Key("playTimeText");
    json.String(PlayTimeText(tags.PlayTime));
    json.EndObject();

    json.EndObject();
    return json.Text();
}

// Writes the file name and then an indented block for ID3v1, for ID3v2 and for the audio. Each
// block ends in a newline.
std::string ShowText(const std::string& FileName)
{
    TLoaded tags(FileName);
    TID3v1Tag& v1 = tags.V1;
    TID3v2Tag& v2 = tags.V2;
    const auto u8 = [](const std::u16string& s) { return Utf16ToUtf8(s); };
    std::ostringstream out;
    out << FileName << "\n";
    out << "  ID3v1: result " << ResultCode(tags.V1Result);
    if (v1.Loaded) {
        // Only a v1.1 tag holds a track number, so the Track line is printed just for that
        // revision.
        out << (v1.Revision1 ? " (v1.1)" : " (v1.0)") << "\n";
        out << "    Title:   " << u8(v1.Title) << "\n";
        out << "    Artist:  " << u8(v1.Artist) << "\n";
        out << "    Album:   " << u8(v1.Album) << "\n";
        out << "    Year:    " << u8(v1.Year) << "\n";
        out << "    Comment: " << u8(v1.Comment) << "\n";
        out << "    Genre:   " << u8(v1.Genre) << "\n";
        if (v1.Revision1)
            out << "    Track:   " << u8(v1.TrackString) << "\n";
        if (v1.LyricsSize() > 0)
            out << "    Lyrics3: " << v1.LyricsSize() << " bytes, " << v1.LyricsFrames.size() << " fields\n";
    } else {
        out << " (no tag)\n";
    }
    out << "  ID3v2: result " << ResultCode(tags.V2Result);
    if (v2.Loaded) {
        out << " (2." << int(v2.MajorVersion) << "." << int(v2.MinorVersion) << ", " << v2.Size << " bytes, "
            << v2.FrameCount() << " frames)\n";
        for (int i = 0; i < v2.FrameCount(); ++i) {
            TID3v2Frame& frame = *v2.Frames[i];
            const std::string id = FrameIDToText(frame.ID);
            out << "    " << id << " ";
            // Line breaks inside text frames become spaces, so each frame stays on one line.
            if (!id.empty() && id[0] == 'T') {
                std::string text = u8(v2.GetUnicodeText(i, false));
                for (auto& c : text)
                    if (c == '\r' || c == '\n')
                        c = ' ';
                out << text;
            } else if (id == "COMM") {
                TLanguageID language{};
                std::u16string description;
                const std::u16string text = v2.GetUnicodeContent(i, language, description);
                out << "[" << u8(LanguageIDToText(language)) << "] " << u8(description) << ": " << u8(text);
            } else {
                out << "(" << frame.Stream.GetSize() << " bytes)";
            }
            out << "\n";
        }
        // When ReadWhole is false the list above is partial, because parsing stopped at a frame
        // that could not be read.
        if (!v2.ReadWhole())
            out << "    (not read whole: the frames after these could not be read)\n";
    } else {
        // Separates a file with no ID3v2 tag from one whose tag was found but not loaded.
        out << (tags.V2Result == TID3v2LoadResult::NoTag ? " (no tag)\n" : " (not read)\n");
    }
    out << "  Audio: " << SourceFileTypeName(v2.SourceFileType()) << ", " << v2.BitRate() << " kbps, "
        << PlayTimeText(tags.PlayTime) << "\n";
    return out.str();
}

// One TMpegFile is reused for every Line call. It is defined here, so only this file needs the
// type complete.
struct BriefReporter::Tags {
    TMpegFile File;
};

BriefReporter::BriefReporter() : FTags(std::make_unique<Tags>()) {}

// Defined where Tags is complete.
BriefReporter::~BriefReporter() = default;
BriefReporter::BriefReporter(BriefReporter&&) noexcept = default;
BriefReporter& BriefReporter::operator=(BriefReporter&&) noexcept = default;

std::string BriefReporter::Line(const std::string& FileName)
{
    FTags->File.LoadFromFile(FileName);
    const std::u16string name = Utf8ToUtf16(FileName);
    const auto song = tandrel::library::chooseTagColumns(FTags->File, name);
    std::string line;
    line.reserve(256);
    // Each field has its tabs and line breaks replaced by spaces and then gets a tab, so the
    // columns stay aligned.
    const auto field = [&line](std::string text) {
        for (auto& c : text)
            if (c == '\t' || c == '\r' || c == '\n')
                c = ' ';
        line += text;
        line += '\t';
    };
    // The file name as given (the location column is cut to 200 units; the line is not).
    field(Utf16ToUtf8(name));
    field(Utf16ToUtf8(song.title));
    field(Utf16ToUtf8(song.artist));
    field(Utf16ToUtf8(song.album));
    field(Utf16ToUtf8(song.year));
    field(Utf16ToUtf8(song.genre));
    field(Utf16ToUtf8(song.time));
    field(std::to_string(FTags->File.Audio().BitRate));
    field(Utf16ToUtf8(song.unid));
    // There are always nine fields, so the line is never empty, and the tab after the last field
    // becomes the newline.
    line.back() = '\n';
    return line;
}

// Accepts an optional sign followed by digits only. Empty text, a lone sign or any other character
// gives 0, and so does a value outside the 32-bit signed range. Otherwise the low byte is kept:
// "12" gives 12, "300" gives 44, and "-1" gives 255.
uint8_t ParseTrack(std::string_view Text)
{
    size_t i = 0;
    bool negative = false;
    if (!Text.empty() && (Text[0] == '-' || Text[0] == '+')) {
        negative = Text[0] == '-';
        i = 1;
    }
    if (i == Text.size())
        return 0;
    int64_t value = 0;
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return 0;
        // The loop stops at 2147483648, the one magnitude past INT32_MAX that is allowed through
        // so that "-2147483648" can be read.
        value = value * 10 + (Text[i] - '0');
        // Beyond a 32-bit integer the text is no number to the editor either.
        if (value > 2147483648LL)
            return 0;
    }
    if (negative)
        value = -value;
    // The unsigned "2147483648" is caught here; its negative form passes and gives 0.
    if (value > 2147483647LL)
        return 0;
    return static_cast<uint8_t>(value & 0xFF);
}

namespace {

// The field names that --v1 may set.
const char* const V1Fields[] = {"title", "artist", "album", "year", "comment", "genre", "track"};

}  // namespace

// Returns an empty string when the request can run, or the first problem found. The checks run in
// this order: file name, ID3v1 field names, ID3v2 ids, and then whether there is anything to set
// at all.
std::string CheckSetRequest(const SetRequest& Request)
{
    if (Request.FileName.empty())
        return "no file";
    for (const auto& [field, value] : Request.V1) {
        if (std::find(std::begin(V1Fields), std::end(V1Fields), field) == std::end(V1Fields))
            return "unknown ID3v1 field " + field;
    }
    for (const auto& [id, value] : Request.V2) {
        const std::u16string text = Utf8ToUtf16(id);
        // The id is converted to UTF-16 so that characters are counted rather than bytes. "TIT2"
        // passes, while "TIT" or an id containing a character above U+00FF is refused.
        if (text.size() != 4 || std::any_of(text.begin(), text.end(), [](char16_t c) { return c > 255; }))
            return "frame id must be four characters: " + id;
    }
    if (Request.V1.empty() && Request.V2.empty() && !Request.HasComment)
        return "nothing to set";
    return {};
}

// Saves ID3v1 and then ID3v2, but only the tags the request touches. Report gets one "save:" line
// per attempt, and Problems gets one line per refusal. The result is true only when every
// attempted save returned Saved.
bool RunSet(const SetRequest& Request, std::string& Report, std::string& Problems)
{
    // A comment alone counts as an ID3v2 edit.
    const bool editsV2 = !Request.V2.empty() || Request.HasComment;
    const std::string partly = Request.FileName + ": the ID3v2 tag could not be read whole; nothing was written\n";
    TMpegFile file;
    file.LoadFromFile(Request.FileName);
    // The check happens only when ID3v2 is to be edited and the file already has a tag. A file
    // without one goes on to get a fresh tag.
    if (editsV2 && file.HasID3v2() && !file.ID3v2().ReadWhole()) {
        // Checked before anything is written, so that the file is left whole, its ID3v1 tag too.
        Report += "id3v2 save: " + std::to_string(ResultCode(TID3v2SaveResult::PartlyRead)) + "\n";
        Problems += partly;
        return false;
    }
    bool ok = true;
    if (!Request.V1.empty()) {
        // An absent tag leaves the object empty: only the fields given here are then written.
        TID3v1Tag& v1 = file.ID3v1();
        // Fields are applied in the order given, so a repeated field keeps its last value.
        for (const auto& [field, value] : Request.V1) {
            const std::u16string text = Utf8ToUtf16(value);
            if (field == "title")
                v1.Title = text;
            else if (field == "artist")
                v1.Artist = text;
            else if (field == "album")
                v1.Album = text;
            else if (field == "year")
                v1.Year = text;
            else if (field == "comment")
                v1.Comment = text;
            else if (field == "genre")
                v1.Genre = text;
            else if (field == "track")
                v1.Track = ParseTrack(value);
        }
        // Any result other than Saved makes the whole run fail, but the ID3v2 edit is still
        // attempted.
        const TID3v1SaveResult result = v1.SaveToFile(Request.FileName);
        Report += "id3v1 save: " + std::to_string(ResultCode(result)) + "\n";
        ok = ok && result == TID3v1SaveResult::Saved;
    }
    if (editsV2) {
        // The ID3v1 save may have made the file, or changed it: the ID3v2 tag is taken as it is now.
        if (!Request.V1.empty())
            file.LoadFromFile(Request.FileName);
        // A file without a tag gets a fresh one, as the music sync does.
        TID3v2Tag& v2 = file.ID3v2();
        // The load result is kept so that a PartlyRead save can say why the tag was not written.
        const TID3v2LoadResult loaded = file.ID3v2Result();
        for (const auto& [id, value] : Request.V2)
            v2.SetUnicodeText(id, Utf8ToUtf16(value));
        if (Request.HasComment)
            v2.SetUnicodeComment("COMM", Utf8ToUtf16(Request.Comment),
                                 TextToLanguageID(Utf8ToUtf16(Request.CommentLanguage)),
                                 Utf8ToUtf16(Request.CommentDescription));
        const TID3v2SaveResult result = v2.SaveToFile(Request.FileName, true);
        Report += "id3v2 save: " + std::to_string(ResultCode(result)) + "\n";
        // When the tag loaded, PartlyRead means it was read only partly. Otherwise the message
        // names the load result that kept it from being read.
        if (result == TID3v2SaveResult::PartlyRead)
            Problems += loaded == TID3v2LoadResult::Loaded ? partly
                                                           : Request.FileName + ": the ID3v2 tag could not be read (" +
                                                                 ResultName(loaded) + "); it was not written\n";
        ok = ok && result == TID3v2SaveResult::Saved;
    }
    return ok;
}

}  // namespace qvtag
