#pragma once
// Line ends between the widgets (LF) and the plug-in's texts (CRLF, as mail needs them).

#include <string>
#include <string_view>

// Every CRLF, lone CR and lone LF becomes CRLF.
std::string ToCrLf(std::string_view text);
// Every CRLF and lone CR becomes LF.
std::string ToLf(std::string_view text);
