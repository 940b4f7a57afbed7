#ifndef KIVCHUNKEDBODY_H
#define KIVCHUNKEDBODY_H

#include <cstddef>
#include <cstdint>
#include <string>

// Decodes a message body sent with "Transfer-Encoding: chunked" (a request's
// or an answer's) from the raw bytes after the head, strictly: every line (chunk size, the end of each
// chunk's data, trailer fields, the closing blank line) ends in CR LF, and a
// bare LF or CR anywhere in the framing makes the body malformed. Sizes are
// hexadecimal without sign or blanks; chunk extensions are skipped; trailer
// fields are read and dropped. Bytes are fed as they arrive.
class KivChunkedBody
{
public:
    enum class State { Reading, Done, Malformed, TooLarge };

    // maxBody bounds the decoded body; the framing (size lines, extensions,
    // trailers) is bounded on its own.
    explicit KivChunkedBody(uint64_t maxBody);

    // Takes the next raw bytes; true while more are wanted, false once the
    // body is complete or broken (see state()).
    bool feed(const char *data, size_t size);

    State state() const { return m_state; }
    // the decoded bytes not yet taken
    const std::string &body() const { return m_body; }
    std::string takeBody()
    {
        std::string out;
        out.swap(m_body);
        return out;
    }
    // bytes fed after the end of the body (the start of a next request)
    size_t surplus() const { return m_surplus; }

    // the longest line of framing taken (a size line with its extensions, or
    // one trailer field)
    static constexpr size_t kMaxLine = 8192;
    // the most framing bytes taken beyond a quarter of the data
    static constexpr size_t kMaxFraming = 64 * 1024;

private:
    enum class Step { SizeLine, Data, DataEnd, TrailerLine };

    bool fail(State state);
    bool lineDone();
    bool sizeLine();

    uint64_t m_maxBody;
    State m_state = State::Reading;
    Step m_step = Step::SizeLine;
    std::string m_line;     // the framing line being read, without CR LF
    bool m_sawCr = false;   // the last framing byte was a CR
    uint64_t m_left = 0;    // data bytes left in the current chunk
    size_t m_framing = 0;
    size_t m_surplus = 0;
    uint64_t m_decoded = 0; // every data byte so far, taken or not
    std::string m_body;
};

#endif // KIVCHUNKEDBODY_H
