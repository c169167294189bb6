// kesmoCrc32 as a program, against zlib in the test and rhash.
#include "FitsToolsFixture.h"

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>

namespace {

// The tool prints the CRC as a signed 32-bit number, so values from 2^31 upwards turn negative:
// "123456789" has CRC 3421780262, and minus 4294967296 that gives -873187034.
std::string signedCrc(const std::string& bytes) {
  const uLong crc =
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  return std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(crc)));
}

std::string rhashSigned(const std::string& path) {
  std::string out;
  EXPECT_EQ(0, testsupport::runProgram({"/usr/bin/rhash", "--printf=%C", path}, "", &out));
  // rhash prints hexadecimal; narrowing to 32 bits brings it to the same signed form as signedCrc.
  return std::to_string(static_cast<std::int32_t>(std::stoul(out, nullptr, 16)));
}

TEST(KesmoCrc32Test, AgainstZlibAndRhash) {
  testsupport::TempDir dir("crc32");
  // The sizes sit on both sides of 131072 to catch errors where one read ends and the next begins.
  // The last is 40 * 131072 + 7 bytes, many full blocks and a short remainder.
  struct Case {
    const char* name;
    std::string bytes;
    const char* expected;  // null: only the oracles
  } cases[] = {
      {"empty", "", "0"},
      {"check", "123456789", "-873187034"},
      {"below a block", fitstest::randomBytes(131071, 1), nullptr},
      {"one block", fitstest::randomBytes(131072, 2), nullptr},
      {"above a block", fitstest::randomBytes(131073, 3), nullptr},
      {"a few MB", fitstest::randomBytes(5 * 1024 * 1024 + 7, 4), nullptr},
  };
  for (const auto& c : cases) {
    const std::string path = dir / c.name;
    testsupport::writeFile(path, c.bytes);
    // The capture files share dir with the inputs, which works because no case is named "out" or
    // "err". The comparisons are exact, so the number must come without a line end.
    const auto r = fitstest::runSplit(dir, {KESMO_CRC32_BIN, path});
    EXPECT_EQ(0, r.code) << c.name;
    EXPECT_EQ("", r.err) << c.name;
    if (c.expected != nullptr) {
      EXPECT_EQ(c.expected, r.out) << c.name;
    }
    EXPECT_EQ(signedCrc(c.bytes), r.out) << c.name;
    EXPECT_EQ(rhashSigned(path), r.out) << c.name;
  }
}

TEST(KesmoCrc32Test, Failures) {
  testsupport::TempDir dir("crc32f");
  // Usage goes to standard output and file errors to standard error, both with exit code 1. A
  // directory can be opened for reading but not read, which reaches the read error without a
  // damaged disk.
  struct Case {
    std::vector<std::string> args;
    std::string out, err;
  } cases[] = {
      {{}, "\n\nkesmoCrc32 <Filename>\n\n", ""},
      {{"a", "b"}, "\n\nkesmoCrc32 <Filename>\n\n", ""},
      {{dir / "missing"}, "", "ERROR: Error opening file: " + (dir / "missing")},
      {{dir.path()}, "", "ERROR: Error reading file: " + dir.path()},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {KESMO_CRC32_BIN};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto r = fitstest::runSplit(dir, argv);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(c.out, r.out);
    EXPECT_EQ(c.err, r.err);
  }
}

}  // namespace
