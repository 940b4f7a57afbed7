/*
 * Formats numbers and clock times and parses numbers with std::to_chars and std::from_chars, which
 * ignore the locale, and writes each output line to standard output.
 */
#include "VandilLine.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace VandilLine {

std::string fixed(double value, int decimals)
{
    // NaN and infinities print as zero, so a status line always carries a number.
    if (!std::isfinite(value))
        value = 0;
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    // a number too long for the buffer leaves it unwritten: never print it
    if (res.ec != std::errc())
        return "0";
    return std::string(buf, res.ptr);
}

static std::string twoDigits(int64_t v)
{
    std::string s = std::to_string(v);
    // Pads to at least two digits; larger values such as 100 hours pass through whole.
    return s.size() < 2 ? "0" + s : s;
}

std::string clockText(int64_t microseconds)
{
    // The time is rounded to the nearest hundredth first so the fields agree: 3599995000 µs
    // becomes 360000 centiseconds and prints 01:00:00.00 rather than a carried-over 00:59:59.100.
    int64_t centis = (microseconds + 5000) / 10000;
    int64_t secs = centis / 100;
    return twoDigits(secs / 3600) + ":" + twoDigits(secs / 60 % 60) + ":" + twoDigits(secs % 60)
        + "." + twoDigits(centis % 100);
}

bool parseNumber(const char *text, double &value)
{
    if (!text)
        return false;
    const char *end = text + std::strlen(text);
    // from_chars takes neither leading spaces nor '+', so both are skipped by hand; a text of only
    // spaces leaves an empty range and fails.
    while (text < end && *text == ' ')
        ++text;
    if (text < end && *text == '+')
        ++text;
    auto res = std::from_chars(text, end, value);
    return res.ec == std::errc() && std::isfinite(value);
}

void write(const std::string &text)
{
    std::string line = text + "\r\n";
    const char *p = line.data();
    size_t left = line.size();
    // The loop is needed because write may accept only part of the line; an interrupted call is
    // retried, and any other error drops the rest of the line.
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        p += n;
        left -= size_t(n);
    }
}

} // namespace VandilLine
