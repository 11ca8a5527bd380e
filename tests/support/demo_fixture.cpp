#include "demo_fixture.h"

#include "certificate_trust.h"

#include "test_env.h"

#include <QSettings>

DemoFixture::DemoFixture(demo::Options options) : options_(std::move(options))
{
    if (options_.certDir.empty())
        options_.certDir = (testRoot() + "/demo-certs").toStdString();
    service_ = std::make_unique<demo::DemoService>(options_);
    service_->start();

    const QString host = domain();
    const QString base = QString::fromStdString(service_->baseUrl());
    settings_.loginHost = host;
    settings_.publicSite = base;
    settings_.communityPage = base + "/community.html";
    settings_.defaultDomain = host;
    settings_.accountUser = QString::fromStdString(options_.accountUser);
    settings_.accountPassword = QString::fromStdString(options_.accountPassword);
    settings_.caCertificates = QString::fromStdString(service_->caFile());
    trustExtraAuthorities(settings_);
}

QString DemoFixture::domain() const
{
    return QString("127.0.0.1:%1").arg(service_->port());
}

QString DemoFixture::writeServiceIni(const QString& folder) const
{
    const QString path = folder + "/service.ini";
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue("loginHost", settings_.loginHost);
    ini.setValue("publicSite", settings_.publicSite);
    ini.setValue("communityPage", settings_.communityPage);
    ini.setValue("defaultDomain", settings_.defaultDomain);
    ini.setValue("accountUser", settings_.accountUser);
    ini.setValue("accountPassword", settings_.accountPassword);
    ini.setValue("caCertificates", settings_.caCertificates);
    ini.sync();
    return path;
}
