#pragma once

#include <boost/filesystem/path.hpp>

#include <string>

// Name handling of the scheduler, done by hand: boost's own stem and extension rules
// differ between versions, and file names come from outside.
namespace Tarvex {

// The last path component: the text after the last "/" (the whole text without one).
std::string leafName(const boost::filesystem::path& path);
// From the last dot of the last component, the dot included; empty without a dot.
std::string extensionOf(const boost::filesystem::path& path);

// True when the text holds a character below 0x20 or DEL. Such a name would split
// the line-based files (join blocks, Condor submit files) it is later written into.
bool hasControlCharacter(const std::string& text);
// True when the name holds a control character, a blank or a double quote: written
// into a Condor job's argument line it would add lines or arguments of its own.
bool changesJobArguments(const std::string& name);
// The text with every control character written as \xNN, for log lines.
std::string printable(const std::string& text);

}  // namespace Tarvex
