// Options of a command line described by an option vector: "x|long" for an option
// without value, "x:long <argument text>" for one with a required value. Short options
// bundle ("-qS") and take their value attached or apart ("-th", "-t h"); long names take
// "--name value" or "--name=value" and any unique prefix; "--" ends the options.
#pragma once

#include <ostream>
#include <string>

#include "OptIter.h"

class Options {
 public:
  enum { BADCHAR = -1, AMBIGUOUS = -2, POSITIONAL = -3 };

  Options(const char* name, const char* const optv[]);
  virtual ~Options();

  // The next option letter with its value (null when absent or when the words end
  // before a required value); 0 at the end; a negative code, after one line on
  // standard error, for an unknown option, an ambiguous prefix or a non-option word.
  int operator()(OptIter& iter, const char*& optarg);

  // "Usage: <name> [options]", one line per entry in table order, the trailer.
  void usage(std::ostream& os, const char* trailer) const;

 private:
  const char* findShort(char letter) const;
  int findLong(const std::string& name, const char*& entry) const;
  int deliver(const char* entry, const char* attached, OptIter& iter, const char*& optarg);

  std::string _name;
  const char* const* _optv;
  // The rest of a bundle of short options, or null.
  const char* _nextchar = nullptr;
  bool _ended = false;
};
