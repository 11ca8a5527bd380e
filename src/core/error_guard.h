#pragma once

#include <exception>

class Prompts;

// Shows an error that no handler caught the way the toolkit's default handler does: its text in a
// message box, after which the event loop goes on with the state the failing step left.
void showError(Prompts& prompts, const std::exception& error);

// Runs a handler body; an error escaping it goes to the default handler. Slots use this rather than
// letting an exception unwind through the toolkit's signal code.
template <typename Fn>
void guarded(Prompts& prompts, Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        showError(prompts, e);
    }
}
