/*
 * Turns the four tag result enumerations into text. ResultName maps each listed enumerator to its
 * own name through a switch. The stream operators all pass their value to one shared template,
 * which writes the name followed by the number in parentheses.
 */
#include "id3_results.h"

#include <ostream>

namespace tandrel::id3 {

const char* ResultName(TID3v1LoadResult Value)
{
    switch (Value) {
    case TID3v1LoadResult::Loaded:
        return "Loaded";
    case TID3v1LoadResult::FileMissing:
        return "FileMissing";
    case TID3v1LoadResult::ReadFailed:
        return "ReadFailed";
    case TID3v1LoadResult::NoTag:
        return "NoTag";
    }
    // An enum class can hold any int, such as static_cast<TID3v1LoadResult>(7). A value like that
    // matches no case, falls out of the switch and ends here.
    return "unknown";
}

const char* ResultName(TID3v1SaveResult Value)
{
    switch (Value) {
    case TID3v1SaveResult::Saved:
        return "Saved";
    case TID3v1SaveResult::OpenFailed:
        return "OpenFailed";
    case TID3v1SaveResult::ReadFailed:
        return "ReadFailed";
    case TID3v1SaveResult::WriteFailed:
        return "WriteFailed";
    }
    return "unknown";
}

const char* ResultName(TID3v2LoadResult Value)
{
    switch (Value) {
    case TID3v2LoadResult::Loaded:
        return "Loaded";
    case TID3v2LoadResult::NoTag:
        return "NoTag";
    case TID3v2LoadResult::OpenFailed:
        return "OpenFailed";
    case TID3v2LoadResult::UnsupportedVersion:
        return "UnsupportedVersion";
    case TID3v2LoadResult::HeaderReadFailed:
        return "HeaderReadFailed";
    }
    return "unknown";
}

// An enumerator added to the header needs its own case here as well, or it prints as "unknown".
const char* ResultName(TID3v2SaveResult Value)
{
    switch (Value) {
    case TID3v2SaveResult::Saved:
        return "Saved";
    case TID3v2SaveResult::NoFrames:
        return "NoFrames";
    case TID3v2SaveResult::NoFrameContent:
        return "NoFrameContent";
    case TID3v2SaveResult::OpenFailed:
        return "OpenFailed";
    case TID3v2SaveResult::ExamineFailed:
        return "ExamineFailed";
    case TID3v2SaveResult::WriteFailed:
        return "WriteFailed";
    case TID3v2SaveResult::ContainerNotWritten:
        return "ContainerNotWritten";
    case TID3v2SaveResult::UnsupportedVersion:
        return "UnsupportedVersion";
    case TID3v2SaveResult::FileInUse:
        return "FileInUse";
    case TID3v2SaveResult::PartlyRead:
        return "PartlyRead";
    case TID3v2SaveResult::UnexpectedFailure:
        return "UnexpectedFailure";
    }
    return "unknown";
}

namespace {

// ResultName is picked by overload and ResultCode by the TagResult concept, so only the four
// result types compile here. For TID3v2LoadResult::NoTag this writes "NoTag (1)".
template <class Result>
std::ostream& Print(std::ostream& Out, Result Value)
{
    return Out << ResultName(Value) << " (" << ResultCode(Value) << ")";
}

}  // namespace

std::ostream& operator<<(std::ostream& Out, TID3v1LoadResult Value)
{
    return Print(Out, Value);
}
std::ostream& operator<<(std::ostream& Out, TID3v1SaveResult Value)
{
    return Print(Out, Value);
}
std::ostream& operator<<(std::ostream& Out, TID3v2LoadResult Value)
{
    return Print(Out, Value);
}
std::ostream& operator<<(std::ostream& Out, TID3v2SaveResult Value)
{
    return Print(Out, Value);
}

}  // namespace tandrel::id3
