// The stand-in server seeded with the header tests' nights: dp_headers rows made
// with cfitsio and the schedule of their programmes, and a business logic that logs
// in to it. Night 2010-05-03 (offset 0: 12h to 12h) holds, in time order:
//   T20 SCIENCE P1, template A exposure 1 of 2
//   T21 SCIENCE P1, template A exposure 2 of 2, two extensions
//   T22 CALIB   P1
//   T23 ACQUISITION P2
//   04T01 SCIENCE P1, template B exposure 1 of 1
// and one frame on each side of the night's window.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CDCBusinessLogic.h"
#include "DbServer.h"
#include "DravelEnvironment.h"
#include "FitsFrame.h"
#include "TempDir.h"

const std::string P1 = "076.C-0123(B)";
const std::string P2 = "081.D-0456(A)";

inline std::vector<FrameSpec> nightFrames() {
  return {
      {"INSTR.2010-05-03T20:00:00.000", "SCIENCE", "2010-05-03T19:59:00", 2, 1, P1, 0},
      {"INSTR.2010-05-03T21:00:00.000", "SCIENCE", "2010-05-03T19:59:00", 2, 2, P1, 2},
      {"INSTR.2010-05-03T22:00:00.000", "CALIB", "2010-05-03T22:00:00", 1, 1, P1, 0},
      {"INSTR.2010-05-03T23:00:00.000", "ACQUISITION", "2010-05-03T23:00:00", 1, 1, P2, 0},
      {"INSTR.2010-05-04T01:00:00.000", "SCIENCE", "2010-05-04T01:00:00", 1, 1, P1, 0},
      {"INSTR.2010-05-03T11:59:59.999", "SCIENCE", "2010-05-03T11:00:00", 1, 1, P1, 0},
      {"INSTR.2010-05-04T12:00:00.000", "SCIENCE", "2010-05-04T12:00:00", 1, 1, P1, 0},
  };
}

class HeaderNight {
 public:
  explicit HeaderNight(const std::vector<FrameSpec>& frames = nightFrames(),
                       bool extensions = false, bool brokenShift = false)
      : env_(extensions, brokenShift), db_(options()) {
    std::string sql;
    for (const FrameSpec& spec : frames) {
      frames_.emplace_back(fits_.path(), spec);
      sql += frames_.back().insertSql();
    }
    sql += "insert into trosk70..sched_rep values ('" + P1 + "', 's')\n";
    sql += "insert into trosk70..sched_rep values ('" + P2 + "', 'v')\n";
    db_.query(sql);
  }

  DravelEnvironment& env() { return env_; }
  testsupport::DbServer& db() { return db_; }
  const FitsFrame& frame(size_t i) const { return frames_.at(i); }
  std::unique_ptr<CDCBusinessLogic> logic(const std::string& password = "") {
    return std::make_unique<CDCBusinessLogic>(env_.conf(), db_.serverName(), db_.user(),
                                              password.empty() ? db_.password() : password);
  }
  // Batches the server received that contain part.
  int batches(const std::string& part) const {
    int n = 0;
    for (const testsupport::JournalEntry& e : db_.journal()) {
      if (e.kind == "batch" && e.text.find(part) != std::string::npos) ++n;
    }
    return n;
  }
  // Occurrences of part in the batches the server received: statements, where each
  // carries part once.
  int statements(const std::string& part) const {
    int n = 0;
    for (const testsupport::JournalEntry& e : db_.journal()) {
      if (e.kind != "batch") continue;
      for (size_t at = e.text.find(part); at != std::string::npos; at = e.text.find(part, at + 1))
        ++n;
    }
    return n;
  }
  // What the header file of frame i holds after its headers were written in order:
  // cfitsio's cards, each unit's END card one blank short (its last byte ends the text).
  std::string headerFile(size_t i, size_t units) const {
    std::vector<size_t> order;
    for (size_t u = 0; u < units; ++u) order.push_back(u);
    return headerFile(i, order);
  }
  std::string headerFile(size_t i, const std::vector<size_t>& order) const {
    std::string text;
    for (size_t u : order) {
      const std::vector<std::string>& cards = frames_.at(i).cards().at(u);
      for (size_t c = 0; c < cards.size(); ++c) {
        text += c + 1 < cards.size() ? cards[c] : cards[c].substr(0, 79);
        text += "\n";
      }
    }
    return text;
  }

 private:
  static testsupport::DbServer::Options options() {
    testsupport::DbServer::Options o;
    o.schemaFiles = {ZEL_SOURCE_DIR "/db/observations.sql", ZEL_SOURCE_DIR "/db/trosk70.sql"};
    return o;
  }

  testsupport::TempDir fits_{"dravelfits"};
  DravelEnvironment env_;
  testsupport::DbServer db_;
  std::vector<FitsFrame> frames_;
};
