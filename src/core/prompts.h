#pragma once

#include <QString>

// Every message box, Yes/No question and folder picker of the program goes through this interface, so
// tests can answer them and check their exact texts. The program installs dialogs at start; the logic
// libraries see only this interface.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void inform(const QString& text) = 0;
    virtual bool confirm(const QString& text) = 0;
    // The chosen folder's full path, or empty when the picker was cancelled.
    virtual QString pickFolder(const QString& caption) = 0;
};

// The process's prompts: those installed last, or, before any are installed, a stand-in that writes
// messages to standard error and answers every question with No.
Prompts& prompts();
// Installs `p` (not owned) for the process; nullptr goes back to the stand-in.
void setPrompts(Prompts* p);
