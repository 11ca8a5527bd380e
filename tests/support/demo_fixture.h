#pragma once

#include "demo_service.h"
#include "service_settings.h"

#include <memory>

// A demo service on a free port of 127.0.0.1 with its own certificates, and the service settings that
// point the program at it. Its authority is trusted by the process once started.
class DemoFixture {
public:
    explicit DemoFixture(demo::Options options = {});

    demo::DemoService& service() { return *service_; }
    const demo::Options& options() const { return options_; }
    const ServiceSettings& settings() const { return settings_; }
    // "127.0.0.1:<port>", the domain of the profile pointed at the demo.
    QString domain() const;
    // Writes the settings as a service.ini into `folder` and returns its path.
    QString writeServiceIni(const QString& folder) const;

private:
    demo::Options options_;
    std::unique_ptr<demo::DemoService> service_;
    ServiceSettings settings_;
};
