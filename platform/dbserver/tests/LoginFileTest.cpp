/*
 * Checks how logins are stored, how passwords are hashed and how the two are used to authenticate.
 * The file tests share a fixture with a temporary directory of their own: entries are put into a
 * LoginFile, saved and loaded again, or raw text is written with a chosen mode to see it refused.
 * The hash and authenticator tests work in memory alone. Hashes are made with the minimum
 * iteration count, which keeps the tests fast.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "Authenticator.h"
#include "LoginFile.h"
#include "PasswordHash.h"

namespace dbs::tds {
namespace {

// Each test gets a fresh directory, removed with its contents afterwards. The login file itself
// does not exist until a test saves or writes it.
class LoginFileTest : public ::testing::Test {
 protected:
  LoginFileTest() {
    // mkdtemp replaces the X characters in place, so the template must be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/logins-XXXXXX";
    dir_ = ::mkdtemp(tmpl);
    path_ = dir_ + "/logins";
  }
  ~LoginFileTest() override { std::filesystem::remove_all(dir_); }
  void writeRaw(const std::string& text, mode_t mode) {
    // The temporary stream is destroyed at the end of this statement, so the text is flushed and
    // the file closed before its mode is changed.
    std::ofstream(path_) << text;
    ::chmod(path_.c_str(), mode);
  }
  std::string dir_, path_;
};

TEST_F(LoginFileTest, SavedOwnerOnlyAndReadBack) {
  LoginFile f;
  f.put({"alice", PasswordHash::make("one", PasswordHash::MIN_ITERATIONS), "obs"});
  f.put({"bob", PasswordHash::make("two", PasswordHash::MIN_ITERATIONS), "master"});
  // A second put for the same user replaces the first: three puts leave two entries, and alice has
  // the last database and password.
  f.put({"alice", PasswordHash::make("three", PasswordHash::MIN_ITERATIONS), "other"});
  f.save(path_);
  struct stat st {};
  ASSERT_EQ(::stat(path_.c_str(), &st), 0);
  // The mask removes the file type bits that stat returns along with the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NO_THROW(LoginFile::checkOwnerOnly(path_));

  LoginFile g = LoginFile::load(path_);
  ASSERT_EQ(g.entries().size(), 2u);
  ASSERT_NE(g.find("alice"), nullptr);
  EXPECT_EQ(g.find("alice")->database, "other");
  EXPECT_TRUE(PasswordHash::verify("three", g.find("alice")->passwordHash));
  EXPECT_EQ(g.find("carol"), nullptr);
  // No clear-text password anywhere in the file.
  std::ifstream in(path_);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("three"), std::string::npos);
  // No temporary file under this name, made from the path and the process id, may be left behind
  // by a save.
  EXPECT_FALSE(std::filesystem::exists(path_ + ".tmp." + std::to_string(::getpid())));
}

TEST_F(LoginFileTest, GroupOrOtherAccessIsRefusedWithTheFix) {
  // The modes cover group read, read by others, group write, and read and write for everyone. The
  // message must name the file and the command that corrects it.
  for (mode_t mode : {0640, 0604, 0620, 0666}) {
    writeRaw("", mode);
    try {
      LoginFile::checkOwnerOnly(path_);
      // Reached only when nothing was thrown. It records a failure without leaving the test, so
      // the remaining modes are still tried.
      ADD_FAILURE() << std::oct << mode << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(path_), std::string::npos);
      EXPECT_NE(std::string(e.what()).find("chmod 600"), std::string::npos);
    }
  }
  EXPECT_THROW(LoginFile::checkOwnerOnly(dir_ + "/missing"), std::runtime_error);
}

TEST_F(LoginFileTest, MalformedLinesNameTheLine) {
  std::string good = "alice:" + PasswordHash::make("x", PasswordHash::MIN_ITERATIONS) + ":obs\n";
  // In turn: a password field that is no hash, a line with too few fields, a blank in the user
  // name, and a field too many.
  const char* bad[] = {"alice:secret:obs\n", "alice\n", "al ice:x:obs\n", "a:b:c:d\n"};
  for (const char* line : bad) {
    writeRaw("# comment\n" + good + line, 0600);
    try {
      LoginFile::load(path_);
      ADD_FAILURE() << line << " accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find("line 3"), std::string::npos) << e.what();
    }
  }
}

TEST(PasswordHash, SaltedAndVerifiedInConstantForm) {
  std::string a = PasswordHash::make("pw", PasswordHash::MIN_ITERATIONS);
  std::string b = PasswordHash::make("pw", PasswordHash::MIN_ITERATIONS);
  // The same password gives two different strings because of the salt, so hashes cannot be
  // compared as text; verify has to be used.
  EXPECT_NE(a, b);
  EXPECT_TRUE(PasswordHash::verify("pw", a));
  EXPECT_TRUE(PasswordHash::verify("pw", b));
  EXPECT_FALSE(PasswordHash::verify("pW", a));
  EXPECT_FALSE(PasswordHash::verify("", a));
  // A stored hash with an iteration count of zero, or one not in the hash format at all, makes
  // verify return false instead of throwing.
  EXPECT_FALSE(PasswordHash::verify("pw", "pbkdf2-sha256$0$00$00"));
  EXPECT_FALSE(PasswordHash::verify("pw", "pw"));
  EXPECT_THROW(PasswordHash::make("pw", 10), std::invalid_argument);
}

TEST(Authenticator, AcceptsOnlyTheRightPasswordAlsoWhenCached) {
  LoginFile f;
  f.put({"alice", PasswordHash::make("pw", PasswordHash::MIN_ITERATIONS), "obs"});
  Authenticator auth(f);
  // The second round asks the same Authenticator again, so a result remembered from the first must
  // not let a wrong password or an unknown user through.
  for (int round = 0; round < 2; ++round) {
    auto ok = auth.authenticate("alice", "pw");
    ASSERT_TRUE(ok.has_value());
    EXPECT_EQ(ok->database, "obs");
    EXPECT_FALSE(auth.authenticate("alice", "px").has_value());
    EXPECT_FALSE(auth.authenticate("mallory", "pw").has_value());
  }
}

}  // namespace
}  // namespace dbs::tds
