// Test access to the private steps of the raw-frame use case.
#pragma once

#include "CDCBusinessLogicUC2.h"

// Stateless forwarders to the use case's private members. They compile only while
// CDCBusinessLogicUC2 grants this struct access under exactly this name.
struct CDCBusinessLogicUC2TestAccess {
  static t_expression rawTarget(const CDCBusinessLogicUC2& b, const t_expression& date) {
    return b.getRawTargetDirectory(date);
  }
  // The mode is fixed to APP_DC_MODE_ALL here and in byPass, so other modes cannot be reached
  // through this struct.
  static t_return_code prepare(CDCBusinessLogicUC2& b, const t_expression& date,
                               t_header_descriptor_lst& list) {
    return b.setUp(date, APP_DC_MODE_ALL, list);
  }
  static t_expression requestListFile(const CDCBusinessLogicUC2& b, const t_expression& date) {
    return b.getRequestListFileName(date);
  }
  static t_expression missListFile(const CDCBusinessLogicUC2& b, const t_expression& date) {
    return b.getMissListFileName(date);
  }
  static void hdrToFits(const CDCBusinessLogicUC2& b, t_expression name, t_expression& id,
                        t_expression& fits) {
    b.hdrToFitsExtension(name, id, fits);
  }
  static bool isInKEST(CDCBusinessLogicUC2& b, t_expression name) { return b.isInKEST(name); }
  static bool connect(CDCBusinessLogicUC2& b) { return b.connectDatabase(); }
  // Passing a descriptor list selects the overload that works on a list the caller already holds,
  // not the one given a string as its third argument.
  static void byPass(CDCBusinessLogicUC2& b, const t_expression& date,
                     t_header_descriptor_lst& list) {
    b.byPassRequestHandler(date, APP_DC_MODE_ALL, list);
  }
};
