/*
 * Builds the world in which the tools run as programs: a private working directory, a database
 * server with one media request, and the configuration files the libraries read. SetUp changes
 * into the directory and points the environment at it before starting the server, and child
 * processes inherit both. The stage helpers then fill the request's directory, run starts a tool
 * and collects its status and output, and the query helpers look at the tables the tool left.
 * TearDown goes back to the old directory.
 */
#include "MediaToolTest.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "BrelDbTest.h"
#include "Files.h"
#include "WaitFor.h"
#include "crc.h"

namespace {

// For /a/b/c it makes /a, then /a/b, then /a/b/c; the search starts at 1 to pass over the leading
// slash. mkdir's result is ignored because a directory may exist already.
void makeDirs(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    mkdir(path.substr(0, slash).c_str(), 0755);
  }
  mkdir(path.c_str(), 0755);
}

std::string dirOf(const std::string& path) { return path.substr(0, path.rfind('/')); }

}  // namespace

void MediaToolTest::SetUp() {
  ASSERT_NE(getcwd(oldDir_, sizeof oldDir_), nullptr);
  ASSERT_EQ(chdir(work_.path().c_str()), 0);
  setenv("HOME", work_.path().c_str(), 1);
  setenv("GC_CONFIG_PATH", work_.path().c_str(), 1);
  // getUncompSize makes its temporary directory under TMPDIR, so a test can look for leftovers in
  // the working directory.
  setenv("TMPDIR", work_.path().c_str(), 1);
  testsupport::DbServer::Options options;
  options.schemaFiles = {BREL_SCHEMA, OBSERVATIONS_SCHEMA};
  server_ = std::make_unique<testsupport::DbServer>(options);
  breltest::writeDbrc(work_.file(".dbrc"), *server_);
  useScript(UNCOMPSIZE_SCRIPT);
  testsupport::writeFile(
      work_.file("libCaddis"),
      "database TESTSRV brel\nvol_mfs DVD UDF A\nmedium 1 MD mdfiles mds\ndefault ARC\n"
      "archive ARC U\ncompression G .gz\ncompression U .Z\n"
      "format F .fits\nformat R .txt\n");
  makeDirs(stage());
  makeDirs(work_.path() + "/arch");
  sql("insert into brel..media (media_request_id, media_request_name, media_request_type, "
      "media_type, num_copies, unit_name_format, status) values (42, 'pkg42', 'USER', 'TDVD', 1, "
      "'PKG%.3d', 'I')");
  // 1 KB blocks, one block per directory, 20 KB a medium: a few files fill a unit.
  sql("insert into brel..mediaTypes values ('TDVD', 1024, 0, 1, 20, 40, 50, 'test DVD')");
}

void MediaToolTest::TearDown() { EXPECT_EQ(chdir(oldDir_), 0); }

void MediaToolTest::useScript(const std::string& path) {
  testsupport::writeFile(work_.file("libWemble"),
                         "server TESTSRV\ndatabase brel\nstage arch " + work_.path() +
                             "/arch\nstage user " + work_.path() + "/user\nstage media " +
                             work_.path() + "/media\ningest " + path + "\n");
}

std::string MediaToolTest::writeScript(const std::string& name, const std::string& body) {
  std::string path = work_.file(name);
  testsupport::writeFile(path, "#!/bin/sh\n" + body, 0755);
  return path;
}

std::string MediaToolTest::stageFile(const std::string& name, const std::string& content) {
  std::string path = stage() + "/" + name;
  makeDirs(dirOf(path));
  testsupport::writeFile(path, content);
  return path;
}

std::string MediaToolTest::stageData(const std::string& name, size_t size, char compression) {
  std::string content;
  // A fixed formula rather than random bytes, so the content repeats from run to run: i = 0, 1 and
  // 13 give 'a', 'h' and 'o'.
  for (size_t i = 0; i < size; ++i) content += static_cast<char>('a' + (i * 7 + i / 13) % 26);
  if (compression == ' ') return stageFile(name, content);
  std::string suffix = compression == 'G' ? ".gz" : ".Z";
  // The compressor adds the suffix itself: f2.fits.gz is staged as f2.fits, which the program
  // replaces with f2.fits.gz.
  std::string plain = name.substr(0, name.size() - suffix.size());
  std::string path = stageFile(plain, content);
  std::string out;
  int rc = testsupport::runProgram(
      {compression == 'G' ? "/usr/bin/gzip" : "/usr/bin/compress", "-f", path}, "", &out);
  EXPECT_EQ(rc, 0) << out;
  return path + suffix;
}

ToolRun MediaToolTest::run(const std::string& program, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolRun r;
  r.status = testsupport::runProgram(argv, "", &r.output);
  return r;
}

ToolRun MediaToolTest::runUnprivileged(const std::string& program,
                                       const std::vector<std::string>& args) {
  // The server's own directory stays private: the user gets a copy of its client
  // configuration.
  std::string conf = work_.file("freetds.conf");
  testsupport::writeFile(conf, testsupport::readFile(server_->confPath()));
  // Copied into strings because the setenv calls below may invalidate what getenv returned.
  std::string oldConf = getenv("FREETDSCONF") ? getenv("FREETDSCONF") : "";
  std::string oldFreetds = getenv("FREETDS") ? getenv("FREETDS") : "";
  setenv("FREETDSCONF", conf.c_str(), 1);
  setenv("FREETDS", conf.c_str(), 1);
  std::string out;
  EXPECT_EQ(testsupport::runProgram({"/bin/chown", "-R", "65534:65534", work_.path()}, "", &out), 0)
      << out;
  // Clearing the supplementary groups matters too: one kept from root could still open a file by
  // its group bits.
  std::vector<std::string> argv = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534",
                                   "--clear-groups", program};
  argv.insert(argv.end(), args.begin(), args.end());
  ToolRun r;
  r.status = testsupport::runProgram(argv, "", &r.output);
  setenv("FREETDSCONF", oldConf.c_str(), 1);
  setenv("FREETDS", oldFreetds.c_str(), 1);
  return r;
}

std::string MediaToolTest::row(const std::string& sql) {
  auto all = server_->query(sql);
  return all.empty() ? "" : all.front();
}

int MediaToolTest::connections(const std::string& name) {
  return breltest::connections(*server_, name);
}

std::unique_ptr<testsupport::ChildProcess> MediaToolTest::holder(const std::string& name) {
  return breltest::holder(*server_, name);
}

std::string MediaToolTest::letters(const std::string& text) {
  // Takes the CRC four bits at a time, lowest first, as A to P: 0x1F becomes PBAAAAAA.
  unsigned crc = crc_buffer(text.size(), text.data());
  std::string out;
  for (int i = 0; i < 8; ++i) {
    out += static_cast<char>('A' + (crc & 0xF));
    crc >>= 4;
  }
  return out;
}
