/*
 * Runs the built program as a child process and compares its status and whole output with what is
 * expected. The sums are checked against Python's zlib and against fixed values. The remaining
 * tests cover options, errors and the version text, where the order of the lines matters as well
 * as their content.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

// Python's zlib is the oracle for the CRC-32.
std::string oracleCrc(const std::string& text) {
  // The text is passed as an argument and not set into the script, so it needs no quoting. hex()
  // writes small letters without leading zeros, as the program does, and the line end is cut for
  // the comparison.
  std::string output;
  std::string script = "import sys, zlib; print(hex(zlib.crc32(sys.argv[1].encode())))";
  EXPECT_EQ(testsupport::runProgram({"/usr/bin/python3", "-c", script, text}, "", &output), 0);
  while (!output.empty() && output.back() == '\n') output.pop_back();
  return output;
}

struct Case {
  std::vector<std::string> args;
  int status;  // as the shell sees it
  std::string output;
};

int run(const std::vector<std::string>& args, std::string* output) {
  std::vector<std::string> argv = {GOSTRUM_BIN};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::runProgram(argv, "", output);
}

// Ends with a line break, unlike the program's own constant, because the program adds one when
// printing.
const std::string USAGE =
    "Usage: Gostrum <string> [ <string> ... ]\n"
    "                <string>   - A character string for which a CRC is\n"
    "                             desired.\n"
    "                [-v]       - Verbose mode.                        \n"
    "                [-V]       - Print version and exit.              \n";

TEST(Gostrum, PrintsTheCrcOfEachTextAsTheOracleDoes) {
  // "-x" is no known option and so is summed as a text. The empty string must give a line too.
  for (std::string text : {"123456789", "", "-x", "a longer text with blanks ~"}) {
    std::string output;
    EXPECT_EQ(run({text}, &output), 0) << text;
    EXPECT_EQ(output, "CRC for `" + text + "': " + oracleCrc(text) + "\n");
  }
  std::string output;
  EXPECT_EQ(run({"123456789"}, &output), 0);
  // The well-known check value of CRC-32 for these nine digits, which also guards against a
  // mistake in the oracle.
  EXPECT_EQ(output, "CRC for `123456789': 0xcbf43926\n");
}

TEST(Gostrum, OptionsUsageAndErrors) {
  // Negative results arrive as a byte: -1 as 255 and -2 as 254. In the case with two unprintable
  // texts only the first is reported, and "ok" gets no CRC.
  const Case cases[] = {
      // A second -v is a text, and texts equal to "-v" get no CRC.
      {{"-v", "-v"}, 0, "Gostrum version 1.1\n"},
      {{"-v", "x"}, 0, "Gostrum version 1.1\nCRC for `x': 0x8cdc1683\n"},
      {{"x", "-x"}, 0, "CRC for `x': 0x8cdc1683\nCRC for `-x': 0x3f2db11e\n"},
      {{"ok", "a\tb", "c\td"},
       255,
       "Gostrum version 1.1\nError: Command line arguments 1 is not printable.\n"},
      {{}, 254, "Gostrum version 1.1\nError: Command line usage error.\n" + USAGE},
      {{"-v"}, 254, "Gostrum version 1.1\nError: Command line usage error.\n" + USAGE},
      {{"-h", "x"}, 3, "Gostrum version 1.1\n" + USAGE},
  };
  for (const Case& c : cases) {
    std::string output;
    // The first argument is read only when there is one.
    std::string label = c.args.empty() ? "(none)" : c.args[0] + " ...";
    EXPECT_EQ(run(c.args, &output), c.status) << label;
    EXPECT_EQ(output, c.output) << label;
  }
}

TEST(Gostrum, VersionPrintsBothTextsAndEndsWithThree) {
  std::string output;
  EXPECT_EQ(run({"-V", "x"}, &output), 3);
  // rfind with position 0 can match only at the start. The short version appears twice because it
  // waits in the buffer and the long text begins with the same line.
  EXPECT_EQ(output.rfind("Gostrum version 1.1\nGostrum version 1.1\n", 0), 0u) << output;
  EXPECT_EQ(output.find("CRC for"), std::string::npos);
}

}  // namespace
