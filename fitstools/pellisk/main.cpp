// Pellisk: packs files into one FITS file as foreign-file extensions and writes the
// configured keywords into its HDUs.
#include "PelliskConfig.h"
#include "PelliskKeywords.h"
#include "PelliskTool.h"
#include "PelliskUsage.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

// Looks for the keyword in the form transformKeyword gives PRO.DATASET. It searches every HDU, and
// the last occurrence wins; an empty result means missing or empty.
std::string dataSetName(const multiExtensionHeader& headers) {
  std::string name;
  for (const auto& hdu : headers) {
    for (const auto& c : hdu) {
      if (std::string(c.keyword) == "HIERARCH ZEB PRO DATASET") name = c.svalue;
    }
  }
  return name;
}

}  // namespace

int main(int argc, char** argv) {
  const char* fromEnv = std::getenv("FG_WRITE");
  const std::string tool = fromEnv != nullptr ? fromEnv : DEFAULT_FG_WRITE;

  const char* configPath = nullptr;
  const char* outputPath = nullptr;
  int opt;
  while ((opt = getopt(argc, argv, "c:o:h")) != -1) {
    switch (opt) {
      case 'c':
        configPath = optarg;
        break;
      case 'o':
        outputPath = optarg;
        break;
      case 'h':
        std::fputs(USAGE, stdout);
        return 0;
      default:
        std::fputs(USAGE, stdout);
        return 1;
    }
  }
  if (configPath == nullptr) {
    std::printf("Please use option -c to specify the config file\n");
    return 1;
  }
  if (outputPath == nullptr) {
    std::printf("Please use option -o to specify the output file\n");
    return 1;
  }

  multiExtensionHeader headers;
  std::ostringstream fileList;
  std::vector<std::string> paths;
  // The whole configuration is parsed before the tool runs, so an error in it stops the run before
  // any packing.
  if (parse_config_file(configPath, headers, fileList, &paths) != 0) return 1;

  const std::string dataSet = dataSetName(headers);
  if (dataSet.empty()) {
    std::printf("ERROR: Keyword PRO.DATASET is missing\n");
    return 1;
  }

  std::vector<std::string> args = {"-f", outputPath, "-g", dataSet};
  // Each path is one argument of its own, so spaces in it need no quoting. The order is that of
  // the EXTNAME lines, on which add_qc_keywords relies to match groups with files.
  args.insert(args.end(), paths.begin(), paths.end());
  const int status = runFgWrite(tool, args);
  if (status != 0) {
    // For -1 runFgWrite has already printed the reason. Other values are raw wait statuses: a tool
    // that exits with 1 is typically shown as 256.
    if (status != -1) {
      std::string command = tool;
      for (const auto& a : args) command += " " + a;
      std::printf("ERROR: Command %s returned %d\n", command.c_str(), status);
    }
    return 1;
  }
  // Runs last because it reopens the file the tool has written; a cfitsio status or -1 becomes
  // exit status 1.
  return add_qc_keywords(outputPath, headers) == 0 ? 0 : 1;
}
