#pragma once

#include <functional>

#include "KesmoTransport.h"
#include "kesmo.h"

// One library call: chooses the servers the (host, port) pair addresses and asks
// them in turn until one gives an answer that settles it. Fills the record and
// returns its errorCode.
//
// A server that cannot be reached is passed over; so is one that answers
// kesmoSTAT_ERR_UNAVAIL_FILE when moveOnWhenUnavailable is set. Before each attempt
// prepare(request) may adjust the request (a fresh body file, for instance); after
// a successful answer accept() may still turn it into a local failure (it then
// fills the record itself and returns false).
struct KesmoCall {
  const char* host = nullptr;
  int port = 0;
  float timeout = 0;
  KesmoRequest request;
  bool moveOnWhenUnavailable = false;
  bool withReplies = false;
  std::function<bool(KesmoRequest&)> prepare;
  std::function<bool(const KesmoAnswer&, kesmoSTATUS*)> accept;

  int run(kesmoSTATUS* status);
};
