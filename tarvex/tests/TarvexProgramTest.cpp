// The program around the stream: start-up recovery, logging set-up and exit status,
// the last through the real executable, with a stop by signal part way through a block.
#include "TarvexProgram.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "FreeTdsConfig.h"
#include "TaskFixture.h"

using namespace testsupport;

namespace {

const std::string STANDIN = CONDOR_STANDIN_DIR;

class RecoveryTest : public TaskFixture {};

// An empty processing directory is a success. After that files go back whatever their extension,
// while a subdirectory stays where it is.
TEST_F(RecoveryTest, LeftoverFilesGoBackToTheSubmissionDirectory) {
  LogCapture log;
  EXPECT_EQ(0, recoverPendingABFiles(*config));
  EXPECT_TRUE(log.contains("[Tarvex] recoverPendingABFiles() - checking processing directory [" +
                           dirs.processing.string() + "] for pending AB files."));

  writeFile((dirs.processing / "X.ab").string(), "x");
  writeFile((dirs.processing / "notes.txt").string(), "n");
  fs::create_directory(dirs.processing / "keep");
  EXPECT_EQ(0, recoverPendingABFiles(*config));
  EXPECT_EQ((std::vector<std::string>{"X.ab", "notes.txt"}), entryNames(dirs.submission.string()));
  EXPECT_EQ((std::vector<std::string>{"keep"}), entryNames(dirs.processing.string()));
}

// A clash of names must lose neither file: both contents are read back after the failure. The loop
// then makes each directory unusable in turn and expects the message to name the configuration key
// at fault.
TEST_F(RecoveryTest, ANameInBothDirectoriesOrAMissingDirectoryStopsIt) {
  writeFile((dirs.processing / "Y.ab").string(), "left over");
  writeFile((dirs.submission / "Y.ab").string(), "new");
  LogCapture log;
  EXPECT_EQ(-1, recoverPendingABFiles(*config));
  EXPECT_TRUE(log.contains(
      "[Tarvex] recoverPendingABFiles() - could not move files from processing directory ["));
  EXPECT_EQ("new", readFile((dirs.submission / "Y.ab").string()));
  EXPECT_EQ("left over", readFile((dirs.processing / "Y.ab").string()));

  struct DirCase {
    const char* key;
    bool plainFile;
  };
  // ProcessingDir points to a plain file and SubmissionDir to nothing at all, so both kinds of bad
  // path are met.
  for (const DirCase& c : {DirCase{"ProcessingDir", true}, DirCase{"SubmissionDir", false}}) {
    const fs::path odd = root / "odd";
    // Removes the plain file of the first round; otherwise the second would not test a missing
    // directory.
    fs::remove_all(odd);
    if (c.plainFile) writeFile(odd.string(), "");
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
  // The parent returns right after the fork, while the child may still be starting; callers have
  // to wait for a log line or a file before they rely on it.
  TarvexProcess(const fs::path& ini, const fs::path& err, const fs::path& cwd) {
    pid_ = ::fork();
    if (pid_ == 0) {
      // Both output streams share this descriptor, and O_TRUNC empties the file at each start, so
      // messages of an earlier process cannot satisfy a later check.
      const int fd = ::open(err.string().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, STDERR_FILENO);
      ::dup2(fd, STDOUT_FILENO);
      // Statuses 120 and 121 tell a failed chdir and a failed exec apart from the program's own.
      // _exit keeps the child from running the test program's exit handlers.
      if (::chdir(cwd.string().c_str()) != 0) ::_exit(120);
      const std::string program = TARVEX_PROGRAM, file = ini.string();
      ::execl(program.c_str(), "Tarvex", "-c", file.c_str(), static_cast<char*>(nullptr));
      ::_exit(121);
    }
  }
  // Ends and reaps a child that a failed assertion left running. Once waitExit has reaped it, the
  // process ID may belong to another process, so it must not be signalled.
  ~TarvexProcess() {
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // The exit status, or -1 when it did not end within the limit.
  int waitExit(std::chrono::milliseconds limit) {
    int status = 0;
    // With WNOHANG waitpid gives 0 while the child runs and its ID once, when it has ended; that
    // call also reaps it, which exited_ records.
    const bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit);
    if (!ended) return -1;
    exited_ = true;
    // An end by signal follows the shell's convention: SIGKILL, number 9, gives 137 and cannot be
    // mistaken for a normal 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  // Only asks for the stop and returns at once; waitExit tells when the program has ended and how.
  void stop() { ::kill(pid_, SIGTERM); }

 private:
  pid_t pid_ = -1;
  bool exited_ = false;
};

class TarvexProgramTest : public TaskFixture {
 protected:
  // emplace leaves an existing key alone, so a value given by the test wins over the defaults
  // here. The file is written anew each time, under the same name.
  fs::path writeConfig(std::map<std::string, std::string> overrides = {}) {
    overrides.emplace("LogFileName", (root / "tarvex.log").string());
    overrides.emplace("ProcessABCmd", STANDIN + "/process_ab");
    overrides.emplace("JoinABCmd", STANDIN + "/join_ab");
    overrides.emplace("CondorSubmitCmd", STANDIN + "/condor_submit");
    overrides.emplace("CondorSubmitDAGCmd", STANDIN + "/condor_submit_dag");
    overrides.emplace("CondorBaseDir", root.string());
    overrides.emplace("NumFITSExtensions", "2");
    const fs::path ini = root / "run.ini";
    writeIni(ini, iniValues(dirs, overrides));
    return ini;
  }
};

TEST_F(TarvexProgramTest, ABlockLeftByAnEarlierRunIsScheduledAfterTheRestart) {
  ::setenv("CONDOR_STANDIN_LOG", (root / "condor.log").string().c_str(), 1);
  // The file has to be there before the start, since the recovery runs only during start-up. It
  // goes from processing back to submission and is then picked up like a new block.
  writeFile((dirs.processing / "left.ab").string(), "RECIPE r\n");
  TarvexProcess tarvex(writeConfig(), root / "stderr.txt", root);
  const std::vector<std::string> done{"left.ab", "left_join.ab"};
  EXPECT_TRUE(waitFor([&] { return entryNames(dirs.scheduled.string()) == done; },
                      std::chrono::seconds(20)));
  tarvex.stop();
  EXPECT_EQ(0, tarvex.waitExit(std::chrono::seconds(10))) << "a stop is a normal end";
  ::unsetenv("CONDOR_STANDIN_LOG");

  const std::string err = readFile((root / "stderr.txt").string());
  const std::string logFile = readFile((root / "tarvex.log").string());
  EXPECT_NE(std::string::npos, err.find("INFO  [ ")) << err.substr(0, 300);
  EXPECT_NE(std::string::npos, err.find("Tarvex: starting."));
  // The first message goes to standard error alone; the log file takes over once the configuration
  // has been read.
  EXPECT_EQ(std::string::npos, logFile.find("Tarvex: starting."))
      << "logged before the file was configured";
  EXPECT_NE(std::string::npos, logFile.find("Tarvex: started and configured."));
  EXPECT_NE(std::string::npos,
            logFile.find("CondorSubmitTask::process() - submitted AB [left_join.ab] to Condor."));
  // The inner find gives the position of the signal line and the outer one looks for an INFO
  // prefix after it. If the signal line is missing, the search starts at npos and fails too.
  EXPECT_NE(std::string::npos,
            logFile.find("INFO  [ ", logFile.find("Tarvex: received signal 15 - stopping")));
  EXPECT_NE(std::string::npos, logFile.find("Tarvex: exiting normally."));
  // The configured database password must not appear in the log.
  EXPECT_EQ(std::string::npos, logFile.find(iniValues(dirs).at("DBPassword")));
}

// Sets an environment variable for the children started while it lives.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept, so the name must outlive the object; string literals do.
  // The children must be started after this, as they inherit the environment at the fork.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  // Removes the variable rather than restoring an earlier value.
  ~ScopedEnv() { ::unsetenv(name_); }

 private:
  const char* name_;
};

// A loopback port nothing listens on: a database there refuses at once.
int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The port stays 0, which asks the system for a free one; getsockname then tells which it chose.
  // Closing the socket afterwards leaves the port without a listener.
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("no loopback port");
  }
  ::close(fd);
  return ntohs(address.sin_port);
}

int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  // Moves on by one character after each hit, so overlapping occurrences count: "aa" is found
  // twice in "aaa".
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// X.ab reaches the Condor submit task, whose two submissions take 1.5 s each; Y.ab
// waits for its frame in the frame request task, the database being unreachable.
TEST_F(TarvexProgramTest, AStopFinishesTheBlockInSubmissionAndLeavesTheOthersForTheNextStart) {
  const std::string condorLog = (root / "condor.log").string();
  const ScopedEnv logTo("CONDOR_STANDIN_LOG", condorLog);
  // The delay keeps a submission going long enough for the signal to arrive in the middle of it.
  const ScopedEnv slow("CONDOR_STANDIN_DELAY", "1.5");
  const ScopedEnv noJobs("CONDOR_STANDIN_RUN", "0");
  const FreeTdsConfig tds((root / "tds").string(), {"NOSRV"}, closedPort());
  const fs::path ini = writeConfig({{"DBServer", "NOSRV"}});
  const fs::path frame = root / "raw" / "Y.fits";
  writeFile((dirs.submission / "X.ab").string(), "RECIPE r\n");
  // Y.ab names a frame that does not exist yet. It is created only between the two runs.
  writeFile((dirs.submission / "Y.ab").string(), "RECIPE r\nRAWFILE " + frame.string() + " SCI\n");
  const fs::path logFile = root / "tarvex.log";
  // Reads the file anew at each call and gives an empty text until the program has created it, so
  // polling can begin at once.
  const auto log = [&] { return fs::exists(logFile) ? readFile(logFile.string()) : std::string(); };
  {
    TarvexProcess tarvex(ini, root / "stderr.txt", root);
    // Both waits are assertions: a signal sent before the two blocks have reached their places
    // would make the checks below meaningless.
    ASSERT_TRUE(waitFor(
        [&] {
          return log().find("processing of AB [Y.ab] postponed due to database problems.") !=
                 std::string::npos;
        },
        std::chrono::seconds(20)));
    ASSERT_TRUE(waitFor(
        [&] {
          return fs::exists(condorLog) &&
                 readFile(condorLog).find("X.ab_01.cmd") != std::string::npos;
        },
        std::chrono::seconds(20)));
    tarvex.stop();  // while the second job of X.ab is being submitted
    EXPECT_EQ(0, tarvex.waitExit(std::chrono::seconds(20)));
  }
  const std::string first = log();
  const auto stopAt = first.find("Tarvex: received signal 15 - stopping");
  ASSERT_NE(std::string::npos, stopAt)
      << first.substr(first.size() > 2000 ? first.size() - 2000 : 0);
  // The search starts at the signal line, so a submission that was finished before the signal does
  // not count.
  EXPECT_NE(std::string::npos,
            first.find("CondorSubmitTask::process() - submitted AB [X.ab] to Condor.", stopAt))
      << "finished after the signal";
  EXPECT_NE(std::string::npos, first.find("Tarvex: exiting normally.", stopAt));
  EXPECT_TRUE(fs::exists(dirs.scheduled / "X.ab"));
  EXPECT_TRUE(fs::exists(dirs.processing / "Y.ab")) << "left for the recovery";
  EXPECT_EQ(1, countOf(readFile(condorLog), "/X.ab_02.cmd\n--- file"));

  // The database is still unreachable in the second run, which uses the same INI file; the frame
  // now being there is what lets Y.ab go on.
  fs::create_directories(frame.parent_path());
  writeFile(frame.string(), "frame");
  {
    TarvexProcess tarvex(ini, root / "stderr2.txt", root);
    EXPECT_TRUE(
        waitFor([&] { return fs::exists(dirs.scheduled / "Y.ab"); }, std::chrono::seconds(30)))
        << "taken up again";
    tarvex.stop();
    EXPECT_EQ(0, tarvex.waitExit(std::chrono::seconds(20)));
  }
  // The second run appends to the log, so cutting off the length of the first text leaves only the
  // new lines.
  const std::string second = log().substr(first.size());
  EXPECT_NE(std::string::npos, second.find("ABReceiverTask::process() - AB [Y.ab] received."));
  // One poll takes in all that the recovery brought back.
  EXPECT_EQ(std::string::npos, second.find("AB [X.ab] received."));
  // This log also spans both runs: a count of 1 for each X.ab job proves that the restart did not
  // submit them again.
  const std::string submissions = readFile(condorLog);
  EXPECT_EQ(1, countOf(submissions, "/X.ab_01.cmd\n--- file"));
  EXPECT_EQ(1, countOf(submissions, "/X.ab_02.cmd\n--- file"));
  EXPECT_EQ(1, countOf(submissions, "/Y.ab_02.cmd\n--- file"));
}

// A process status keeps only eight bits, so -1 is seen as 255. The three blocks fail in turn at
// the recovery, at opening the stream and at loading the configuration.
TEST_F(TarvexProgramTest, StartUpFailuresEndWithStatus255) {
  writeFile((dirs.processing / "twice.ab").string(), "");
  writeFile((dirs.submission / "twice.ab").string(), "");
  {
    TarvexProcess tarvex(writeConfig(), root / "stderr.txt", root);
    EXPECT_EQ(255, tarvex.waitExit(std::chrono::seconds(10)));
    const std::string err = readFile((root / "stderr.txt").string());
    EXPECT_NE(std::string::npos, err.find("FATAL [ "));
    EXPECT_NE(std::string::npos, err.find("Tarvex: error whilst recovering pending AB files."));
    EXPECT_NE(std::string::npos, err.find("Tarvex: terminating."));
  }
  // Clears the clash so that the next start gets past the recovery. The missing staging directory
  // then stops it one step later, while the stream is being opened.
  fs::remove(dirs.submission / "twice.ab");
  fs::remove(dirs.staging);
  {
    TarvexProcess tarvex(writeConfig(), root / "stderr.txt", root);
    EXPECT_EQ(255, tarvex.waitExit(std::chrono::seconds(10)));
    const std::string err = readFile((root / "stderr.txt").string());
    EXPECT_NE(
        std::string::npos,
        err.find("ABStream::open() - could not push the frameArrivalModule onto the stream."));
    EXPECT_NE(std::string::npos, err.find("Tarvex: unable to start AB stream."));
  }
  {
    TarvexProcess tarvex(root / "missing.ini", root / "stderr.txt", root);
    EXPECT_EQ(255, tarvex.waitExit(std::chrono::seconds(10)));
    EXPECT_NE(std::string::npos,
              readFile((root / "stderr.txt").string())
                  .find("Tarvex: error whilst loading configuration parameters."));
  }
}

}  // namespace
