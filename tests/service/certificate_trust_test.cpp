/*
 * Checks that trustExtraAuthorities adds the authorities named in caCertificates to Qt's
 * process-wide default TLS configuration without dropping the system's, and that an unusable or
 * missing file changes nothing. Each test starts demo HTTPS services certified by separate
 * authorities, sets the trust, then connects with HttpClient or inspects the default
 * configuration. RestoreDefaultTls saves that configuration first and puts it back on scope exit.
 */
#include "certificate_trust.h"
#include "demo_service.h"
#include "http_client.h"
#include "service_settings.h"
#include "test_env.h"

#include <QFile>
#include <QSslConfiguration>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The trust is process-wide; every test here puts it back however it ends.
class RestoreDefaultTls {
public:
    // The snapshot is taken when the guard is built, so it must exist before any trust change. The
    // destructor restores it even when an ASSERT ends the test early.
    RestoreDefaultTls() : saved_(QSslConfiguration::defaultConfiguration()) {}
    ~RestoreDefaultTls() { QSslConfiguration::setDefaultConfiguration(saved_); }
    // Not copyable, so each snapshot is restored only once.
    RestoreDefaultTls(const RestoreDefaultTls&) = delete;
    RestoreDefaultTls& operator=(const RestoreDefaultTls&) = delete;

private:
    QSslConfiguration saved_;
};

// A demo service certified by an authority that no other service shares.
std::unique_ptr<demo::DemoService> serviceWithOwnAuthority(const QString& name)
{
    demo::Options options;
    // A fresh folder per name gives each service its own certificate folder.
    options.certDir = freshFolder(name).toStdString();
    auto service = std::make_unique<demo::DemoService>(options);
    service->start();
    return service;
}

QList<QSslCertificate> authorityOf(const demo::DemoService& service)
{
    // Reads the service's CA file as PEM; the list is empty if nothing can be read.
    return QSslCertificate::fromPath(QString::fromStdString(service.caFile()), QSsl::Pem);
}

TEST(HttpsTrust, SystemAuthoritiesStayTrustedBesideTheInstallationsOwn)
{
    const RestoreDefaultTls restore;
    const auto publicSite = serviceWithOwnAuthority("system-ca");
    const auto privateSite = serviceWithOwnAuthority("extra-ca");
    const auto stranger = serviceWithOwnAuthority("stranger-ca");

    ServiceSettings settings;
    settings.caCertificates = QString::fromStdString(privateSite->caFile());
    // publicSite's authority goes in as the second argument, the list the cases treat as the
    // system's. privateSite's comes from caCertificates, and stranger's is named nowhere.
    ASSERT_TRUE(trustExtraAuthorities(settings, authorityOf(*publicSite)));

    struct Case {
        const char* what;
        demo::DemoService& service;
        bool trusted;
    };
    const Case cases[] = {
        {"certified by an authority of the system", *publicSite, true},
        {"certified by an authority of caCertificates", *privateSite, true},
        {"certified by an authority nobody named", *stranger, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpClient client;
        client.setUrl(QString::fromStdString(c.service.baseUrl()) + "/index.nsf/login?open");
        client.setCredentials("demo", "demo&mix+1");
        if (c.trusted) {
            try {
                EXPECT_EQ(resultOf(client.get()).status, 200);
            } catch (const ServiceError& e) {
                ADD_FAILURE() << e.what();
            }
        } else {
            // An untrusted certificate must fail the connection: get throws, and the service
            // records no request, so the credentials never reach it.
            EXPECT_THROW(resultOf(client.get()), ServiceError);
            EXPECT_TRUE(c.service.requests().empty()) << "the request went out over an untrusted connection";
        }
    }
}

// The same without a stand-in system: the machine's own authorities are read, never changed.
TEST(HttpsTrust, TheMachinesAuthoritiesAreKeptByDefault)
{
    const RestoreDefaultTls restore;
    const auto privateSite = serviceWithOwnAuthority("extra-ca");
    ServiceSettings settings;
    settings.caCertificates = QString::fromStdString(privateSite->caFile());
    ASSERT_TRUE(trustExtraAuthorities(settings));

    const QList<QSslCertificate> trusted = QSslConfiguration::defaultConfiguration().caCertificates();
    int missing = 0;
    // Every authority of the machine must still be in the default list after the extra file is
    // added.
    for (const QSslCertificate& c : QSslConfiguration::systemCaCertificates())
        missing += trusted.contains(c) ? 0 : 1;
    EXPECT_EQ(missing, 0) << "authorities of the machine no longer trusted";
    // value(0) yields a null certificate if the file gave none, so this check then fails.
    EXPECT_TRUE(trusted.contains(authorityOf(*privateSite).value(0)));
}

TEST(HttpsTrust, NamedFileWithoutAuthoritiesChangesNothing)
{
    const RestoreDefaultTls restore;
    const QString folder = freshFolder("no-authorities");
    QFile garbage(folder + "/ca.pem");
    ASSERT_TRUE(garbage.open(QIODevice::WriteOnly));
    // The PEM markers are present but the body is not base64, so the file yields no certificate.
    garbage.write("-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n");
    garbage.close();
    const QList<QSslCertificate> before = QSslConfiguration::defaultConfiguration().caCertificates();

    for (const QString& file : {folder + "/ca.pem", folder + "/missing.pem"}) {
        SCOPED_TRACE(file.toStdString());
        ServiceSettings settings;
        settings.caCertificates = file;
        // Both the unusable file and the missing one return false and leave the default authority
        // list exactly as it was.
        EXPECT_FALSE(trustExtraAuthorities(settings, {}));
        EXPECT_EQ(QSslConfiguration::defaultConfiguration().caCertificates(), before);
    }
}

}  // namespace
