#pragma once

#include <QString>

// Every message box, Yes/No question and folder picker of the program goes through this interface, so
// tests can answer them and check their exact texts. The entry makes the dialogs and hands them to what
// it builds; the logic libraries see only this interface.
class Prompts {
public:
    virtual ~Prompts() = default;
    virtual void inform(const QString& text) = 0;
    virtual bool confirm(const QString& text) = 0;
    // The chosen folder's full path, or empty when the picker was cancelled.
    virtual QString pickFolder(const QString& caption) = 0;
};
