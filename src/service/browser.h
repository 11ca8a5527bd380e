#pragma once

#include <QString>

// What the main window's logic needs of its browser, so that the logic runs in tests without one.
class Browser {
public:
    virtual ~Browser() = default;
    // False when the request could not even be started.
    virtual bool navigate(const QString& url) = 0;
    virtual QString currentUrl() const = 0;
};
