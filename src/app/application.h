#pragma once

#include "error_guard.h"

#include <QApplication>

// The program's application object. An error that no handler caught is shown in a message box with its
// text, and the event loop goes on with the state the failing step left.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// The "Glow" look: Fusion with one dark palette, applied before the first window is created.
void applyGlowStyle();
// Segoe UI at 12 pixels where it exists, a close sans-serif face elsewhere.
void applyInterfaceFont();
