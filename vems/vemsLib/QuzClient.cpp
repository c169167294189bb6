/*
 * Builds, orders, compares and stores the server's client records. A record is written as one line
 * of blank-separated fields and read back in the same order, so the two stream operators must
 * change together. The constructor fills empty optional texts with "*", which keeps the fields
 * countable. Reading through a pointer creates the record itself and uses the private constructor
 * for its starting values.
 */
#include "QuzClient.h"

#include <istream>
#include <ostream>

#include "QuzData.h"
#include "merrowMessages.h"

namespace {

// An empty text would leave no token in the saved line, and reading would then take the next field
// in its place; "*" holds the position.
const char* orStar(const char* text) { return text && *text ? text : "*"; }

}  // namespace

QuzClient::QuzClient(const char* name, const char* host, const char* user, const char* dir,
                     int clientType, int priority, int fileType, int compressOption,
                     const char* where, int backlog, const char* backsince, const char* backto)
    : status_(0),
      priority_(priority),
      fileType_(fileType),
      clientType_(clientType),
      compressOption_(compressOption),
      host_(host),
      name_(name),
      user_(user),
      dir_(dir),
      where_(orStar(where)),
      backlog_(backlog),
      backsince_(orStar(backsince)),
      backto_(orStar(backto)) {
  log_message("Added the %s %s to the client's list", typeString(), name_.data());
}

QuzClient::QuzClient()
    : status_(1),
      priority_(0),
      fileType_(0),
      clientType_(0),
      compressOption_(0),
      where_("*"),
      backlog_(0),
      backsince_("*"),
      backto_("*") {}

const char* QuzClient::typeString() const {
  switch (clientType_) {
    case SUBSCRIBER:
      return "SUBSCRIBER";
    case SUPPLIER:
      return "SUPPLIER";
    case SLAVE:
      return "SLAVE";
    case MONITOR:
      return "MONITOR";
    default:
      return "unknown";
  }
}

// Lower priority numbers sort first and the name breaks ties. Records with equal priority and name
// are neither less nor greater, yet operator== may still tell them apart, for instance by their
// where-clause.
bool QuzClient::operator<(const QuzClient& other) const {
  if (priority_ != other.priority_) return priority_ < other.priority_;
  return name_.compareTo(other.name_) < 0;
}

bool QuzClient::operator>(const QuzClient& other) const { return other < *this; }

bool QuzClient::operator==(const QuzClient& other) const {
  return priority_ == other.priority_ && clientType_ == other.clientType_ &&
         fileType_ == other.fileType_ && compressOption_ == other.compressOption_ &&
         name_ == other.name_ && where_ == other.where_ && backlog_ == other.backlog_ &&
         backsince_ == other.backsince_ && backto_ == other.backto_;
}

std::ostream& operator<<(std::ostream& out, const QuzClient& c) {
  out << c.status_ << ' ' << c.priority_ << ' ' << c.fileType_ << ' ' << c.clientType_ << ' '
      << c.compressOption_ << ' ' << c.host_ << ' ' << c.name_ << ' ' << c.user_ << ' ' << c.dir_
      << ' ' << c.where_ << ' ' << c.backlog_ << ' ' << c.backsince_ << ' ' << c.backto_ << '\n';
  return out;
}

std::istream& operator>>(std::istream& in, QuzClient& c) {
  in >> c.status_ >> c.priority_ >> c.fileType_ >> c.clientType_ >> c.compressOption_ >> c.host_ >>
      c.name_ >> c.user_ >> c.dir_ >> c.where_ >> c.backlog_ >> c.backsince_ >> c.backto_;
  return in;
}

std::istream& operator>>(std::istream& in, QuzClient*& client) {
  client = new QuzClient();
  // Covers the end of the input as well as a damaged line: the half-read record is deleted and the
  // caller gets null, with the stream left in its failed state.
  if (!(in >> *client)) {
    delete client;
    client = nullptr;
  }
  return in;
}
