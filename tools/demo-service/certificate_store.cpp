#include "certificate_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace demo {
namespace {

namespace fs = std::filesystem;

constexpr long kCaDays = 3650;

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using NamePtr = std::unique_ptr<X509_NAME, Deleter<X509_NAME, X509_NAME_free>>;

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error("demo certificates: " + what);
}

struct FileCloser {
    void operator()(FILE* f) const
    {
        if (f)
            std::fclose(f);
    }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

X509Ptr readCert(const fs::path& path)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return nullptr;
    return X509Ptr(PEM_read_X509(f.get(), nullptr, nullptr, nullptr));
}

KeyPtr readKey(const fs::path& path)
{
    FilePtr f(std::fopen(path.c_str(), "rb"));
    if (!f)
        return nullptr;
    return KeyPtr(PEM_read_PrivateKey(f.get(), nullptr, nullptr, nullptr));
}

bool validFor(const X509* cert, long seconds)
{
    time_t now = std::time(nullptr);
    time_t soon = now + seconds;
    return X509_cmp_time(X509_get0_notBefore(cert), &now) < 0 && X509_cmp_time(X509_get0_notAfter(cert), &soon) > 0;
}

// A kept set is reused only when it still works: both certificates valid for at least another day,
// the server certificate signed by the CA and matching its key.
bool usable(const CertificateFiles& files)
{
    X509Ptr ca = readCert(files.caFile);
    X509Ptr server = readCert(files.certFile);
    KeyPtr key = readKey(files.keyFile);
    if (!ca || !server || !key)
        return false;
    if (!validFor(ca.get(), 86400) || !validFor(server.get(), 86400))
        return false;
    EVP_PKEY* caKey = X509_get0_pubkey(ca.get());
    if (!caKey || X509_verify(server.get(), caKey) != 1)
        return false;
    return X509_check_private_key(server.get(), key.get()) == 1;
}

KeyPtr newKey()
{
    KeyPtr key(EVP_EC_gen("P-256"));
    if (!key)
        fail("cannot generate an EC P-256 key");
    return key;
}

void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value);
    if (!ext)
        fail(std::string("cannot build extension ") + OBJ_nid2sn(nid));
    const int added = X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
    if (!added)
        fail("cannot add extension");
}

X509Ptr newCert(EVP_PKEY* key, const char* commonName, long validFrom, long validUntil)
{
    X509Ptr cert(X509_new());
    if (!cert)
        fail("out of memory");
    X509_set_version(cert.get(), X509_VERSION_3);
    // A random serial: a browser that saw an earlier demo certificate must not find the same serial
    // with a different key.
    unsigned char serial[16];
    if (RAND_bytes(serial, sizeof serial) != 1)
        fail("no random bytes");
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    if (!bn || !BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get())))
        fail("cannot set serial");
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), validFrom);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), validUntil);
    X509_set_pubkey(cert.get(), key);
    NamePtr name(X509_NAME_new());
    X509_NAME_add_entry_by_txt(name.get(), "O", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>("Quorvel Tandrel demo service"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name.get(), "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1,
                               -1, 0);
    X509_set_subject_name(cert.get(), name.get());
    return cert;
}

void writeFile(const fs::path& path, mode_t mode, const std::function<bool(FILE*)>& write)
{
    // Written beside the target and renamed over it, so a reader never sees half a file.
    const fs::path tmp = path.string() + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0)
        fail("cannot write " + tmp.string());
    ::fchmod(fd, mode);  // an older file of that name may have had wider permissions
    FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        ::close(fd);
        fail("cannot write " + tmp.string());
    }
    const bool ok = write(f);
    if (std::fclose(f) != 0 || !ok)
        fail("cannot write " + tmp.string());
    std::error_code ec;
    fs::rename(tmp, path, ec);
    if (ec)
        fail("cannot replace " + path.string());
}

void generate(const CertificateFiles& files, const ServerCertificateSpec& wanted)
{
    KeyPtr caKey = newKey();
    // Both start an hour back so that a clock a little behind still accepts them.
    X509Ptr ca = newCert(caKey.get(), "Quorvel Tandrel demo CA", -3600, kCaDays * 86400 - 3600);
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
    // The CA is trusted by the program beside the system's authorities; limiting it to this machine's
    // names means a leaked ca.pem can never vouch for a real host.
    addExtension(ca.get(), ca.get(), NID_name_constraints,
                 "critical,permitted;IP:127.0.0.0/255.0.0.0,permitted;IP:::1/"
                 "ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff,permitted;DNS:localhost");
    if (!X509_sign(ca.get(), caKey.get(), EVP_sha256()))
        fail("cannot sign the CA certificate");

    KeyPtr serverKey = newKey();
    X509Ptr server = newCert(serverKey.get(), "localhost", wanted.validFrom, wanted.validUntil);
    X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get()));
    addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(server.get(), ca.get(), NID_subject_alt_name, wanted.names.c_str());
    addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
    addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    if (!X509_sign(server.get(), caKey.get(), EVP_sha256()))
        fail("cannot sign the server certificate");

    // The CA key is not kept: the authority signs this one certificate and nothing else, ever.
    writeFile(files.keyFile, 0600, [&](FILE* f) {
        return PEM_write_PrivateKey(f, serverKey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    });
    writeFile(files.certFile, 0644, [&](FILE* f) { return PEM_write_X509(f, server.get()) == 1; });
    writeFile(files.caFile, 0644, [&](FILE* f) { return PEM_write_X509(f, ca.get()) == 1; });
}

// Two services started at once on the same folder must not each write half of a set.
class FolderLock {
public:
    explicit FolderLock(const fs::path& dir)
    {
        const fs::path lock = dir / ".lock";
        fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            ::flock(fd_, LOCK_EX);
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

namespace {

// The folder made when missing, and the three files in it; holds the folder's lock while it lives.
struct CertificateFolder {
    explicit CertificateFolder(const std::string& dir);
    CertificateFiles files;
    std::unique_ptr<FolderLock> lock;
};

CertificateFolder::CertificateFolder(const std::string& dir)
{
    if (dir.empty())
        fail("no certificate folder given");
    std::error_code ec;
    // Absolute, because the CA path is handed to other programs that run elsewhere.
    const fs::path folder = fs::absolute(fs::path(dir), ec).lexically_normal();
    if (ec)
        fail("cannot resolve " + dir);
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder))
        fail("cannot create " + dir);
    files = {(folder / "ca.pem").string(), (folder / "server.pem").string(), (folder / "server.key").string()};
    lock = std::make_unique<FolderLock>(folder);
}

}  // namespace

CertificateFiles makeCertificates(const std::string& dir, const ServerCertificateSpec& wanted)
{
    const CertificateFolder folder(dir);
    generate(folder.files, wanted);
    return folder.files;
}

CertificateFiles ensureCertificates(const std::string& dir)
{
    const CertificateFolder folder(dir);
    if (!usable(folder.files))
        generate(folder.files, ServerCertificateSpec{});
    return folder.files;
}

}  // namespace demo
