#pragma once

#include "prompts.h"

// Message boxes and the folder picker of the window toolkit.
class DialogPrompts : public Prompts {
public:
    void inform(const QString& text) override;
    bool confirm(const QString& text) override;
    QString pickFolder(const QString& caption) override;
};
