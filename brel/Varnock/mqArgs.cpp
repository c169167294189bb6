// Varnock's options, from the command line and from the request's options row.
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "gelderStr.h"
#include "mqVersion.h"
#include "toolGlobals.h"

namespace {

// Reads options from two sources with one scanner: parseArgs chooses the source, words looks each
// word up in the table, and take checks the value and stores it in globals. The command line has
// to come first, since database values are compared with what it left there. A number or switch
// still at its unset value takes the database's without a conflict. Only after the database pass
// do switches that neither source set get their default.
enum Kind { BOOLEAN, INTEGER, COUNT, FLAG };

struct Option {
  const char* word;
  Kind kind;
  bool inDatabase;
};

const Option options[] = {
    {"-i", INTEGER, true},      {"-date", BOOLEAN, true},    {"-pack", BOOLEAN, true},
    {"-size", BOOLEAN, true},   {"-num_units", COUNT, true}, {"-force", FLAG, false},
    {"-rollback", FLAG, false}, {"-content", FLAG, false},   {"-v", FLAG, true},
    {"-V", FLAG, false},        {"-help", FLAG, false},      {"-h", FLAG, false},
    {"-?", FLAG, false},
};

// Made anew for each source, so an option may appear once on the command line and once in the
// database, while a repeat within one source is a usage error.
struct State {
  bool seen[sizeof options / sizeof options[0]] = {};
  bool help = false;
  bool version = false;
  bool conflict = false;
};

// Appends to a buffer that must already be allocated and zero-terminated. Text beyond MQ_PATH_SIZE
// is cut off.
void record(const char* word) {
  size_t used = strlen(globals.gCmdLineArgs);
  snprintf(globals.gCmdLineArgs + used, MQ_PATH_SIZE - used, " %s", word);
}

// A boolean's value word: 0 with *truth set, or non-zero for a word that is no truth value.
int checkTruthArg(const char* value, int* truth) { return str2bool(value, truth); }

// Anything but -date and -pack falls through to the size switch, so a new BOOLEAN option needs a
// test of its own here.
int* switchOf(const char* word) {
  if (strcmp(word, "-date") == 0) return &globals.gCheckDate;
  if (strcmp(word, "-pack") == 0) return &globals.gPack;
  return &globals.gCheckSize;
}

// A database value that differs from one already set raises the conflict flag.
void setNumber(int* target, int value, int unset, bool database, State* state) {
  // The database number is stored even when it differs: with gNumMedia at 3 and 5 in the database,
  // the flag is raised and 5 remains.
  if (database && *target != unset && *target != value) state->conflict = true;
  *target = value;
}

bool take(int argType, const Option& option, const char* value, State* state) {
  bool database = argType == DATABASE_ARGS;
  const char* word = option.word;
  if (option.kind == BOOLEAN) {
    int truth = 0;
    if (checkTruthArg(value, &truth) != 0) return false;
    int* target = switchOf(word);
    // A switch already set keeps its value: with gPack at 0 and a database value of 1, gPack stays
    // 0 and only the conflict flag changes.
    if (database && *target != -1) {
      if (*target != truth) state->conflict = true;
    } else {
      *target = truth;
    }
    return true;
  }
  if (option.kind != FLAG) {
    int number = 0;
    if (str2int(value, &number) != 0) return false;
    if (option.kind == COUNT) {
      if (number <= 0) return false;
      setNumber(&globals.gNumMedia, number, 0, database, state);
    } else {
      setNumber(&globals.gMediaId, number, -1, database, state);
    }
    return true;
  }
  if (strcmp(word, "-force") == 0) globals.gForce = true;
  if (strcmp(word, "-rollback") == 0) globals.gRollback = true;
  if (strcmp(word, "-content") == 0) globals.gContent = true;
  if (strcmp(word, "-v") == 0) globals.gVerbose = true;
  if (strcmp(word, "-V") == 0) state->version = globals.gVersion = true;
  if (word[1] == 'h' || word[1] == '?') state->help = true;
  return true;
}

// False for a usage error.
bool words(int argType, int argc, char** argv, State* state) {
  for (int i = 0; i < argc; ++i) {
    const char* word = argv[i];
    if (argType == CMD_LINE_ARGS) record(word);
    if (word[0] != '-') return false;
    int found = -1;
    for (size_t o = 0; o < sizeof options / sizeof options[0]; ++o) {
      if (strcmp(options[o].word, word) == 0) found = static_cast<int>(o);
    }
    if (found < 0 || state->seen[found]) return false;
    const Option& option = options[found];
    if (argType == DATABASE_ARGS && !option.inDatabase) return false;
    state->seen[found] = true;
    const char* value = nullptr;
    if (option.kind != FLAG) {
      if (i + 1 >= argc) return false;
      // The next word is taken as the value even if it begins with a dash, so a negative number
      // reaches str2int.
      value = argv[++i];
      if (argType == CMD_LINE_ARGS) record(value);
    }
    if (!take(argType, option, value, state)) return false;
  }
  return true;
}

int commandLine(int argc, char** argv) {
  State state;
  bool ok = words(CMD_LINE_ARGS, argc, argv, &state);
  // Looked at before ok, so -V followed by an unknown option still prints the version. In the
  // other order the scan stops before -V, and a usage error results.
  if (state.version) {
    formatMessage(1, MQ_LONG_VERSION);
    if (state.help) formatMessage(2);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return 9;
  }
  if (state.help) {
    formatMessage(2);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return 9;
  }
  if (!ok || globals.gMediaId == -1) {
    formatMessage(-19);
    formatMessage(2);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -19;
  }
  return 0;
}

int databaseOptions(int argc, char** argv) {
  State state;
  bool ok = words(DATABASE_ARGS, argc, argv, &state);
  if (!ok) {
    formatMessage(-6, globals.gDbArgs ? globals.gDbArgs : "");
    formatMessage(24);
    printMessage(msg, MSG_LOG | MSG_SCREEN);
    return -6;
  }
  // -1 means that neither source set the switch; the checks and packing are then on.
  for (int* option : {&globals.gCheckDate, &globals.gCheckSize, &globals.gPack}) {
    if (*option == -1) *option = 1;
  }
  // A conflict is only announced; the result is still 0 and the run goes on with the values now in
  // globals.
  if (state.conflict) {
    formatMessage(23, globals.gCmdLineArgs, globals.gDbArgs ? globals.gDbArgs : "");
    printMessage(msg, MSG_SCREEN);
  }
  return 0;
}

}  // namespace

int parseArgs(int argType, int argc, char** argv) {
  if (argType == CMD_LINE_ARGS) return commandLine(argc, argv);
  if (argType == DATABASE_ARGS) return databaseOptions(argc, argv);
  formatMessage(-2, argType);
  printMessage(msg, MSG_LOG | MSG_SCREEN);
  return -2;
}
