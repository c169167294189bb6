/*
 * Extends a set of frames with the reduced files made from them. findReducedFiles first gathers
 * all listings, grouped by host, then matchReduced splits each path into a product id and a frame
 * id. A path whose frame is in the set becomes a product that carries the frame's time, so the
 * frames must be in the set before the call.
 */
#include "ReducedDataService.h"

#include <boost/regex.hpp>
#include <iostream>
#include <list>
#include <map>

#include "RemoteFileListRetriever.h"
#include "TimeStamp.h"
#include "ZelLog.h"

namespace {

const std::string TIME_STAMP = R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3})";
// Matches, for example, "ABC.2020-01-02T03:04:05.678".
const std::string FRAME_ID = R"([A-Z0-9]+\.)" + TIME_STAMP;

// Compiled once per process.
const std::vector<boost::regex>& reducedPatterns() {
  static const std::vector<boost::regex> patterns = [] {
    std::vector<boost::regex> compiled;
    for (const std::string& text : ReducedDataService::patternTexts()) compiled.emplace_back(text);
    return compiled;
  }();
  return patterns;
}

// The frame id's time: the text after its first dot.
double frameMjd(const std::string& frameId) {
  // Cutting at the first dot keeps the one before the milliseconds: "ABC.2020-01-02T03:04:05.678"
  // gives "2020-01-02T03:04:05.678". A time that cannot be read gives 0.0.
  const size_t dot = frameId.find('.');
  const TimeStamp stamp(frameId.substr(dot + 1).c_str());
  return stamp.status() == 0 ? stamp.mjd() : 0.0;
}

}  // namespace

// Group 1: the reduced file's product id; group 2: the frame it was made from.
const std::vector<std::string>& ReducedDataService::patternTexts() {
  // "/d/r.ABC.2020-01-02T03:04:05.678_tpl_0001.fits" gives group 1
  // "r.ABC.2020-01-02T03:04:05.678_tpl_0001" and group 2 "ABC.2020-01-02T03:04:05.678". Here the
  // product id loses its extension; in the other two patterns group 1 is the whole file name.
  static const std::vector<std::string> texts = {
      R"(.*/(r\.()" + FRAME_ID + R"()(_tpl)?_[0-9]{4})\.[t]?fits.*)",
      R"(.*/((Taven\.)" + TIME_STAMP + R"().tar))",
      R"(.*/((Mirol\.)" + TIME_STAMP + R"()_.*\.fits.*))"};
  return texts;
}

bool ReducedDataService::matchReduced(const std::string& path, std::string& productId,
                                      std::string& frameId) {
  boost::smatch match;
  for (const boost::regex& pattern : reducedPatterns()) {
    if (boost::regex_match(path, match, pattern)) {
      productId = match[1].str();
      frameId = match[2].str();
      return true;
    }
  }
  return false;
}

void ReducedDataService::findReducedFiles(std::string /*progId*/, double start, double end,
                                          std::set<RawDataProduct>& products,
                                          std::vector<std::string> locations) {
  ZEL_LOG_DEBUG("Entering ReducedDataService::findReducedFiles");
  const double now = TimeStamp().mjd();
  if (end > now) end = now;

  RemoteFileListRetriever lister;
  std::map<std::string, std::list<std::string>> listed;
  for (const std::string& location : locations) {
    // Steps by whole days from start, with end excluded: 59000.5 to 59002 visits 59000.5 and
    // 59001.5.
    for (double t = start; end > t; t += 1.0) {
      const std::string dirPath = location + "/" + TimeStamp(t).getNight();
      const size_t colon = location.find(':');
      std::string host;
      if (colon == std::string::npos) {
        std::cout << "Badly formatted string: " << location << std::endl;
      } else {
        host = location.substr(0, colon);
      }
      ZEL_LOG_DEBUG("Retrieving file list from %s", dirPath.c_str());
      const std::vector<std::string> files = lister.getFilenames(dirPath);
      listed[host].insert(listed[host].end(), files.begin(), files.end());
    }
  }

  // The listed paths carry no host, so the map key supplies it for the new product.
  for (const auto& [host, paths] : listed) {
    for (const std::string& path : paths) {
      ZEL_LOG_DEBUG("Checking if file %s refers to one of the dp_ids in the package", path.c_str());
      std::string productId;
      std::string frameId;
      if (!matchReduced(path, productId, frameId)) continue;
      ZEL_LOG_DEBUG("%s is a reduced file", path.c_str());
      // A product with only an id is enough for the search, since the set compares nothing else.
      if (products.count(RawDataProduct(frameId)) == 0) continue;
      ZEL_LOG_DEBUG("%s refers to %s: adding it to the package", path.c_str(), frameId.c_str());
      products.insert(RawDataProduct(productId, REDUCED_CATEGORY, frameMjd(frameId), host, path));
    }
  }
}
