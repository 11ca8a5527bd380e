/*
 * Sets up the application object with the organisation and application names that Qt's settings
 * storage uses, and turns a std::exception escaping any event handler into a message instead of a
 * crash. Two free helpers set the application-wide look: a dark Fusion palette and a default font.
 */
#include "application.h"

#include "prompts.h"

#include <QFont>
#include <QPalette>
#include <QStyleFactory>

#include <cstdio>

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setOrganizationName("Quorvel");
    setApplicationName("Tandrel");
    setApplicationDisplayName("Quorvel Tandrel");
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    // A std::exception is shown through prompts_ when one is set, otherwise written to stderr; the
    // event then counts as unhandled, and exceptions of any other type still propagate.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (prompts_)
            showError(*prompts_, e);
        else
            std::fprintf(stderr, "%s\n", e.what());
    }
    return false;
}

void applyGlowStyle()
{
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QPalette p;
    const QColor window(37, 40, 46), base(27, 29, 34), text(225, 228, 232), accent(0, 170, 200);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(140, 145, 150));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(48, 52, 60));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, QColor(255, 90, 90));
    p.setColor(QPalette::Link, accent);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::black);
    // Text roles in the disabled state get a dimmer grey, so disabled controls stand out from
    // active ones.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, QColor(120, 124, 130));
    QApplication::setPalette(p);
}

void applyInterfaceFont()
{
    QFont font;
    // Qt uses the first family in this list that is installed.
    font.setFamilies({"Segoe UI", "DejaVu Sans", "Sans Serif"});
    font.setPixelSize(12);
    QApplication::setFont(font);
}
