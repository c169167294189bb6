/*
 * Sets up what a volume tool needs to run and starts it as a child process. SetUp starts the
 * database server, then writes the credentials and the configuration into the work directory,
 * where run() points the tool through its environment. run() returns the exit status and the
 * captured output, while journalSql looks at the SQL the server received. The free functions build
 * volume contents, with packed files made by the real gzip and compress programs.
 */
#include "VolumeToolFixture.h"

#include <sys/stat.h>

#include <filesystem>

#include "ChildProcess.h"
#include "BrelDbTest.h"
#include "Files.h"

namespace volumetest {

namespace {
// The suffix lines decide what the tests see in the table: "b.fits.gz" has compression G and
// format F, and "c.txt" has format R and no compression.
const char* CONFIG =
    "database TESTSRV brel\n"
    "medium 1 MD mdfiles mds\n"
    "medium 2 MFS mfsfiles mfsvolumes\n"
    "vol_mfs CD ISO9660 S\n"
    "vol_mfs DVD UDF S\n"
    "vol_mfs MD UFS S\n"
    "archive ARC N\n"
    "archive LOW L\n"
    "default ARC\n"
    "compression G .gz\n"
    "compression U .Z\n"
    "format F .fits\n"
    "format R .txt\n";

// Runs a filter program on content and returns its standard output. The input goes in as a file
// named by the last argument. Errors go to their own file so that they cannot mix with the packed
// bytes.
std::string through(const std::vector<std::string>& argv, const std::string& content) {
  testsupport::TempDir dir("volumetool");
  testsupport::writeFile(dir / "in", content);
  testsupport::ChildProcess::Options options;
  options.outputPath = dir / "out";
  options.errorPath = dir / "err";
  std::vector<std::string> full = argv;
  full.push_back(dir / "in");
  testsupport::ChildProcess child(full, options);
  child.wait();
  return testsupport::readFile(dir / "out");
}
}  // namespace

void VolumeToolTest::SetUp() {
  testsupport::DbServer::Options options;
  options.schemaFiles = {BREL_SCHEMA};
  server_ = std::make_unique<testsupport::DbServer>(options);
  // Needs the running server, because the credentials are written from it.
  breltest::writeDbrc(work_.file(".dbrc"), *server_);
  testsupport::writeFile(work_.file("libCaddis"), CONFIG);
}

ToolRun VolumeToolTest::run(const std::string& binary, const std::vector<std::string>& args,
                            const std::map<std::string, std::string>& env,
                            const std::vector<std::string>& unset, const std::string& stdinText,
                            const std::vector<std::string>& prefix) {
  // The prefix comes before the binary, so a program such as setpriv can start the tool under
  // another user.
  std::vector<std::string> argv = prefix;
  argv.push_back(binary);
  argv.insert(argv.end(), args.begin(), args.end());
  testsupport::ChildProcess::Options options;
  // These defaults go in first, so that env can replace them below. HOST is the name that a mount
  // point must carry to count as local.
  options.environment = {{"HOME", work_.path()},
                         {"GC_CONFIG_PATH", work_.path()},
                         {"DSQUERY", "TESTSRV"},
                         {"HOST", "testhost"}};
  for (const auto& [name, value] : env) options.environment[name] = value;
  options.unsetEnvironment = unset;
  options.workingDirectory = work_.path();
  options.stdinText = stdinText;
  std::string outPath = work_.file("tool.out");
  // An old output file is removed before the run, so the text returned comes from this run alone.
  // It is removed again afterwards to keep the work directory as the tool left it.
  std::filesystem::remove(outPath);
  options.outputPath = outPath;
  testsupport::ChildProcess child(argv, options);
  ToolRun r;
  r.status = child.wait(120000);
  r.output = testsupport::readFile(outPath);
  std::filesystem::remove(outPath);
  return r;
}

// Keeps the journal's order and passes over entries of other kinds than "batch".
std::vector<std::string> VolumeToolTest::journalSql(const std::string& text) const {
  std::vector<std::string> found;
  for (const testsupport::JournalEntry& e : server_->journal())
    if (e.kind == "batch" && e.text.find(text) != std::string::npos) found.push_back(e.text);
  return found;
}

void makeFile(const std::string& root, const std::string& relative, const std::string& content) {
  std::filesystem::path path = std::filesystem::path(root) / relative;
  std::filesystem::create_directories(path.parent_path());
  testsupport::writeFile(path.string(), content);
}

void makeMarker(const std::string& root, const std::string& label, const std::string& created,
                const std::string& fileSystem) {
  makeFile(root, ".mfs_label",
           "label=" + label + "\ncreated=" + created + "\nfilesystem=" + fileSystem + "\n");
}

// gzip puts the input's name and time into its header. Two calls with the same content may thus
// differ in bytes but not in length, so tests compare sizes.
std::string gzipBytes(const std::string& content) {
  return through({"/usr/bin/gzip", "-c"}, content);
}

std::string compressBytes(const std::string& content) {
  return through({"/usr/bin/compress", "-c"}, content);
}

}  // namespace volumetest
