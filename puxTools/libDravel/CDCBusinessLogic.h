// The base of the data client's use cases, and use case 1 itself: the download of
// one night's (or one frame's) headers from observations..dp_headers into a night
// directory, its header list file and a status line. Owns the database login and
// connection, the settings read from the environment and the night's descriptors;
// installs the process-wide database message listener while it lives.
#pragma once

#include <unordered_map>
#include <vector>

#include "CDCBLFetchValueDescriptor.h"
#include "CDCHeaderDescriptor.h"
#include "DravelTypes.h"
#include "SybaseConnection.h"

class CDCConfFileInputter;

class CDCBusinessLogic {
 public:
  // Raises CZelUtilsExEnvVarUndefined when a mandatory variable is missing.
  CDCBusinessLogic(CDCConfFileInputter* pconfFileDescr, t_expression server, t_expression user,
                   t_expression pw);
  CDCBusinessLogic(const CDCBusinessLogic&) = delete;
  CDCBusinessLogic& operator=(const CDCBusinessLogic&) = delete;
  virtual ~CDCBusinessLogic();

  t_header_descriptor_lst descLst() const { return _descLst; }
  void descLst(t_header_descriptor_lst& rdescLst) { _descLst = rdescLst; }
  CDCConfFileInputter* confFileDescr() const { return _pconfFileDescr; }
  t_expression monDir() const { return _monDirStr; }

  t_expression getTargetDirectory(const t_expression& rdateStr,
                                  const t_expression& rdirectory) const;
  t_expression getHdrTargetDirectory(const t_expression& rdateStr) const;
  // One level, mode 0755; raises CZelUtilsExNoDirCreation.
  void createTargetDirectory(const t_expression& rpathStr) const;

  // The night's select on dp_headers (unfinished when the date does not read).
  t_expression createRequest(const t_expression& rdateStr) const;

  // The night flow, reading the date and the quiet flag of a parsed command line.
  template <class CmdLine>
  void downloadHeaders(const CmdLine& rcmd) {
    downloadHeaders(rcmd.dateStr(), rcmd.isQuiet());
  }
  void downloadHeaders(const t_expression& rdateStr, t_zel_bool isQuiet);
  void downloadHeadersFromDpId(const t_expression& rdpIdStr);
  // Refills the descriptor list with the night's frames; writes no header file.
  void fetchRelevantHeaderDescriptors(const t_expression& rdateStr,
                                      const t_expression& rdirectoryPathStr);

 protected:
  t_expression server() const { return _server; }
  t_expression user() const { return _user; }
  t_expression pw() const { return _pw; }
  SybaseConnection& connection() { return _connection; }

  t_expression getHdrListFileName(const t_expression& rdateStr) const;
  t_expression getMissListFileName(const t_expression& rdateStr) const;
  t_expression getRequestListFileName(const t_expression& rdateStr) const;
  // Empties and removes rdirectoryPath/rdateStr; reports, never raises.
  void removeDir(const t_expression& rdirectoryPath, const t_expression& rdateStr) const;

  // Reads every row of the result; writes header files when rwrite is set.
  CDCBLFetchValueDescriptor fetchTuple(SybaseResultSet& rresult,
                                       const t_expression& rdirectoryPathStr, t_zel_bool rwrite);

 private:
  friend struct CDCBusinessLogicTestAccess;

  void setUp();
  t_expression getListFileName(const t_expression& rdateStr, const t_expression& rnameStr) const;
  void reportStatus(const t_zel_bool& rres, const t_expression& rdateStr) const;

  void uncompress(t_zel_byte* compr, t_zel_ulong& comprLen, t_zel_byte* uncompr,
                  t_zel_ulong& uncomprLen) const;
  void fetch(t_zel_byte* pcompr, t_zel_ulong& rcomprLen, t_zel_byte* puncomprArr,
             t_zel_ulong& runcomprArrLen, t_expression& rheaderFileName, t_zel_int& rext_id,
             t_expression& rdirectoryPathStr);
  // uncompress, reported as fetch reports it, and the text's terminator.
  void inflate(t_zel_byte* pcompr, t_zel_ulong& rcomprLen, t_zel_byte* puncomprArr,
               t_zel_ulong& runcomprArrLen) const;
  void getTemplateDescriptor(t_zel_byte* puncomprArr, t_zel_ulong& runcomprArrLen,
                             CDCHeaderDescriptor& rfrmTmplDescr);
  t_zel_bool getPH(const t_expression& rDPIDStr, CDCHeaderDescriptor& rPHDescr);
  // While a result is read only push_back changes the descriptor list: the first
  // primary of each dp_id is then looked up in an index, not by a walk of the list.
  class PrimaryIndexScope {
   public:
    explicit PrimaryIndexScope(CDCBusinessLogic& logic);
    ~PrimaryIndexScope();
    PrimaryIndexScope(const PrimaryIndexScope&) = delete;
    PrimaryIndexScope& operator=(const PrimaryIndexScope&) = delete;

   private:
    CDCBusinessLogic& logic_;
  };
  void appendDescriptor(const CDCHeaderDescriptor& descriptor);
  const CDCHeaderDescriptor* findPH(const t_expression& rDPIDStr);
  // While the final pass writes, a frame's header file stays open from one of its
  // headers to the next (the sorted walk visits them in a row), not reopened for each.
  class HeaderFileScope {
   public:
    explicit HeaderFileScope(const CDCBusinessLogic& logic);
    ~HeaderFileScope();
    HeaderFileScope(const HeaderFileScope&) = delete;
    HeaderFileScope& operator=(const HeaderFileScope&) = delete;

   private:
    const CDCBusinessLogic& logic_;
  };
  // The descriptor of the header file at rpathStr, opened for appending; -1 on failure.
  int openHeaderFile(const t_expression& rpathStr) const;
  void closeHeaderFile() const;
  void releaseWorkBuffers();
  t_expression writeHdrListFile(const t_expression& rdateStr, ZelStringStream& rstrStream);

  t_zel_bool isABrokenTemplate();

  // The final pass sends this many header statements in one batch: one round trip
  // serves them all, each still read and reported as its own. A server streams a long
  // reply in pieces (the stand-in in 64 KiB ones), so the headers of a batch are written
  // while the server still reads the rows of its later statements.
  static constexpr size_t HEADER_BATCH = 500;
  t_zel_bool downloadHeadersFinal(const t_expression& rdirectoryPathStr);
  // Runs the header statements as one batch and writes their headers; true when one
  // of them gave a result set.
  t_zel_bool fetchHeaderBatch(const std::vector<t_expression>& rqueries,
                              const t_expression& rdirectoryPathStr);
  void createHdrListFile(ZelStringStream& rstrStream);
  void fetchMode(CDCHeaderDescriptor& rdescr, t_expression& robs_mode);
  void cleanUpDir(const t_expression& rdateStr) const;
  void removeHdrListFile(const t_expression& rpathStr) const;
  // Reports a failed statement the way every query of the flows does.
  void reportFailedRequest(const t_expression& rqueryStr) const;
  t_zel_bool connect();

  // What fetchTuple carries from row to row of one statement's results.
  struct RowWalk {
    CDCBLFetchValueDescriptor record;
    t_expression lastString;
    t_zel_long lastInteger = 0;
    t_expression lastMode;
    // Header rows are decoded into descriptors, or only inflated and written.
    t_zel_bool decode = true;
  };
  // Reads the rows of the current result set.
  void fetchRows(SybaseResultSet& rresult, RowWalk& rwalk, const t_expression& rdirectoryPathStr,
                 t_zel_bool rwrite);
  void imageHandling(SybaseResultSet& rresult, int column, const t_expression& rdp_id,
                     t_zel_int ext_id, const t_expression& rdirectoryPathStr, t_zel_bool write,
                     t_zel_bool decode = true);
  void writeHeader(const t_expression& rdp_id, t_zel_int ext_id,
                   const t_expression& rdirectoryPathStr, const t_zel_byte* ptext,
                   t_zel_ulong length) const;

  t_expression _server;
  t_expression _user;
  t_expression _pw;
  SybaseConnection _connection;
  t_zel_long _puxdOffset;
  t_expression _puxdInstrumentStr;
  t_expression _hdrDirStr;
  t_expression _monDirStr;
  t_expression _techProgIdStr;
  t_header_descriptor_lst _descLst;
  // Valid while _primaryIndexDepth > 0 (PrimaryIndexScope) once built; points into
  // _descLst.
  std::unordered_map<t_expression, const CDCHeaderDescriptor*> _primaryIndex;
  int _primaryIndexDepth = 0;
  bool _primaryIndexBuilt = false;
  // The header file kept open by HeaderFileScope (-1: none); a cache, hence mutable.
  mutable bool _keepHeaderFileOpen = false;
  mutable int _headerFileFd = -1;
  mutable t_expression _headerFilePath;
  // Work buffers of imageHandling, kept from one row to the next.
  std::vector<t_zel_byte> _comprBuf;
  std::vector<t_zel_byte> _inflateBuf;
  CDCConfFileInputter* _pconfFileDescr;
};

// Newest first: true when rdesc2's file name sorts before rdesc1's, byte by byte.
t_zel_bool alphaNumOnFileNameSort(CDCHeaderDescriptor& rdesc1, CDCHeaderDescriptor& rdesc2);
