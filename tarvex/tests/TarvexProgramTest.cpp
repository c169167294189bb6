// The program around the stream: start-up recovery, logging set-up and exit status,
// the last through the real executable.
#include "TarvexProgram.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TaskFixture.h"

using namespace tarvextest;

namespace {

const std::string STANDIN = CONDOR_STANDIN_DIR;

class RecoveryTest : public TaskFixture {};

TEST_F(RecoveryTest, LeftoverFilesGoBackToTheSubmissionDirectory) {
  LogCapture log;
  EXPECT_EQ(0, recoverPendingABFiles(*config));
  EXPECT_TRUE(log.contains("[Tarvex] recoverPendingABFiles() - checking processing directory [" +
                           dirs.processing.string() + "] for pending AB files."));

  writeFile(dirs.processing / "X.ab", "x");
  writeFile(dirs.processing / "notes.txt", "n");
  fs::create_directory(dirs.processing / "keep");
  EXPECT_EQ(0, recoverPendingABFiles(*config));
  EXPECT_EQ((std::vector<std::string>{"X.ab", "notes.txt"}), entryNames(dirs.submission));
  EXPECT_EQ((std::vector<std::string>{"keep"}), entryNames(dirs.processing));
}

TEST_F(RecoveryTest, ANameInBothDirectoriesOrAMissingDirectoryStopsIt) {
  writeFile(dirs.processing / "Y.ab", "left over");
  writeFile(dirs.submission / "Y.ab", "new");
  LogCapture log;
  EXPECT_EQ(-1, recoverPendingABFiles(*config));
  EXPECT_TRUE(log.contains(
      "[Tarvex] recoverPendingABFiles() - could not move files from processing directory ["));
  EXPECT_EQ("new", readFile(dirs.submission / "Y.ab"));
  EXPECT_EQ("left over", readFile(dirs.processing / "Y.ab"));

  struct DirCase {
    const char* key;
    bool plainFile;
  };
  for (const DirCase& c : {DirCase{"ProcessingDir", true}, DirCase{"SubmissionDir", false}}) {
    const fs::path odd = root / "odd";
    fs::remove_all(odd);
    if (c.plainFile) writeFile(odd, "");
    configure({{c.key, odd.string()}});
    log.clear();
    EXPECT_EQ(-1, recoverPendingABFiles(*config)) << c.key;
    EXPECT_TRUE(log.contains(
        "[Tarvex] recoverPendingABFiles() - path error (check configuration parameter \"" +
        std::string(c.key) + "\")."));
  }
}

// The program as a child process, standard error to a file.
class TarvexProcess {
 public:
  TarvexProcess(const fs::path& ini, const fs::path& err, const fs::path& cwd) {
    pid_ = ::fork();
    if (pid_ == 0) {
      const int fd = ::open(err.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, STDERR_FILENO);
      ::dup2(fd, STDOUT_FILENO);
      if (::chdir(cwd.string().c_str()) != 0) ::_exit(120);
      const std::string program = TARVEX_PROGRAM, file = ini.string();
      ::execl(program.c_str(), "Tarvex", "-c", file.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
  }
  ~TarvexProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 when it did not end within the limit.
  int waitExit(std::chrono::milliseconds limit) {
    int status = 0;
    const bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) return -1;
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  void stop() { ::kill(pid_, SIGTERM); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

class TarvexProgramTest : public TaskFixture {
 protected:
  fs::path writeConfig(std::map<std::string, std::string> overrides = {}) {
    overrides.emplace("LogFileName", (root / "tarvex.log").string());
    overrides.emplace("ProcessABCmd", STANDIN + "/process_ab");
    overrides.emplace("JoinABCmd", STANDIN + "/join_ab");
    overrides.emplace("CondorSubmitCmd", STANDIN + "/condor_submit");
    overrides.emplace("CondorSubmitDAGCmd", STANDIN + "/condor_submit_dag");
    overrides.emplace("CondorBaseDir", root.path().string());
    overrides.emplace("NumFITSExtensions", "2");
    const fs::path ini = root / "run.ini";
    writeIni(ini, iniValues(dirs, overrides));
    return ini;
  }
};

TEST_F(TarvexProgramTest, ABlockLeftByAnEarlierRunIsScheduledAfterTheRestart) {
  ::setenv("CONDOR_STANDIN_LOG", (root / "condor.log").string().c_str(), 1);
  writeFile(dirs.processing / "left.ab", "RECIPE r\n");
  TarvexProcess tarvex(writeConfig(), root / "stderr.txt", root.path());
  const std::vector<std::string> done{"left.ab", "left_join.ab"};
  EXPECT_TRUE(
      waitFor([&] { return entryNames(dirs.scheduled) == done; }, std::chrono::seconds(20)));
  tarvex.stop();
  EXPECT_EQ(128 + SIGTERM, tarvex.waitExit(std::chrono::seconds(5)))
      << "no handler: the signal's default action";
  ::unsetenv("CONDOR_STANDIN_LOG");

  const std::string err = readFile(root / "stderr.txt");
  const std::string logFile = readFile(root / "tarvex.log");
  EXPECT_NE(std::string::npos, err.find("INFO  [ ")) << err.substr(0, 300);
  EXPECT_NE(std::string::npos, err.find("Tarvex: starting."));
  EXPECT_EQ(std::string::npos, logFile.find("Tarvex: starting."))
      << "logged before the file was configured";
  EXPECT_NE(std::string::npos, logFile.find("Tarvex: started and configured."));
  EXPECT_NE(std::string::npos,
            logFile.find("CondorSubmitTask::process() - submitted AB [left_join.ab] to Condor."));
  EXPECT_EQ(std::string::npos, logFile.find(iniValues(dirs).at("DBPassword")));
}

TEST_F(TarvexProgramTest, StartUpFailuresEndWithStatus255) {
  writeFile(dirs.processing / "twice.ab", "");
  writeFile(dirs.submission / "twice.ab", "");
  {
    TarvexProcess tarvex(writeConfig(), root / "stderr.txt", root.path());
    EXPECT_EQ(255, tarvex.waitExit(std::chrono::seconds(10)));
    const std::string err = readFile(root / "stderr.txt");
    EXPECT_NE(std::string::npos, err.find("FATAL [ "));
    EXPECT_NE(std::string::npos, err.find("Tarvex: error whilst recovering pending AB files."));
    EXPECT_NE(std::string::npos, err.find("Tarvex: terminating."));
  }
  fs::remove(dirs.submission / "twice.ab");
  fs::remove(dirs.staging);
  {
    TarvexProcess tarvex(writeConfig(), root / "stderr.txt", root.path());
    EXPECT_EQ(255, tarvex.waitExit(std::chrono::seconds(10)));
    const std::string err = readFile(root / "stderr.txt");
    EXPECT_NE(
        std::string::npos,
        err.find("ABStream::open() - could not push the frameArrivalModule onto the stream."));
    EXPECT_NE(std::string::npos, err.find("Tarvex: unable to start AB stream."));
  }
  {
    TarvexProcess tarvex(root / "missing.ini", root / "stderr.txt", root.path());
    EXPECT_EQ(255, tarvex.waitExit(std::chrono::seconds(10)));
    EXPECT_NE(std::string::npos,
              readFile(root / "stderr.txt")
                  .find("Tarvex: error whilst loading configuration parameters."));
  }
}

}  // namespace
