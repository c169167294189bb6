// A peer's text as it may appear in a log line: cut to a bound, so that one
// large message cannot grow the log by its own size at every mention.
#pragma once
#include <cstddef>
#include <string>

constexpr size_t VEMS_LOG_TEXT_MAX = 256;

// The first bound bytes of text; a longer text ends in "...(<n> bytes)".
std::string vemsLogText(const char* text, size_t bound = VEMS_LOG_TEXT_MAX);
