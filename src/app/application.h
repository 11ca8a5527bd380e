#pragma once

#include "error_guard.h"

#include <QApplication>

class Prompts;

// The program's application object. An error that no handler caught is shown in a message box with its
// text, and the event loop goes on with the state the failing step left.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    // Where an uncaught error's text goes (not owned; they must outlive the event loop). Until prompts
    // are given, or with nullptr, the text goes to standard error.
    void setPrompts(Prompts* prompts) { prompts_ = prompts; }

    bool notify(QObject* receiver, QEvent* event) override;

private:
    Prompts* prompts_ = nullptr;
};

// The "Glow" look: Fusion with one dark palette, applied before the first window is created.
void applyGlowStyle();
// Segoe UI at 12 pixels where it exists, a close sans-serif face elsewhere.
void applyInterfaceFont();
