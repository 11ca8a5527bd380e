/*
 * Shows an uncaught error's text, read as UTF-8, as an informational prompt.
 */
#include "error_guard.h"

#include "prompts.h"

void showError(Prompts& prompts, const std::exception& error)
{
    prompts.inform(QString::fromUtf8(error.what()));
}
