// The encoder against RFC 4648's test vectors and against coreutils' base64.
#include <gtest/gtest.h>

#include <string>

#include "Base64.h"
#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

// Lengths 0 to 6 reach each tail case twice or more: "foob" leaves one byte and ends in "==",
// "fooba" leaves two and ends in "=".
TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"", ""},
               {"f", "Zg=="},
               {"fo", "Zm8="},
               {"foo", "Zm9v"},
               {"foob", "Zm9vYg=="},
               {"fooba", "Zm9vYmE="},
               {"foobar", "Zm9vYmFy"}};
  for (const auto& c : cases) EXPECT_EQ(c.out, Base64::encode(c.in)) << c.in;
}

TEST(Base64, AllBytesAgreeWithCoreutils) {
  std::string data;
  // 256 bytes make 85 full groups and one left over, and the upper half checks that bytes above
  // 127 are taken as unsigned.
  for (int i = 0; i < 256; ++i) data += static_cast<char>(i);
  testsupport::TempDir dir("base64");
  testsupport::writeFile(dir.file("in"), data);
  testsupport::ChildProcess::Options options;
  options.outputPath = dir.file("out");
  // -w0 turns off line wrapping, since encode puts out no line breaks.
  testsupport::ChildProcess child({"/usr/bin/base64", "-w0", dir.file("in")}, options);
  EXPECT_EQ(0, child.wait());
  EXPECT_EQ(testsupport::readFile(dir.file("out")), Base64::encode(data));
}
