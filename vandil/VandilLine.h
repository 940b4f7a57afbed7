#ifndef VANDILLINE_H
#define VANDILLINE_H

#include <cstdint>
#include <string>

// Output lines of the player library: formatted without the C locale's help
// (numbers always use '.') and written whole with one write() each.
namespace VandilLine {

// value with a fixed number of decimals, e.g. fixed(1.5, 3) == "1.500"
std::string fixed(double value, int decimals);

// microseconds as "HH:MM:SS.cc"
std::string clockText(int64_t microseconds);

// parses a decimal number with '.'; false when the text is not one
bool parseNumber(const char *text, double &value);

// writes text + "\r\n" to standard output in one write()
void write(const std::string &text);

} // namespace VandilLine

#endif // VANDILLINE_H
