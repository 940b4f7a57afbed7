#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// What the resource server accepts from a request's head before it reads the
// body or asks a provider, and which of its headers may go upstream.
class EngineRequestCheck
{
public:
    using Headers = std::vector<std::pair<std::string, std::string>>;

    // the header through which our own engine proves itself: its value is the
    // secret made at each start of the server
    static constexpr const char *kSecretHeader = "X-Kiv-Engine";
    // the largest request body taken (uploads from the pages are far smaller)
    static constexpr uint64_t kMaxBody = 64ull * 1024 * 1024;
    // set by the server itself on a request whose chunked body it decodes on
    // its own (never taken from a request, never forwarded)
    static constexpr const char *kChunkedMarker = "X-Kiv-Chunked-Body";

    // 0 when the head is acceptable, else the status to answer with at once:
    // 403 without the secret (a CORS preflight excepted, which the engine
    // sends without it: see isPreflight()), 400 for a malformed or
    // contradictory body length or transfer coding, 413 for a body above
    // kMaxBody; a body on a method whose body is never read (GET, HEAD,
    // OPTIONS ...) is malformed as well, as its bytes would be taken for the
    // next request
    static int check(const std::string &method, const Headers &headers, const std::string &secret);
    // false for headers that belong to this connection or to this server
    // (hop-by-hop headers, the HTTP library's own address headers, the
    // secret) and for values with a CR, LF or NUL
    static bool forwardable(const std::string &name, const std::string &value);
    // the body length a Content-Length value states; false unless it is
    // plain decimal digits
    static bool contentLength(const std::string &value, uint64_t *length);
    // whether the request carries the secret
    static bool proven(const Headers &headers, const std::string &secret);
    // a CORS preflight ("OPTIONS" with Origin and
    // Access-Control-Request-Method), which only ever goes upstream
    static bool isPreflight(const std::string &method, const Headers &headers);
    // compares without an early exit, so that timing tells nothing
    static bool sameSecret(const std::string &given, const std::string &secret);
};
