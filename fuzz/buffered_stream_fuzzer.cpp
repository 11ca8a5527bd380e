// The buffered window against a plain memory stream: the same operations must give the same
// results, the same positions and, in the end, the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "buffered_stream.h"
#include "memory_stream.h"

using namespace tandrel::id3;

namespace {

// Reads past the end give 0 instead of failing, so an operation cut short by a short input still
// runs.
struct Input {
    const uint8_t* Data;
    size_t Size;
    size_t Pos = 0;
    bool More() const { return Pos < Size; }
    uint8_t Byte() { return Pos < Size ? Data[Pos++] : 0; }
    // Big-endian: the bytes 0x12 and 0x34 give 0x1234.
    uint16_t Word()
    {
        const uint16_t hi = Byte();
        return static_cast<uint16_t>((hi << 8) | Byte());
    }
};

// Aborting lets the fuzzer record the input as a crash.
void Check(bool Condition)
{
    if (!Condition)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
    Input in{Data, Size};
    // The first two bytes pick a starting size below 5000, capped at the input's length.
    const size_t initial = std::min<size_t>(in.Word() % 5000, Size);
    std::vector<uint8_t> start(initial);
    for (size_t i = 0; i < initial; ++i)
        start[i] = static_cast<uint8_t>(i * 31 + 7);

    TMemoryStream underlying(start), model(start);
    // Held in an optional so the window can be destroyed before the underlying bytes are compared.
    std::optional<TBufferedStream> buffered(std::in_place, underlying);
    std::vector<uint8_t> a(4096), b(4096);
    int ops = 0;
    while (in.More() && ops++ < 2000) {
        const uint8_t op = in.Byte() % 6;
        switch (op) {
        case 0: {  // read
            // Counts stay below 3000, so they always fit the 4096-byte buffers.
            const int64_t count = in.Word() % 3000;
            const int64_t ra = buffered->Read(a.data(), count);
            const int64_t rb = model.Read(b.data(), count);
            Check(ra == rb && std::memcmp(a.data(), b.data(), static_cast<size_t>(ra)) == 0);
            break;
        }
        case 1: {  // write
            const int64_t count = in.Word() % 3000;
            // The fill byte is the operation count, so successive writes leave different bytes.
            std::vector<uint8_t> data(static_cast<size_t>(count), static_cast<uint8_t>(ops));
            Check(buffered->Write(data.data(), count) == model.Write(data.data(), count));
            break;
        }
        case 2: {  // seek; the window clamps targets into the stream
            // The offset is signed, from -32768 to 32767; at position 100, soCurrent with -500
            // expects position 0.
            const auto offset = static_cast<int16_t>(in.Word());
            const auto origin = static_cast<TSeekOrigin>(in.Byte() % 3);
            const int64_t base = origin == TSeekOrigin::soBeginning ? 0
                                 : origin == TSeekOrigin::soCurrent ? model.Position()
                                                                    : model.GetSize();
            const int64_t target = std::clamp<int64_t>(base + offset, 0, model.GetSize());
            model.SetPosition(target);
            Check(buffered->Seek(offset, origin) == target);
            break;
        }
        case 3: {  // resize; the window then stands at the new end
            const int64_t size = in.Word() % 6000;
            // The model moves only when the size changes, so an unchanged size must leave the
            // window's position where it was.
            if (size != model.GetSize()) {
                model.SetSize(size);
                model.SetPosition(size);
            }
            buffered->SetSize(size);
            break;
        }
        case 4:
            buffered->Flush();
            break;
        case 5:
            break;
        }
        Check(buffered->Position() == model.Position());
        Check(buffered->GetSize() == model.GetSize());
    }
    // Whatever the window writes when it is destroyed counts toward the final comparison.
    buffered.reset();
    Check(underlying.Bytes() == model.Bytes());
    return 0;
}
