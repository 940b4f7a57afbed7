/*
 * Decodes chunked transfer coding incrementally as a state machine. feed() walks bytes through the
 * size line, the chunk data, the CR LF after it and the trailer lines, keeping partial lines and
 * counters between calls. sizeLine() and lineDone() act on each completed line and switch the
 * step, and fail() ends decoding with the body discarded.
 */
#include "KivChunkedBody.h"

#include <algorithm>

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

KivChunkedBody::KivChunkedBody(uint64_t maxBody)
    : m_maxBody(maxBody)
{
}

bool KivChunkedBody::fail(State state)
{
    m_state = state;
    m_body.clear();
    return false;
}

bool KivChunkedBody::feed(const char *data, size_t size)
{
    if (m_state != State::Reading) {
        // After the end, further bytes only count as surplus; after a failure they are ignored.
        if (m_state == State::Done)
            m_surplus += size;
        return false;
    }
    size_t i = 0;
    while (i < size) {
        if (m_step == Step::Data) {
            // Copies as much of the chunk as this buffer holds; the rest comes with the next feed.
            const size_t take = size_t(std::min<uint64_t>(m_left, size - i));
            m_body.append(data + i, take);
            m_decoded += take;
            m_left -= take;
            i += take;
            if (m_left == 0) {
                m_step = Step::DataEnd;
                m_sawCr = false;
            }
            continue;
        }

        const char c = data[i++];
        // The framing allowance grows with the data: after 400000 data bytes, 65536 + 100000
        // framing bytes are allowed.
        if (++m_framing > kMaxFraming + m_decoded / 4)
            return fail(State::TooLarge);
        if (m_step == Step::DataEnd) {
            // exactly CR LF after each chunk's data
            if (!m_sawCr) {
                if (c != '\r')
                    return fail(State::Malformed);
                m_sawCr = true;
            } else {
                if (c != '\n')
                    return fail(State::Malformed);
                m_sawCr = false;
                m_step = Step::SizeLine;
                m_line.clear();
            }
            continue;
        }

        // a line of framing: a size line or a trailer field
        if (m_sawCr) {
            if (c != '\n')
                return fail(State::Malformed); // a CR alone
            m_sawCr = false;
            if (!lineDone())
                return false;
            if (m_state == State::Done) {
                // Bytes after the final line's LF in this buffer; later feeds add to it.
                m_surplus = size - i;
                return false;
            }
            continue;
        }
        if (c == '\r') {
            m_sawCr = true;
        } else if (c == '\n' || c == '\0') {
            return fail(State::Malformed); // a bare LF ends no line here
        } else {
            if (m_line.size() >= kMaxLine)
                return fail(State::TooLarge);
            m_line.push_back(c);
        }
    }
    return true;
}

bool KivChunkedBody::lineDone()
{
    if (m_step == Step::SizeLine)
        return sizeLine();
    // a trailer field, or the blank line that ends the body
    if (m_line.empty()) {
        m_state = State::Done;
        return true;
    }
    const size_t colon = m_line.find(':');
    // A trailer field needs a name before the colon, with no blank inside it or in front of it.
    if (colon == 0 || colon == std::string::npos || isBlank(m_line.front()))
        return fail(State::Malformed);
    for (size_t k = 0; k < colon; ++k) {
        if (isBlank(m_line[k]))
            return fail(State::Malformed);
    }
    m_line.clear(); // trailer fields are not kept
    return true;
}

bool KivChunkedBody::sizeLine()
{
    uint64_t size = 0;
    size_t k = 0;
    for (; k < m_line.size(); ++k) {
        const int digit = hexValue(m_line[k]);
        if (digit < 0)
            break;
        // Checked before shifting so that four more bits can't overflow; a seventeenth significant
        // digit fails as too large.
        if (size > (UINT64_MAX >> 4))
            return fail(State::TooLarge);
        size = (size << 4) | uint64_t(digit);
    }
    if (k == 0)
        return fail(State::Malformed); // no size
    // what may follow the size: blanks, then extensions after a semicolon
    size_t rest = k;
    // "1A ;name=v" parses as 26 with its extension ignored; "1A x" is malformed.
    while (rest < m_line.size() && isBlank(m_line[rest]))
        ++rest;
    if (rest < m_line.size() && m_line[rest] != ';')
        return fail(State::Malformed);
    m_line.clear();
    if (size == 0) {
        m_step = Step::TrailerLine;
        return true;
    }
    // The first test keeps the sum from overflowing; m_decoded also counts bytes already taken, so
    // maxBody bounds the whole body.
    if (size > m_maxBody || m_decoded + size > m_maxBody)
        return fail(State::TooLarge);
    m_left = size;
    m_step = Step::Data;
    return true;
}
