#pragma once

#include <QString>

class QWidget;

// Every message box, Yes/No question and folder picker of the program goes through this interface, so
// tests can answer them and check their exact texts.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void inform(const QString& text) = 0;
    virtual bool confirm(const QString& text) = 0;
    // The chosen folder's full path, or empty when the picker was cancelled.
    virtual QString pickFolder(const QString& caption) = 0;
};

// Message boxes and the folder picker of the window toolkit.
class DialogPrompts : public Prompts {
public:
    void inform(const QString& text) override;
    bool confirm(const QString& text) override;
    QString pickFolder(const QString& caption) override;
};

// The process's prompts; dialogs unless a test installed its own.
Prompts& prompts();
// Installs `p` (not owned) for the process; nullptr goes back to dialogs.
void setPrompts(Prompts* p);
