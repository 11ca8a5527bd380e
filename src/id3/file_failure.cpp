/*
 * In strict builds, rethrows the exception being handled unless it is a stream failure or memory
 * exhaustion.
 */
#include "file_failure.h"

#include <new>

#include "stream.h"

namespace tandrel::id3 {

void RethrowUnlessFileFailure()
{
#ifdef TANDREL_ID3_STRICT_EXCEPTIONS
    try {
        throw;
    } catch (const EStreamError&) {
    } catch (const std::bad_alloc&) {
    }
#endif
}

}  // namespace tandrel::id3
