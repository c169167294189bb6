// kesmoClient as a program against the stand-in archive server.
#include "KesmoServerProcess.h"
#include "kesmoTextPages.h"

#include "ChildProcess.h"
#include "Files.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <regex>
#include <sys/stat.h>
#include <string>

namespace {

struct ClientRun {
  int code;
  std::string output;
};

// Runs the client through env, which first removes any KESMO_SERVERS inherited from the caller's
// shell and then sets it only if servers is given. The result of a test therefore does not depend
// on the machine's own setting, and an empty servers argument really means that no default list
// exists.
ClientRun client(const std::vector<std::string>& args, const std::string& servers = "") {
  std::vector<std::string> argv = {"/usr/bin/env", "-u", "KESMO_SERVERS"};
  if (!servers.empty()) argv.push_back("KESMO_SERVERS=" + servers);
  argv.push_back(KESMO_CLIENT_BIN);
  argv.insert(argv.end(), args.begin(), args.end());
  ClientRun r;
  r.code = testsupport::runProgram(argv, "", &r.output);
  return r;
}

// The whole output must equal the page, so the program may print nothing before or after it.
TEST(KesmoClientProgramTest, PrintsItsPages) {
  struct Case {
    const char* option;
    const char* text;
  } cases[] = {{"-L", _kesmoLicense()},
               {"-h", _kesmoManPage()},
               {"--help", _kesmoManPageX()},
               {"--man-daemon", kesmoArchCliManPage()}};
  for (const auto& c : cases) {
    const ClientRun r = client({c.option});
    EXPECT_EQ(0, r.code) << c.option;
    EXPECT_EQ(c.text, r.output) << c.option;
  }
}

// Takes the option names from the server's own help text, so a new server option fails here until
// its manual page names it. The tail of the pattern stops a longer name from counting: "--help" is
// not found in "--helper".
TEST(KesmoClientProgramTest, DaemonPageNamesEveryServerOption) {
  std::string usage;
  testsupport::runProgram({KesmoServerProcess::serverBinary(), "--help"}, "", &usage);
  const std::string page = kesmoArchCliManPage();
  const std::regex option("--[a-z][a-z-]*");
  int seen = 0;
  for (auto it = std::sregex_iterator(usage.begin(), usage.end(), option);
       it != std::sregex_iterator(); ++it, ++seen) {
    EXPECT_TRUE(std::regex_search(page, std::regex(it->str() + "([^a-z-]|$)"))) << it->str();
  }
  // Without this a server that printed no usage would pass, as the loop would have nothing to
  // check.
  EXPECT_GT(seen, 10);
}

// The steps build on each other: the file archived first is the one later queried, retrieved and
// restored. Its id is "frame", the file name cut before ".fits". The server list comes sometimes
// from -S and sometimes from the environment, so both ways are covered.
TEST(KesmoClientProgramTest, ArchiveStatusRetrieveRestore) {
  KesmoServerProcess server;
  testsupport::TempDir dir("kclient");
  const std::string frame = dir / "frame.fits";
  testsupport::writeFile(frame, "frame bytes\n");
  mkdir((dir / "back").c_str(), 0755);

  ClientRun r = client({"-S", server.address(), "-a", frame, "-m", "image/fits"});
  ASSERT_EQ(0, r.code) << r.output;
  EXPECT_EQ("archived " + frame + "\n", r.output);

  r = client({"--status", "--file-id", "frame"}, server.address());
  EXPECT_EQ(0, r.code) << r.output;
  EXPECT_EQ(0u, r.output.rfind("FileStatus ", 0)) << r.output;

  // The target is a separate directory, so the bytes read back come from the retrieval and not
  // from the source file.
  r = client({"-r", "frame", "-o", dir / "back", "-t", "10"}, server.address());
  ASSERT_EQ(0, r.code) << r.output;
  EXPECT_EQ("retrieved " + (dir / "back/frame.fits") + "\n", r.output);
  EXPECT_EQ("frame bytes\n", testsupport::readFile(dir / "back/frame.fits"));

  testsupport::writeFile(dir / "copy", "restored bytes\n");
  // The local name "copy" plays no part in the id, which -i supplies; fetching version 3
  // afterwards must give the new bytes.
  r = client({"-S", server.address(), "-R", dir / "copy", "-i", "frame", "-v", "3"});
  EXPECT_EQ(0, r.code) << r.output;
  EXPECT_EQ("restored frame version 3\n", r.output);
  r = client({"-S", server.address(), "-r", "frame", "-v", "3", "-o", dir / "back/v3.fits"});
  EXPECT_EQ(0, r.code) << r.output;
  EXPECT_EQ("restored bytes\n", testsupport::readFile(dir / "back/v3.fits"));

  r = client({"-s"}, server.address());
  EXPECT_EQ(0, r.code) << r.output;
  EXPECT_NE(std::string::npos, r.output.find("host kest1\n")) << r.output;

  r = client({"-r", "nosuch", "-o", dir / "back"}, server.address());
  EXPECT_EQ(6, r.code) << r.output;  // kesmoSTAT_ERR_UNAVAIL_FILE
  EXPECT_NE(std::string::npos,
            r.output.find("kesmoClient: retrieve failed (6): KESMO_ER_UNAVAIL_FILE"))
      << r.output;
}

// No server is started, since these command lines have to be refused before any exchange. The
// plain "-s" is an error only because client removes KESMO_SERVERS.
TEST(KesmoClientProgramTest, CommandLineErrorsEndWithTen) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, std::vector<std::string>{"-r", "a", "-a", "b"},
        std::vector<std::string>{"-R", "file"}, std::vector<std::string>{"-x"},
        std::vector<std::string>{"-r"}, std::vector<std::string>{"-s", "extra"},
        std::vector<std::string>{"-s", "-t", "soon"}, std::vector<std::string>{"-s"},
        std::vector<std::string>{"-s", "-S", "no port here"}}) {
    const ClientRun r = client(args);
    EXPECT_EQ(10, r.code) << testing::PrintToString(args) << r.output;
    EXPECT_EQ(0u, r.output.rfind("kesmoClient: ", 0)) << r.output;
  }
}

}  // namespace
