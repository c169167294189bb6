// The ingestion subscriber: every file the data handling server forwards goes into the
// archive database at once. A FITS frame gives its data_products and brel..mdfiles
// rows, its compressed headers, its selected keywords and its instrument-table rows;
// an ambient parameter file a seeing or meteo row; any other file a dp_others row.
// The same object ingests one named file in one-shot mode.
#pragma once

#include <fitsio.h>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "ArcAmbiRep.h"
#include "LumbrelTables.h"
#include "VEMC.h"
#include "ovrmDICTIONARY.h"
#include "ovrmSHORT_FITS.h"

// Set by the error handler, cleared by the step that inspects them: the last failed
// insert met an existing row / the next database step must reconnect first. Plain
// process-wide ints: the program has one thread.
extern int glob_dup_key_insert_error;
extern int glob_lost_connection_error;
// Every lost connection the error handler saw: compared before and after a file's
// ingestion, it tells that the connection went away meanwhile even when a later step
// already reconnected and cleared the flag.
extern unsigned glob_lost_connection_count;

void LumbrelErrorHandler(const SybaseStatus& status);

class Lumbrel : public VEMC {
 public:
  // Ingestions of one received file that each lost the connection before it is given
  // up: a file whose statements take the server down every time must not stop intake.
  static constexpr int MAX_INGESTS = 3;
  // Text values are held in buffers of this size (255 characters and the zero).
  static constexpr int TEXT_SIZE = 256;
  // A FITS keyword name with room to spare.
  static constexpr int NAME_SIZE = 72;

  Lumbrel(const char* name, const char* quzHost, const char* quzId, const char* quzData,
          const char* polldir, int verbose, int priority, const char* logpath, const char* logname,
          const char* baddir, bool logdb, bool backlog, const char* backlogSinceDate,
          const char* backlogToDate, const char* dbalias, const char* ovrmDict, int ingestComprHdr,
          int daemon);
  ~Lumbrel() override;
  Lumbrel(const Lumbrel&) = delete;
  Lumbrel& operator=(const Lumbrel&) = delete;

  int received(const char* name, Mem& message, int type, char* id, const char* archiveName,
               const char* msgName, const char* origName) override;
  using VEMC::received;
  int checkForFiles(char* filenames) override;
  int makeReportInfo(std::ostream& os) override;

  // Dispatch of one file to the ingestion steps; wait: seconds to sleep after a failure.
  int tryIngest(const char* path, int type, int wait);
  // The main connection, reopened first when it was lost.
  SybaseConnection& setConnection();
  int cfitsioError(const char* label);
  int ovrmError(const char* label);
  int ingestOpsLog(const char* path);

  // Frame row (and its disk location).
  int ingest(const char* path);
  int getKeyword(const char* frame, const char* keyword, char* foundName);
  int getKeyword(const char* frame, const char* keyword, char* value, size_t size);
  int getKeyword(const char* frame, const char* keyword, int& value);
  int getKeyword(const char* frame, const char* keyword, double& value);
  static int makeDPID(const char* frame, char* dpid);
  int getLightPath(const char* frame, char* lightPath, bool& lightNull, char* filterPath,
                   bool& filterNull, char* grisPath, bool& grisNull, char* gratPath, bool& gratNull,
                   char* slitPath, bool& slitNull);

  // Headers and keywords.
  int hdrIngest(const char* path);
  static std::string makeHexBlock(const unsigned char* block, size_t length);
  int dpKeywordsIngest(const char* path);

  // Instrument tables.
  int istInit();
  int istIngest(const char* path);

  // Ambient parameter files.
  int checkPAFType(const char* name);
  int ambientPafIngest(const char* name);
  int getPAFKeyString(const char* keyword, char* value, size_t size);
  int getPAFKeyDouble(const char* keyword, double& value);
  int getPAFKeyInt(const char* keyword, int& value);
  int checkInsertResult(int result, const char* name);

  // Other files and disk locations.
  int insertBreldb(const char* dpid, const char* path, SybaseConnection& connection);
  int ingestOthers(const char* path);

 protected:
  // Sleeps after a failed ingestion (tests shorten it).
  virtual void failureWait(int seconds);

 private:
  void closeFits();
  // A received file ingested again after each lost connection, once it is back.
  int ingestReceived(const char* path, int type, int wait);
  void journalReceived(const char* path, int type, int status, int wait);
  // Reconnects, waiting between attempts; false when the task is told to quit first.
  bool awaitConnection(int wait);
  // The column descriptions of each (name, instrume) row of obs_tables.
  int readDescriptions(const std::vector<std::pair<std::string, std::string>>& tables);
  // The value of the keyword found under name for a column of type t: false when the
  // column is left out (the reason reported).
  bool columnValue(const char* frame, const char* name, const obs_columns& column,
                   std::string& value);
  int readSeeing(ArcSeeing& seeing);
  bool readMeteo(ArcMeteo& meteo);

  const char* dbalias_;
  fitsfile* fits_;
  ovrmSHORT_FITS paffile_;
  obs_tables* obs_tables_;
  int ingestComprHdr_;
  ovrmDICTIONARY dict_;
  std::string dictName_;
};
