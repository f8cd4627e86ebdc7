// TLS peers are verified: a server with a self-signed certificate is refused before any
// request reaches it.
#include <gtest/gtest.h>
#include <httplib.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/net/HttpRequest.h"
#include "platform/system/Clock.h"
#include "platform/system/FrameLoop.h"

using namespace platform;
using namespace std::chrono_literals;

namespace {

// Runs an in-process HTTPS server on a loopback port with a certificate signed by its own key,
// then loads a URL from it through HttpRequest. Stepping the frame loop delivers the request's
// events, and the checks want an IO_ERROR, no COMPLETE and a handler that never ran.
TEST(Tls, SelfSignedPeerIsRefused) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    ASSERT_NE(key, nullptr);
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Valid from now for an hour, so the dates give no ground for refusal.
    X509_gmtime_adj(X509_getm_notBefore(cert), 0);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"),
                               -1, -1, 0);
    // Issuer equal to subject makes it self-signed; the signature covers these fields, so signing
    // comes last.
    X509_set_issuer_name(cert, name);
    ASSERT_GT(X509_sign(cert, key, EVP_sha256()), 0);

    httplib::SSLServer server(cert, key);
    // The server's SSL context holds its own references, so these can go.
    X509_free(cert);
    EVP_PKEY_free(key);
    ASSERT_TRUE(server.is_valid());
    std::atomic<bool> reached{false};
    server.Get("/secret", [&](const httplib::Request&, httplib::Response& res) {
        reached = true;
        res.set_content("secret", "text/plain");
    });
    // Binding before the thread starts makes the port known here.
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread thread([&] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(2ms);

    Clock::useVirtual(true);  // each frame waits for the transfer
    FrameLoop::instance().reset();
    HttpRequest::resetTransport();
    auto req = HttpRequest::create();
    bool completed = false, failed = false;
    req->addEventListener(HttpRequest::COMPLETE, [&](Event&) { completed = true; });
    req->addEventListener(HttpRequest::IO_ERROR, [&](Event&) { failed = true; });
    req->load(HttpRequestData::get(fromUtf8("https://127.0.0.1:" + std::to_string(port) + "/secret")));
    // Ends at the first event, or after 2000 frames if neither comes.
    for (int i = 0; i < 2000 && !completed && !failed; ++i) FrameLoop::instance().step();
    // listen_after_bind blocks until stop, so join must follow it.
    server.stop();
    thread.join();

    EXPECT_TRUE(failed);
    EXPECT_FALSE(completed);
    EXPECT_FALSE(reached);
    EXPECT_EQ(req->status(), 0);
}

}  // namespace
