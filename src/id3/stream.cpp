/*
 * TStream helpers built only on its virtual Seek, GetSize and Write.
 */
#include "stream.h"

namespace tandrel::id3 {

int64_t TStream::Remaining()
{
    const int64_t pos = Position();
    const int64_t size = GetSize();
    // A position past the end gives 0, never a negative count.
    return size > pos ? size - pos : 0;
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count)
{
    if (Count > 0 && Write(Buffer, Count) != Count)
        throw EStreamError("short write");
}

}  // namespace tandrel::id3
