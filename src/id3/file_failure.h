#pragma once

namespace tandrel::id3 {

// Called in every catch (...) handler that turns an exception into a result code or a quiet
// default, before it answers. A stream failure (EStreamError) and memory exhaustion (a file's size
// fields decide how much is allocated) are what a file or the system can cause: they always return
// here, and the handler answers. Anything else is a fault of this library or of a stream handed to
// it. Builds with TANDREL_ID3_STRICT_EXCEPTIONS (the tests and the fuzzers) rethrow it so that it
// is seen rather than hidden behind a result code; release builds let the handler answer as well,
// since one odd file must not take the program down.
void RethrowUnlessFileFailure();

}  // namespace tandrel::id3
