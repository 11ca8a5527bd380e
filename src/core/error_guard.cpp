#include "error_guard.h"

#include "prompts.h"

void showError(const std::exception& error)
{
    prompts().inform(QString::fromUtf8(error.what()));
}
