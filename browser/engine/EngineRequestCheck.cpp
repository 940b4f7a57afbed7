/*
 * Pure checks on a parsed request head: whether it carries the secret, whether its body framing is
 * consistent, and which headers may be passed on. check() combines the secret and preflight tests
 * with the Content-Length and Transfer-Encoding rules into one status code; the helpers are also
 * called on their own. Header names are compared case-insensitively throughout.
 */
#include "EngineRequestCheck.h"

#include <strings.h>

namespace {

bool sameName(const std::string &a, const char *b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

} // namespace

bool EngineRequestCheck::sameSecret(const std::string &given, const std::string &secret)
{
    // An empty secret never matches, and a length mismatch returns at once; only strings of equal
    // length are compared byte by byte.
    if (secret.empty() || given.size() != secret.size())
        return false;
    unsigned char diff = 0;
    // Each byte pair is XORed and ORed in, so a difference anywhere leaves diff nonzero without
    // ending the loop.
    for (size_t i = 0; i < secret.size(); ++i)
        diff |= static_cast<unsigned char>(given[i] ^ secret[i]);
    return diff == 0;
}

bool EngineRequestCheck::contentLength(const std::string &value, uint64_t *length)
{
    size_t begin = value.find_first_not_of(" \t");
    size_t end = value.find_last_not_of(" \t");
    if (begin == std::string::npos)
        return false;
    uint64_t total = 0;
    for (size_t i = begin; i <= end; ++i) {
        const char c = value[i];
        if (c < '0' || c > '9')
            return false;
        // Rejects any total whose next digit could overflow: (UINT64_MAX - 9) / 10 is
        // 1844674407370955160, and a larger total is refused before the multiply.
        if (total > (UINT64_MAX - 9) / 10)
            return false;
        total = total * 10 + uint64_t(c - '0');
    }
    *length = total;
    return true;
}

bool EngineRequestCheck::proven(const Headers &headers, const std::string &secret)
{
    bool ok = false;
    for (const auto &h : headers) {
        if (sameName(h.first, kSecretHeader))
            ok = sameSecret(h.second, secret) || ok;
    }
    return ok;
}

bool EngineRequestCheck::isPreflight(const std::string &method, const Headers &headers)
{
    if (method != "OPTIONS")
        return false;
    bool origin = false, requested = false;
    for (const auto &h : headers) {
        origin = origin || sameName(h.first, "Origin");
        requested = requested || sameName(h.first, "Access-Control-Request-Method");
    }
    return origin && requested;
}

int EngineRequestCheck::check(const std::string &method, const Headers &headers, const std::string &secret)
{
    bool proven = isPreflight(method, headers);
    bool hasLength = false;
    bool chunked = false;
    uint64_t length = 0;
    for (const auto &h : headers) {
        if (sameName(h.first, kSecretHeader)) {
            proven = proven || sameSecret(h.second, secret);
        } else if (sameName(h.first, "Content-Length")) {
            uint64_t value = 0;
            // A malformed Content-Length returns 400 here, before the secret is checked; repeats
            // pass only with equal values, e.g. 10 and 10 but not 10 and 12.
            if (!contentLength(h.second, &value) || (hasLength && value != length))
                return 400;
            hasLength = true;
            length = value;
        } else if (sameName(h.first, "Transfer-Encoding")) {
            // only a single "chunked" coding is read (spelt as the HTTP
            // library reads it)
            if (chunked || h.second != "chunked")
                return 400;
            chunked = true;
        }
    }
    if (!proven)
        return 403;
    if (hasLength && chunked)
        return 400;
    if (hasLength && length > kMaxBody)
        return 413;
    const bool bodyRead = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
    // Other methods get 400 for a chunked body or a nonzero length; a Content-Length of 0 is
    // allowed.
    if (!bodyRead && (chunked || length > 0))
        return 400;
    return 0;
}

bool EngineRequestCheck::forwardable(const std::string &name, const std::string &value)
{
    static const char *const local[] = {
        // one connection's own
        "connection", "keep-alive", "proxy-connection", "transfer-encoding", "te", "trailer", "upgrade",
        "content-length", "host",
        // what the HTTP library adds to every request it receives
        "local_addr", "local_port", "remote_addr", "remote_port",
        // ours
        kSecretHeader, kChunkedMarker};
    for (const char *n : local) {
        if (sameName(name, n))
            return false;
    }
    // The explicit count 4 puts the embedded NUL in the set, where the literal alone would stop at
    // it; empty names and names with ':' are refused too.
    if (name.empty() || name.find_first_of("\r\n\0:", 0, 4) != std::string::npos)
        return false;
    return value.find_first_of("\r\n\0", 0, 3) == std::string::npos;
}
