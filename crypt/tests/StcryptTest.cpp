/*
 * Checks stencrypt and stdecrypt in three ways: against the openssl command for a block without
 * random filler, against each other for round trips, and with bad input that must leave the output
 * buffer untouched. Longer comparisons with openssl are avoided because filler makes most fields
 * differ from one second to the next.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "CipherKey.h"
#include "stcrypt.h"

namespace {

// Repeats the key adjustment of the cipher so that openssl gets the same 8 bytes. A byte 0x41 has
// two one bits and becomes 0xc1, 0x43 has three and stays, and the two trailing zero bytes become
// 0x80.
std::string adjustedKeyHex() {
  unsigned char key[8] = {0};
  std::memcpy(key, ZEL_CIPHER_KEY, 6);
  std::string hex;
  char digits[3];
  for (unsigned char byte : key) {
    byte = (__builtin_popcount(byte) % 2 == 1) ? (byte & 0x7f) : (byte | 0x80);
    std::snprintf(digits, sizeof digits, "%02x", byte);
    hex += digits;
  }
  return hex;
}

// The openssl command line as the oracle: one DES-CBC pass, zero vector, no padding.
std::string opensslEncipher(const std::string& clearBlock, const std::string& keyHex) {
  char path[] = "/tmp/stcrypt.XXXXXX";
  const int fd = ::mkstemp(path);
  // This text is not hexadecimal, so it can never equal an enciphered field.
  if (fd < 0) return "mkstemp failed";
  if (::write(fd, clearBlock.data(), clearBlock.size()) != static_cast<ssize_t>(clearBlock.size()))
    return "write";
  ::close(fd);
  const std::string command = "openssl enc -des-cbc -nopad -iv 0000000000000000 -K " + keyHex +
                              " -provider legacy -provider default -in " + path +
                              " | od -An -v -tx1";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string hex;
  for (int c; pipe != nullptr && (c = std::fgetc(pipe)) != EOF;) {
    // Drops the blanks and line ends that od puts between the bytes.
    if (std::isxdigit(c)) hex += static_cast<char>(c);
  }
  if (pipe != nullptr) ::pclose(pipe);
  ::unlink(path);
  return hex;
}

std::string encipher(const std::string& password) {
  std::vector<char> in(password.begin(), password.end());
  in.push_back('\0');
  // The exact size the interface promises: 7 characters need 17, 8 need 33. The check of the last
  // element below shows that the terminator lands there.
  std::vector<char> out(16 * (password.size() / 8 + 1) + 1, 'Q');
  EXPECT_EQ(0, stencrypt(in.data(), out.data()));
  EXPECT_EQ('\0', out.back());
  return std::string(out.data());
}

TEST(Stcrypt, SevenCharactersMatchOpensslWithTheTestKey) {
  const std::string field = encipher("secret7");
  // Seven characters need no filler: the clear block is fixed, and so is the field.
  EXPECT_EQ(opensslEncipher(std::string("secret7\x07", 8), adjustedKeyHex()), field);
  EXPECT_EQ(16u, field.size());
  EXPECT_EQ(std::string::npos, field.find_first_not_of("0123456789abcdef"));
}

TEST(Stcrypt, RoundTripsOfEveryBlockShape) {
  // The lengths lie around the block edges: 7 fills one block with its count byte, 8 needs a
  // second block with 7 filler bytes. 8191 is the longest accepted and gives 16384 digits, the
  // most stdecrypt takes.
  for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 100u, 8191u}) {
    std::string password;
    // Stays within '!' to '~', so no zero byte cuts the password short.
    for (std::size_t i = 0; i < length; ++i) password += static_cast<char>('!' + (i * 7) % 94);
    const std::string field = encipher(password);
    EXPECT_EQ(16 * (length / 8 + 1), field.size()) << length;
    std::vector<char> in(field.begin(), field.end());
    in.push_back('\0');
    std::vector<char> out(length + 1, 'Q');
    ASSERT_EQ(0, stdecrypt(in.data(), out.data())) << length;
    EXPECT_EQ(password, std::string(out.data())) << length;
  }
}

TEST(Stcrypt, UpperCaseDigitsAndFreshFiller) {
  const std::string first = encipher("password");  // 8 characters: 7 filler bytes
  // The filler is seeded from the clock in seconds: the next second gives another field.
  const std::time_t start = std::time(nullptr);
  while (std::time(nullptr) == start) ::usleep(20000);
  const std::string second = encipher("password");
  // Only the second block holds filler, so the difference lies in the last 16 of the 32 digits.
  EXPECT_NE(first, second);
  for (std::string field : {first, second}) {
    for (char& c : field) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char out[256];
    ASSERT_EQ(0, stdecrypt(&field[0], out));
    EXPECT_STREQ("password", out);
  }
}

TEST(Stcrypt, MalformedFieldsAreRefusedWithOutputUnchanged) {
  // A field whose last deciphered byte is above 7, as another key gives.
  const std::string otherKey = opensslEncipher("abcdefgA", adjustedKeyHex());
  // One block, 16 digits, from which most of the bad fields are cut.
  const std::string validBlock = encipher("abc");
  // Each field breaks a rule of stdecrypt. The 16400 zeros are whole blocks, so only the length
  // limit stops them; the last field has the right form but deciphers to a final 'A', 65, which is
  // above 7.
  const std::vector<std::string> fields = {
      "",
      "abc",
      validBlock.substr(0, 15),
      validBlock.substr(0, 8),
      validBlock + validBlock.substr(0, 8),  // not whole blocks
      validBlock.substr(0, 15) + "g",
      validBlock.substr(0, 14) + " 1",
      "0x" + validBlock.substr(2),
      std::string(16384 + 16, '0'),  // beyond the work buffers
      std::string(40000, 'a'),
      otherKey,
  };
  for (const std::string& field : fields) {
    std::vector<char> in(field.begin(), field.end());
    in.push_back('\0');
    char out[256];
    // The whole buffer is filled so that a write at any position shows.
    std::memset(out, 'Q', sizeof out);
    EXPECT_EQ(1, stdecrypt(in.data(), out)) << field.substr(0, 40);
    EXPECT_EQ(std::string(sizeof out, 'Q'), std::string(out, sizeof out)) << field.substr(0, 40);
  }
}

TEST(Stcrypt, OverlongPasswordIsRefused) {
  // One character over the limit of 8191. The 64-byte output is far too small for a result, so the
  // refusal must come before any write.
  std::vector<char> in(8192, 'p');
  in.push_back('\0');
  std::vector<char> out(64, 'Q');
  EXPECT_EQ(1, stencrypt(in.data(), out.data()));
  EXPECT_EQ(std::vector<char>(64, 'Q'), out);
}

}  // namespace
