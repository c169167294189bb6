// Test access to the private steps of the header download.
#pragma once

#include "CDCBusinessLogic.h"

// Its functions are static and hold nothing themselves, so effects of a call remain in the object
// passed in. The private names used here must follow any renaming in CDCBusinessLogic.
struct CDCBusinessLogicTestAccess {
  static t_zel_long offset(const CDCBusinessLogic& b) { return b._puxdOffset; }
  static t_expression techProgId(const CDCBusinessLogic& b) { return b._techProgIdStr; }
  static t_expression server(const CDCBusinessLogic& b) { return b.server(); }
  static t_expression instrument(const CDCBusinessLogic& b) { return b._puxdInstrumentStr; }
  static t_expression listFile(const CDCBusinessLogic& b, const t_expression& date) {
    return b.getHdrListFileName(date);
  }
  static void removeDir(const CDCBusinessLogic& b, const t_expression& dir,
                        const t_expression& date) {
    b.removeDir(dir, date);
  }
  static void reportStatus(const CDCBusinessLogic& b, bool res, const t_expression& date) {
    b.reportStatus(res, date);
  }
  // Returned by reference, so a test works on the object's own connection, which must not be used
  // after the object is gone.
  static SybaseConnection& connection(CDCBusinessLogic& b) { return b._connection; }
  static bool connect(CDCBusinessLogic& b) { return b.connect(); }
  static CDCBLFetchValueDescriptor fetchTuple(CDCBusinessLogic& b, SybaseResultSet& r,
                                              const t_expression& dir, bool write) {
    return b.fetchTuple(r, dir, write);
  }
  // Inflates and decodes one stored header as the row walk does, with the buffers it
  // sizes; false when the decoder raised.
  static bool fetch(CDCBusinessLogic& b, std::string stored, t_zel_ulong capacity,
                    const t_expression& dpId, t_zel_int extId, const t_expression& dir,
                    std::string* text = nullptr) {
    // One byte longer than the capacity that fetch is told, and zero-filled beforehand.
    std::string out(capacity + 1, '\0');
    t_zel_ulong storedLen = static_cast<t_zel_ulong>(stored.size());
    // Local copies, so that whatever fetch does to its arguments leaves the test's own strings
    // unchanged.
    t_expression id = dpId, directory = dir;
    try {
      b.fetch(reinterpret_cast<t_zel_byte*>(&stored[0]), storedLen,
              reinterpret_cast<t_zel_byte*>(&out[0]), capacity, id, extId, directory);
    } catch (const std::exception&) {
      return false;
    } catch (...) {
      return false;
    }
    // Reached only when nothing was thrown. The full capacity is copied, so bytes the decoder did
    // not write show up as trailing zeros.
    if (text != nullptr) *text = out.substr(0, capacity);
    return true;
  }
  static void writeHeader(const CDCBusinessLogic& b, const t_expression& dpId,
                          const t_expression& dir, const std::string& text) {
    // The extension number is fixed at 0 for these tests.
    b.writeHeader(dpId, 0, dir, reinterpret_cast<const t_zel_byte*>(text.data()),
                  static_cast<t_zel_ulong>(text.size()));
  }
  static bool isABrokenTemplate(CDCBusinessLogic& b) { return b.isABrokenTemplate(); }
  static size_t headerBatch() { return CDCBusinessLogic::HEADER_BATCH; }
  static bool downloadHeadersFinal(CDCBusinessLogic& b, const t_expression& dir) {
    return b.downloadHeadersFinal(dir);
  }
  // The live list, not a copy: a test can fill it before calling a later step and inspect it
  // afterwards.
  static t_header_descriptor_lst& list(CDCBusinessLogic& b) { return b._descLst; }
};
