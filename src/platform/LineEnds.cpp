/*
 * Rewrites every line end in one pass, into the form each direction needs.
 */
#include "LineEnds.h"

namespace {
std::string Normalise(std::string_view text, std::string_view lineEnd)
{
    std::string out;
    out.reserve(text.size() + text.size() / 32);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += lineEnd;
            // CR followed by LF is a single line end: the LF is skipped, so "a\r\nb" gives one
            // lineEnd.
            if (i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            out += lineEnd;
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

std::string ToCrLf(std::string_view text)
{
    return Normalise(text, "\r\n");
}
std::string ToLf(std::string_view text)
{
    return Normalise(text, "\n");
}
