/*
 * Tests for ensureCertificates, which is expected to build a CA and a server certificate in a
 * folder, reuse a working set on a later call, replace a damaged set, and throw std::runtime_error
 * when the folder cannot be made. The load, slurp and verifyChain helpers read the returned files
 * back through OpenSSL and the standard library, so every check is made on what actually landed on
 * disk. Each test works in its own TempDir, so no state carries from one test to the next.
 */
#include "certificate_store.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace demo {
namespace {

using test::TempDir;

struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;

// Returns null when the file cannot be opened or holds no parsable PEM certificate; the unique_ptr
// deleter closes the FILE on every path.
X509Ptr load(const std::string& path)
{
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!f)
        return nullptr;
    return X509Ptr(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing file leaves the stream failed and yields an empty string, so later comparisons
    // still run instead of throwing.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Verifies the server certificate against the CA alone, as a client that trusts only ca.pem does,
// name constraints and purpose included.
int verifyChain(X509* ca, X509* server)
{
    X509_STORE* store = X509_STORE_new();
    X509_STORE_add_cert(store, ca);
    X509_STORE_CTX* ctx = X509_STORE_CTX_new();
    X509_STORE_CTX_init(ctx, store, server, nullptr);
    X509_STORE_CTX_set_purpose(ctx, X509_PURPOSE_SSL_SERVER);
    const int ok = X509_verify_cert(ctx);
    // X509_verify_cert signals success only with 1; for any other result the reason comes from the
    // context before it is freed.
    const int error = ok == 1 ? X509_V_OK : X509_STORE_CTX_get_error(ctx);
    X509_STORE_CTX_free(ctx);
    X509_STORE_free(store);
    return error;
}

TEST(CertificateStore, MakesACaAndAServerCertificateForThisMachine)
{
    TempDir dir;
    const CertificateFiles files = ensureCertificates((dir.path() / "certs").string());
    X509Ptr ca = load(files.caFile);
    X509Ptr server = load(files.certFile);
    ASSERT_TRUE(ca && server);

    // The CA must report 1 and the leaf 0, so the server certificate cannot itself be used to sign
    // others.
    EXPECT_EQ(X509_check_ca(ca.get()), 1);
    EXPECT_TRUE(X509_get_key_usage(ca.get()) & KU_KEY_CERT_SIGN);
    EXPECT_EQ(X509_check_ca(server.get()), 0);
    EXPECT_TRUE(X509_get_extended_key_usage(server.get()) & XKU_SSL_SERVER);
    EXPECT_EQ(X509_check_ip_asc(server.get(), "127.0.0.1", 0), 1);
    EXPECT_EQ(X509_check_host(server.get(), "localhost", 0, 0, nullptr), 1);
    EXPECT_NE(X509_check_host(server.get(), "example.com", 0, 0, nullptr), 1);
    EXPECT_EQ(verifyChain(ca.get(), server.get()), X509_V_OK);

    int days = 0, seconds = 0;
    ASSERT_EQ(ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(server.get()), X509_get0_notAfter(server.get())), 1);
    // The span is converted to seconds to compare against a 397-day ceiling, which is 34,300,800
    // seconds; the next line keeps it above 300 days.
    EXPECT_LE(days * 86400L + seconds, 397L * 86400L) << "browsers refuse longer server certificates";
    EXPECT_GT(days, 300);

    struct stat st {};
    ASSERT_EQ(::stat(files.keyFile.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits, leaving only the permission bits, which must be
    // owner read/write alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(std::filesystem::path(files.caFile).is_absolute());
    // The CA's key is thrown away, so nothing else can ever be signed by this authority.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path() / "certs"))
        if (entry.path().filename() != "server.key") {
            EXPECT_EQ(slurp(entry.path().string()).find("PRIVATE KEY"), std::string::npos) << entry.path();
        }
}

TEST(CertificateStore, ReusesAWorkingSetAndReplacesABrokenOne)
{
    TempDir dir;
    const std::string folder = (dir.path() / "certs").string();
    const CertificateFiles first = ensureCertificates(folder);
    const std::string ca = slurp(first.caFile);
    const std::string cert = slurp(first.certFile);

    const CertificateFiles again = ensureCertificates(folder);
    EXPECT_EQ(slurp(again.caFile), ca);
    EXPECT_EQ(slurp(again.certFile), cert);

    // Each case breaks the set in a different way, and the loop expects every one to produce a new
    // CA that still verifies its server certificate.
    const struct {
        const char* name;
        std::function<void()> damage;
    } cases[] = {
        {"server certificate garbled", [&] { std::ofstream(first.certFile) << "not a certificate"; }},
        {"ca missing", [&] { std::filesystem::remove(first.caFile); }},
        {"key of another set",
         [&] {
             // A second, independent set supplies a key that belongs to a different certificate
             // than the one already in the folder.
             TempDir other;
             const CertificateFiles foreign = ensureCertificates(other.path().string());
             std::filesystem::copy_file(foreign.keyFile, first.keyFile,
                                        std::filesystem::copy_options::overwrite_existing);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This is read again on every pass because the previous case has already replaced the CA.
        const std::string before = slurp(first.caFile);
        c.damage();
        const CertificateFiles fixed = ensureCertificates(folder);
        X509Ptr newCa = load(fixed.caFile);
        X509Ptr newServer = load(fixed.certFile);
        ASSERT_TRUE(newCa && newServer);
        EXPECT_NE(slurp(fixed.caFile), before);
        EXPECT_EQ(verifyChain(newCa.get(), newServer.get()), X509_V_OK);
    }
}

TEST(CertificateStore, FailsWhenTheFolderCannotBeMade)
{
    TempDir dir;
    std::ofstream(dir.path() / "file") << "x";
    // A regular file placed where a directory is needed makes creation fail, and an empty folder
    // path must fail too.
    EXPECT_THROW(ensureCertificates((dir.path() / "file" / "certs").string()), std::runtime_error);
    EXPECT_THROW(ensureCertificates(""), std::runtime_error);
}

}  // namespace
}  // namespace demo
