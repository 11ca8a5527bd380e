#pragma once

#include <QApplication>

#include <exception>

// The program's application object. An error that no handler caught is shown in a message box with its
// text, and the event loop goes on with the state the failing step left.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // Shows an error the way the default handler does.
    static void showError(const std::exception& error);
};

// Runs a handler body; an error escaping it goes to the default handler. Slots use this rather than
// letting an exception unwind through the toolkit's signal code.
template <typename Fn>
void guarded(Fn&& fn)
{
    try {
        fn();
    } catch (const std::exception& e) {
        TApplication::showError(e);
    }
}

// The "Glow" look: Fusion with one dark palette, applied before the first window is created.
void applyGlowStyle();
// Segoe UI at 12 pixels where it exists, a close sans-serif face elsewhere.
void applyInterfaceFont();
