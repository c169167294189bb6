// Vintel: the command-line front end of the level-1 quality-control log writer.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qualityLogNotice.h"
#include "vintel.h"

namespace {

const char* const prog_desc = "QC1 Log Writer";
const char* const VERSION = "3.01";

void usage(const char* program) {
  std::printf("\n\n*** %s -- version: %s\n\n\n", prog_desc, VERSION);
  std::printf(
      "use: %s [options] -s INS -p PAFname(s)\n"
      "Mandatory parameters are:\n"
      "\t-s INS                  Name of the instrument\n"
      "\t-p PAFname(s)           Name(s) of the input PAF file(s)\n"
      "\n"
      "Optionally provide a list of additional SORN dictionaries:\n"
      "\t-I path                 Path where SORN dictionaries are stored\n"
      "\t-D INS,PRO,TPL,...      Comma-separated list of SORN dictionaries\n"
      "\n"
      "Further options:\n"
      "\t-d date                 Format YYYY-MM-DDThh:mm:ss\n"
      "\t-v                      Activate verbose mode\n"
      "\t-T                      Activate type checking\n"
      "\n",
      program);
  std::puts("Environment variables:");
  std::puts("");
  std::puts("ZEL_QC1_DIC_DIR must contain the path to QC1 dictionaries");
  std::puts("ZEL_QC1_LOG_DIR must contain the path to QC1 logs");
  std::puts("");
}

// The value of the option at argv[i], or null after the error line when it has none.
char* optionValue(int argc, char** argv, int i) {
  // A following argument that starts with a dash counts as a missing value, so "-s -v" is an error
  // and no option value can begin with a dash.
  if (i + 1 >= argc || argv[i + 1][0] == '-') {
    e_error("%s option expects an argument", argv[i]);
    return nullptr;
  }
  return argv[i + 1];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    usage(argv[0]);
    return 1;
  }
  vintel_config config;
  // Zeroing makes options that were not given read as null, empty or 0, which the checks after the
  // loop rely on.
  std::memset(&config, 0, sizeof config);
  // At most argc - 1 arguments can be file names, so the list always ends in a null entry. The
  // config borrows this storage, so names must live until vintel() returns.
  std::vector<char*> names(static_cast<size_t>(argc) + 1, nullptr);
  config.name_i = names.data();

  config.qc1dic_path = std::getenv("ZEL_QC1_DIC_DIR");
  config.vintel_path = std::getenv("ZEL_QC1_LOG_DIR");
  // Both variables are tested before returning, so a user who lacks both sees both messages at
  // once. The -1 reaches the shell as status 255.
  if (config.qc1dic_path == nullptr)
    e_error("environment variable %s is not set", "ZEL_QC1_DIC_DIR");
  if (config.vintel_path == nullptr)
    e_error("environment variable %s is not set", "ZEL_QC1_LOG_DIR");
  if (config.qc1dic_path == nullptr || config.vintel_path == nullptr) return -1;

  // Only the presence of the variable counts; an empty value also turns the listing on.
  if (std::getenv("QC1DEBUG") != nullptr) {
    const std::string dashes(47, '-');
    std::printf("%s\n", dashes.c_str());
    for (int i = 0; i < argc; ++i) std::printf("vintel: argv[%02d]=[%s]\n", i, argv[i]);
    std::printf("%s\n", dashes.c_str());
  }

  size_t pafCount = 0;
  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    // File names are accepted anywhere on the line. -p has no case below and is skipped as an
    // unknown option, and the names after it are collected here.
    if (arg[0] != '-') {
      names[pafCount++] = arg;
      continue;
    }
    char* value = nullptr;
    switch (arg[1]) {
      case 's':
      case 'I':
      case 'D':
      case 'd': {
        // The message names the option by its letter, as the usage does.
        char option[3] = {'-', arg[1], '\0'};
        char* saved = argv[i];
        // The short form stands in argv only during the call, so "-source" without a value is
        // reported as "-s". The old pointer goes back before the local array ends.
        argv[i] = option;
        value = optionValue(argc, argv, i);
        argv[i] = saved;
        if (value == nullptr) return -1;
        // Steps over the value, which would otherwise be taken for a PAF file on the next round.
        ++i;
        break;
      }
      // Only the letter after the dash is compared, so -verbose works like -v.
      case 'v':
        config.verbose = 1;
        continue;
      case 'T':
        config.typecheck = 1;
        continue;
      default:
        // This continues the for loop, not the switch, so the second switch is reached only by
        // options that have a value.
        continue;
    }
    switch (arg[1]) {
      case 's':
        // A length equal to the size is refused too, because strcpy also writes the terminating
        // zero.
        if (std::strlen(value) >= VINTEL_INSTRUMENT_SIZE) {
          e_error("-s value too long: at most 511 characters");
          return -1;
        }
        std::strcpy(config.instrument, value);
        break;
      case 'I':
        // The path, list and date are kept as pointers into argv, which lasts for the whole run.
        config.sorndic_path = value;
        break;
      case 'D':
        config.sorndic_list = value;
        break;
      default:
        config.datetime = value;
    }
  }
  // This comes before the check for -s, so "-v -T" alone ends with a warning and status 0 instead
  // of an error about the instrument.
  if (pafCount == 0) {
    e_warning("No input PAF file name given: nothing done");
    return 0;
  }
  if (config.verbose)
    for (size_t i = 0; i < pafCount; ++i) std::printf("PAF input: %s\n", names[i]);
  if (config.instrument[0] == '\0') {
    e_error("option: -s INSTRUMENT is mandatory");
    return -1;
  }
  // A list without a path is refused, while a path without a list only draws a warning and the run
  // goes on.
  if (config.sorndic_list != nullptr && config.sorndic_path == nullptr) {
    e_error("-D option must be used with -I option");
    return -1;
  }
  if (config.sorndic_path != nullptr && config.sorndic_list == nullptr)
    e_warning("-I option provided without -D option");
  return vintel(&config);
}
