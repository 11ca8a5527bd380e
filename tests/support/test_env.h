#pragma once

#include <QString>

#include <functional>

// The folder every test process runs in: HOME and the XDG folders point below it, so no test touches
// the user's own files or settings.
QString testRoot();
// A fresh empty folder below the test root.
QString freshFolder(const QString& name);

// Runs the event loop until `done` holds or `timeoutMs` passed; returns whether it holds.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = 10000);
