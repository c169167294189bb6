/*
 * Runs the example programs through runExample, with a new temporary directory for every test, and
 * checks exit status and error output. Expected lines are patterns holding the word THREAD:
 * lineRegex makes a regex of each, and expectLines matches them one to one, in order, against the
 * output. The parameterised cases pass the same directive once as an -S argument and once in a
 * svc.conf file, so both routes must give the same lines.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>

#include "ExampleRun.h"
#include "TempDir.h"

namespace {

// ACE's %D: date and time of day with microseconds.
const std::string STAMP = R"(\S+ \S+)";
const std::string THREAD = R"(\[ \d+ \])";

const char* const DEBUG_LINES[] = {
    "DEBUG THREAD This is a debug message",
    "DEBUG THREAD This is a timestamp \\d\\d:\\d\\d:\\d\\d\\.\\d{6}",
    "DEBUG THREAD This is a string ciao",
    "DEBUG THREAD This is an integer 1",
};

// Replaces the first THREAD and puts the stamp in front: "INFO  THREAD This" becomes "\S+ \S+ INFO
// \[ \d+ \] This". A pattern without THREAD makes replace throw std::out_of_range.
std::regex lineRegex(std::string pattern) {
  pattern.replace(pattern.find("THREAD"), 6, THREAD);
  return std::regex(STAMP + " " + pattern);
}

void expectLines(const std::vector<std::string>& patterns, const std::string& text) {
  const std::vector<std::string> lines = splitLines(text);
  // The fatal form leaves this function before the loop can index past the shorter list; the
  // calling test itself goes on.
  ASSERT_EQ(patterns.size(), lines.size()) << text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // regex_match needs the whole line to fit, so extra text at either end fails too.
    EXPECT_TRUE(std::regex_match(lines[i], lineRegex(patterns[i])))
        << lines[i] << " !~ " << patterns[i];
  }
}

const std::vector<std::string> ALL_LINES = {
    DEBUG_LINES[0],
    "INFO  THREAD This is an info message",
    "WARN  THREAD This is a warning message",
    "ERROR THREAD This is an error message",
    "FATAL THREAD This is a fatal message",
    DEBUG_LINES[1],
    DEBUG_LINES[2],
    DEBUG_LINES[3],
};

// Indexes 1 to 4 are the lines above debug level. This must stay below ALL_LINES, as objects at
// namespace scope are initialised in order of definition.
const std::vector<std::string> WITHOUT_DEBUG = {ALL_LINES[1], ALL_LINES[2], ALL_LINES[3],
                                                ALL_LINES[4]};

std::string loggingStrategy(const std::string& options) {
  return "dynamic Logger Service_Object * ACE:_make_ACE_Logging_Strategy() \"" + options + "\"";
}

const std::string HIDE_DEBUG = loggingStrategy("-p ~DEBUG");
const std::string ALL_LEVELS = loggingStrategy("-p DEBUG|INFO|WARNING|ERROR|CRITICAL");

struct DirectiveCase {
  const char* name;
  std::string directive;
  std::vector<std::string> lines;
};

// GoogleTest finds this overload by argument type and shows the case's name when a test fails.
void PrintTo(const DirectiveCase& directiveCase, std::ostream* os) { *os << directiveCase.name; }

class SimpleExampleDirective : public ::testing::TestWithParam<DirectiveCase> {};

TEST_P(SimpleExampleDirective, FromTheArguments) {
  testsupport::TempDir work;
  const ExampleResult run = runExample(SIMPLE_EXAMPLE, {"-S", GetParam().directive}, work.path());
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  EXPECT_EQ("", run.out);
  expectLines(GetParam().lines, run.err);
}

TEST_P(SimpleExampleDirective, FromTheDefaultServiceFile) {
  testsupport::TempDir work;
  // The unnamed stream is destroyed at the end of this statement, so the file is flushed and
  // closed before the example starts.
  std::ofstream(work.path() + "/svc.conf") << GetParam().directive << "\n";
  const ExampleResult run = runExample(SIMPLE_EXAMPLE, {}, work.path());
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(0, run.exitStatus) << run.err;
  expectLines(GetParam().lines, run.err);
}

INSTANTIATE_TEST_SUITE_P(Masks, SimpleExampleDirective,
                         ::testing::Values(DirectiveCase{"allLevels", ALL_LEVELS, ALL_LINES},
                                           DirectiveCase{"hideDebug", HIDE_DEBUG, WITHOUT_DEBUG}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SimpleExample, FailsWithoutAServiceConfiguration) {
  testsupport::TempDir work;
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{},
        std::vector<std::string>{"-f", work.path() + "/missing.conf"}}) {
    const ExampleResult run = runExample(SIMPLE_EXAMPLE, args, work.path());
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(1, run.exitStatus);
    EXPECT_NE(std::string::npos, run.err.find("Service Config open: No such file or directory"))
        << run.err;
    // Every message in ALL_LINES starts with "This is", so its absence shows that none of them was
    // logged.
    EXPECT_EQ(std::string::npos, run.err.find("This is")) << run.err;
  }
}

TEST(TimeExample, LogsTheCurrentTimeAsIsoText) {
  testsupport::TempDir work;
  const ExampleResult run = runExample(TIME_EXAMPLE, {}, work.path());
  ASSERT_TRUE(run.exited);
  EXPECT_EQ(0, run.exitStatus);
  expectLines(
      {R"(DEBUG THREAD The current date and time: \d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}\.)"},
      run.err);
}

}  // namespace
