/*
 * Picks the latest calibration file for each wanted product category of one instrument and
 * requests it through the base class. The constructor takes the instrument from the environment;
 * downloadRawByDate then stores the output directory, connects, looks up the instrument's own
 * table and chooses between all categories and the configured blocks. Both ways build a select,
 * run it limited to one row and pass that row to downLoad, which puts its dp_id into a one-element
 * list for queryRequestHandler. The directory is handed out by getRawTargetDirectory, so it has to
 * be stored before a request is made.
 */
#include "CDCBusinessLogicUC4.h"

#include <log4cplus/loggingmacros.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <regex>

#include "CDCAsciiBlock.h"
#include "CDCCheck.h"
#include "CDCConfFileInputter.h"
#include "CZelUtilsExEnvVarUndefined.h"
#include "DravelLogger.h"
#include "SybUtils.h"
#include "TimeStamp.h"

#ifndef ZEL_DRAVEL_MAIN_DOMAIN
// A build may define this beforehand. createRequestFiles appends ".%" to it, so the value carries
// no trailing dot.
#define ZEL_DRAVEL_MAIN_DOMAIN "hq"
#endif

namespace {

// Excluded when fetchTableName seeks the instrument's own table, and one of the two tables a FITS
// keyword may resolve to.
const char* const PRODUCT_TABLE = "data_products";

// Escaping is applied to the bare value, before the outer quotes are added, so that those two
// still delimit the literal.
t_expression literal(const t_expression& rvalue) {
  return "'" + SybUtils::escapeForSQL(rvalue) + "'";
}

// Table and column names read from calib_tables and calib_columns enter statements
// bare, so they must be plain identifiers.
t_zel_bool isAnIdentifier(const t_expression& rname) {
  // The whole name has to match, so an empty name or one with a blank, dot or quote is refused.
  // Being static, the expression is compiled once.
  static const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
  return std::regex_match(rname, identifier);
}

// Fixed notation with six decimals and no exponent: 58849.5 becomes 58849.500000. The last decimal
// is a millionth of a day, about 0.09 seconds.
t_expression mjdText(double mjd) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", mjd);
  return text;
}

}  // namespace

CDCBusinessLogicUC4::CDCBusinessLogicUC4(CDCConfFileInputter* pconfFileInputter,
                                         t_expression server, t_expression user, t_expression pw)
    : CDCBusinessLogicUC2(pconfFileInputter, std::move(server), std::move(user), std::move(pw)) {
  // Virtual calls made while the base is being constructed do not reach this class, so its own
  // set-up has to be run here.
  CDCBusinessLogicUC4::setUp();
}

CDCBusinessLogicUC4::~CDCBusinessLogicUC4() = default;

// Throws when the variable is unset, so no object comes into being without it. A variable set to
// an empty text passes here and is left to the lookup in fetchTableName.
void CDCBusinessLogicUC4::setUp() {
  const char* value = std::getenv("MCAL_INSTRUMENT");
  if (value == nullptr) {
    const t_expression text = " - The environment variable MCAL_INSTRUMENT shall be set -";
    std::cerr << text << "\n";
    LOG4CPLUS_ERROR(dravelLogger(), text);
    throw CZelUtilsExEnvVarUndefined();
  }
  _instrumStr = value;
}

// The date is ignored, as downLoad passes an empty one; the answer is the directory stored at the
// start of downloadRawByDate.
t_expression CDCBusinessLogicUC4::getRawTargetDirectory(const t_expression&) const {
  return _completeOutpathStr;
}

// A failed statement is reported but not signalled to the caller, who has to judge the outcome by
// the fields of the returned descriptor.
CDCBLFetchValueDescriptor CDCBusinessLogicUC4::run(const t_expression& rstatementStr) {
  SybaseResultSet result = connection().execute(rstatementStr);
  if (!result.commandSucceeded()) reportFailedStatement(rstatementStr);
  return fetchTuple(result, t_expression(), false);
}

// Gives -10 for a bad directory, -11 without a connection and -9 for an instrument with no usable
// table. A product without a file is only reported on the way and leaves the result at 0.
t_return_code CDCBusinessLogicUC4::downloadRawByDate(CDCCalibPeriod& rcmdLineDescriptor) {
  _completeOutpathStr = rcmdLineDescriptor._completeOutpathStr;
  if (!CDCCheck().isAnExistingDirectory(_completeOutpathStr)) {
    const t_expression text = "Directory " + _completeOutpathStr + " not valid";
    LOG4CPLUS_ERROR(dravelLogger(), text);
    std::cerr << "\n" << text << "\n";
    return -10;
  }
  if (!connectDatabase()) {
    const t_expression text = "Failed to connect to Server:" + server() + " User:" + user();
    std::cerr << text << "\n";
    LOG4CPLUS_ERROR(dravelLogger(), text);
    return -11;
  }
  // The lookup also runs when all products are wanted and the name itself is not used; it then
  // serves to stop an unmanaged instrument before the first download.
  t_expression tableName;
  const t_return_code found = fetchTableName(tableName);
  if (found != 0) return found;
  t_dc_ascii_block_lst& blocks = confFileDescr()->asciiBlockLst();
  if (downloadEveryProducts(blocks)) {
    generalDownLoad(rcmdLineDescriptor);
  } else {
    selectiveDownload(rcmdLineDescriptor, blocks, tableName);
  }
  return 0;
}

// One block with the product ALL is enough: the other blocks, with their products and keywords,
// then play no part in the download.
t_zel_bool CDCBusinessLogicUC4::downloadEveryProducts(t_dc_ascii_block_lst& rblocksLst) const {
  for (CDCAsciiBlock& block : rblocksLst) {
    if (block.product() == "ALL") return true;
  }
  return false;
}

t_return_code CDCBusinessLogicUC4::generalDownLoad(CDCCalibPeriod& rcmdLineDescriptor) {
  t_expression statement =
      "select distinct(pro_catg) from calib..data_products dp where instrume=" +
      literal(_instrumStr);
  // The constraint extends the where clause, so it has to be added before the group by. Categories
  // without a file in the period thus drop out here already.
  setTimeConstraint(rcmdLineDescriptor, statement);
  statement += " group by pro_catg";
  const CDCBLFetchValueDescriptor categories = run(statement);
  t_return_code result = 0;
  CDCBLFetchValueDescriptor record;
  // The category is copied because the descriptor is const while the query builder takes its
  // argument by non-const reference.
  for (t_expression category : categories._pro_catgLst) {
    t_expression request;
    createFilesDescriptorQueryWithoutProducts(rcmdLineDescriptor, category, request);
    fetchFilesDescriptor(request, record);
    result = downLoad(record);
    if (result == -9) {
      const t_expression text = "No calibration files retrieved for pro_catg=" + category;
      LOG4CPLUS_WARN(dravelLogger(), text);
      std::cout << text << "\n";
    }
  }
  return result;
}

t_return_code CDCBusinessLogicUC4::selectiveDownload(CDCCalibPeriod& rcmdLineDescriptor,
                                                     t_dc_ascii_block_lst& rblocksLst,
                                                     t_expression& rtableNameStr) {
  t_return_code result = 0;
  CDCBLFetchValueDescriptor record;
  t_fitskw_tabledescr_map resolved;
  for (CDCAsciiBlock& block : rblocksLst) {
    // Without this, a keyword matched for an earlier block would still count as matched when this
    // block's lookup stops before reaching it.
    resolved.clear();
    const t_expression product = block.product();
    t_fitskw_value_map keywords = block.fitsKwMap();
    // The record is only scratch space for the column lookups here; fetchFilesDescriptor replaces
    // it with the file's row before downLoad reads it.
    initFilesDescriptorQuery(product, rtableNameStr, resolved, keywords, record);
    t_expression request;
    createFilesDescriptorQuery(rcmdLineDescriptor, rtableNameStr, product, keywords, resolved,
                               request);
    fetchFilesDescriptor(request, record);
    result = downLoad(record);
    if (result == -9) {
      LOG4CPLUS_WARN(dravelLogger(), "pro_catg " << product << " not found"
                                                 << " No calibration files retrieved for that "
                                                    "pro_catg");
      std::cout << "pro_catg " << product << " not found"
                << ", No calibration files retrieved for that pro_catg"
                << "\n";
    }
  }
  return result;
}

// An empty cdbfile means that there is nothing to request and gives -9. Otherwise the result is 0
// once the request has been handed on, whatever became of it, since queryRequestHandler returns
// nothing.
t_return_code CDCBusinessLogicUC4::downLoad(CDCBLFetchValueDescriptor& rdbDescr) {
  if (rdbDescr._cdbfile.empty()) return -9;
  CDCHeaderDescriptor descr;
  descr.fileName(rdbDescr._dp_id);
  t_header_descriptor_lst list{descr};
  queryRequestHandler(t_expression(), APP_DC_MODE_ALL, list);
  return 0;
}

t_return_code CDCBusinessLogicUC4::fetchTableName(t_expression& rtableNameStr) {
  rtableNameStr.clear();
  // The product table is left out so that the answer is the instrument's own table. Its name later
  // stands unquoted in the from clause, hence the identifier check below.
  const t_expression statement =
      "select ct.name from calib..calib_tables ct where ct.instrume=" + literal(_instrumStr) +
      " and ct.name != " + literal(PRODUCT_TABLE);
  LOG4CPLUS_DEBUG(dravelLogger(), "Request :" << statement);
  const CDCBLFetchValueDescriptor record = run(statement);
  if (record._resultStr.empty() || !isAnIdentifier(record._resultStr)) {
    const t_expression text = "Instrument:" + _instrumStr + " not managed in calib data base";
    std::cerr << "\n" << text << "\n";
    LOG4CPLUS_ERROR(dravelLogger(), text);
    return -9;
  }
  rtableNameStr = record._resultStr;
  return 0;
}

// Looks for the keyword in the product table and the instrument's table only. The keyword comes
// with blanks for dots: "DET READ" is sought as 'HIERARCH ZEB DET READ'. The return value is 0
// even when nothing is found, so the caller has to check the descriptor.
t_return_code CDCBusinessLogicUC4::fetchColumnNameAndTable(t_expression& rfitsKW,
                                                           t_expression& rinstrumentTable,
                                                           CDCBLFetchValueDescriptor& rdbDescr) {
  const t_expression statement =
      "select cc.name, cc.tname from calib..calib_columns cc where cc.keyword=" +
      literal("HIERARCH ZEB " + rfitsKW) + " and (cc.tname=" + literal(PRODUCT_TABLE) +
      " or cc.tname=" + literal(rinstrumentTable) + ")";
  LOG4CPLUS_DEBUG(dravelLogger(), "Request :" << statement);
  rdbDescr = run(statement);
  return 0;
}

t_return_code CDCBusinessLogicUC4::initFilesDescriptorQuery(const t_expression& rproductNameStr,
                                                            t_expression& rtableNameStr,
                                                            t_fitskw_tabledescr_map& rkwColNameMap,
                                                            t_fitskw_value_map& rkwValueMap,
                                                            CDCBLFetchValueDescriptor& rdbDescr) {
  for (const auto& entry : rkwValueMap) {
    // Key and value are joined, so a key ALL with an empty value matches. Emptying the map lifts
    // the keyword constraints, because createFilesDescriptorQuery leaves out keywords that have no
    // column.
    if (entry.first + entry.second == "ALL") {
      LOG4CPLUS_INFO(dravelLogger(), "No constraints on FITS key values for product to download:"
                                         << rproductNameStr);
      rkwColNameMap.clear();
      return 0;
    }
    // Only the copy loses its dots. The map is filled under the original key, which is the one
    // createFilesDescriptorQuery searches for.
    t_expression keyword = entry.first;
    for (char& c : keyword) {
      if (c == '.') c = ' ';
    }
    fetchColumnNameAndTable(keyword, rtableNameStr, rdbDescr);
    // The column name enters the statement bare, and the table has to be one of the two for which
    // createFilesDescriptorQuery holds an alias.
    const t_zel_bool usable =
        !rdbDescr._resultStr.empty() && isAnIdentifier(rdbDescr._columnNameStr) &&
        (rdbDescr._tableNameStr == PRODUCT_TABLE || rdbDescr._tableNameStr == rtableNameStr);
    if (!usable) {
      const t_expression text =
          "FITS key defining data set:" + entry.first + " not a relevant column name";
      std::cerr << text << "\n";
      LOG4CPLUS_ERROR(dravelLogger(), text);
      return 0;
    }
    rkwColNameMap[entry.first] = rdbDescr;
  }
  return 0;
}

// Decides whether a keyword value enters the statement bare or quoted: -12, 0x1F and 1.5e3 go in
// bare, 12a becomes '12a'.
t_zel_bool CDCBusinessLogicUC4::isaNumber(const t_expression& rvalueStr) const {
  // Plain integers as strtol reads them with base 0, plain decimals as strtod reads
  // them; anything else strtod would also take (inf, nan, 0x1p3) stays a literal.
  static const std::regex integer("[+-]?(0[xX][0-9A-Fa-f]+|[0-9]+)");
  static const std::regex decimal("[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?");
  return std::regex_match(rvalueStr, integer) || std::regex_match(rvalueStr, decimal);
}

// Appends conditions that begin with "and" and name the alias dp, so the statement must already
// have a where clause and define that alias, and any group by or order by must follow afterwards.
// Both bounds are inclusive.
t_return_code CDCBusinessLogicUC4::setTimeConstraint(CDCCalibPeriod& rcmdLineDescriptor,
                                                     t_expression& rrequestStr) const {
  if (rcmdLineDescriptor._isfromDateEvaluated) {
    const TimeStamp from(rcmdLineDescriptor._fromDateStr.c_str());
    rrequestStr += " and dp.mjd_obs>=" + mjdText(from.mjd());
  }
  if (rcmdLineDescriptor._istoDateEvaluated) {
    const TimeStamp to(rcmdLineDescriptor._toDateStr.c_str());
    rrequestStr += " and dp.mjd_obs<=" + mjdText(to.mjd());
  }
  // With no bound given, the present moment is the upper limit. A start date alone leaves the
  // period open at its end.
  if (!rcmdLineDescriptor._isfromDateEvaluated && !rcmdLineDescriptor._istoDateEvaluated) {
    const TimeStamp now;
    rrequestStr += " and dp.mjd_obs<=" + mjdText(now.mjd());
  }
  return 0;
}

t_return_code CDCBusinessLogicUC4::createFilesDescriptorQuery(CDCCalibPeriod& rcmdLineDescriptor,
                                                              const t_expression& rtableNameStr,
                                                              const t_expression& rproductStr,
                                                              t_fitskw_value_map& rkwValueMap,
                                                              t_fitskw_tabledescr_map& kwColNameMap,
                                                              t_expression& rrequestStr) {
  // Table names lead to the aliases used in the statement. Since initFilesDescriptorQuery accepts
  // only these two tables, the lookup below does not come upon an unknown name and insert an empty
  // alias.
  std::map<t_expression, t_expression> tableNameAliasMap{{PRODUCT_TABLE, "dp"},
                                                         {rtableNameStr, "ist"}};
  rrequestStr = "select dp.dp_id,dp.cdbfile" + t_expression(",mjd_obs") +
                " from calib..data_products dp,calib.." + rtableNameStr + " " +
                tableNameAliasMap[rtableNameStr] + " where" +
                " dp.pro_catg =" + literal(rproductStr) + " and " +
                tableNameAliasMap[rtableNameStr] + ".dp_id=dp.dp_id" +
                " and dp.instrume=" + literal(_instrumStr);
  for (const auto& entry : rkwValueMap) {
    const auto found = kwColNameMap.find(entry.first);
    // A keyword without a resolved column puts no condition on the query; this is also how the ALL
    // entry takes effect.
    if (found == kwColNameMap.end()) continue;
    const t_expression value = isaNumber(entry.second) ? entry.second : literal(entry.second);
    rrequestStr += " and " + tableNameAliasMap[found->second._tableNameStr] + "." +
                   found->second._columnNameStr + "=" + value;
  }
  const t_return_code result = setTimeConstraint(rcmdLineDescriptor, rrequestStr);
  // The descending order matters because fetchFilesDescriptor keeps only the first row, which is
  // then the latest observation.
  rrequestStr += " order by mjd_obs desc";
  LOG4CPLUS_DEBUG(dravelLogger(), "Request:" << rrequestStr);
  return result;
}

// Needs no join, as no keyword is compared. The alias dp is still required by setTimeConstraint.
t_return_code CDCBusinessLogicUC4::createFilesDescriptorQueryWithoutProducts(
    CDCCalibPeriod& rcmdLineDescriptor, t_expression& rproCatgStr,
    t_expression& rrequestStr) const {
  rrequestStr = "select dp_id,cdbfile,mjd_obs" + t_expression(" from calib..data_products dp") +
                " where" + " dp.pro_catg =" + literal(rproCatgStr) +
                " and dp.instrume=" + literal(_instrumStr);
  const t_return_code result = setTimeConstraint(rcmdLineDescriptor, rrequestStr);
  rrequestStr += " order by mjd_obs desc";
  LOG4CPLUS_DEBUG(dravelLogger(), "Request:" << rrequestStr);
  return result;
}

// Expects a statement sorted with the wanted row first, and returns 0 even if no row was found;
// downLoad detects that by the empty cdbfile.
t_return_code CDCBusinessLogicUC4::fetchFilesDescriptor(t_expression& rrequestStr,
                                                        CDCBLFetchValueDescriptor& rdbDescr) {
  const auto limit = [this](const char* statement) {
    SybaseResultSet result = connection().execute(statement);
    if (!result.commandSucceeded()) reportFailedStatement(statement);
  };
  limit("set rowcount 1");
  rdbDescr = run(rrequestStr);
  // The row limit belongs to the connection, not to one statement. Left at 1, it would cut later
  // queries on the same connection to a single row and limit updates as well.
  limit("set rowcount 0");
  return 0;
}

t_expression CDCBusinessLogicUC4::createRequestFiles(CDCBLFetchValueDescriptor&,
                                                     CDCHeaderDescriptor& rhdrDescr,
                                                     t_expression& rreqnumStr) {
  // The conversion takes its arguments by non-const reference, so it works on a copy of the
  // descriptor's name; only the FITS name is used afterwards.
  t_expression name = rhdrDescr.fileName(), frameId, fitsName;
  hdrToFitsExtension(name, frameId, fitsName);
  // The rows come from a select, so a file that is not on a disk of a host in the domain, or has
  // another status, inserts nothing and raises no error. With the default domain the pattern is
  // 'hq.%', which needs the dot after hq.
  return "insert into archive..rt_reqfiles (reqnum, dataset_name, fname, status, fsize, "
         "diskname, dirsectoff, tapenum) select " +
         literal(rreqnumStr) +
         ", f.file_id, f.file_name, 'F', f.file_size, 'KEST', -1, NULL"
         " from kest..kest_files f, kest..kest_disks d, kest..kest_hosts h"
         " where f.disk_id = d.disk_id and d.last_host_id = h.host_id and f.file_id = " +
         literal(fitsName) + " and h.domain like " +
         literal(t_expression(ZEL_DRAVEL_MAIN_DOMAIN) + ".%") + " and f.file_status = '00000000'";
}

t_expression CDCBusinessLogicUC4::createRequestFetchExistingFiles(CDCBLFetchValueDescriptor&,
                                                                  CDCHeaderDescriptor& rhdrDescr,
                                                                  t_expression&) const {
  // The name is compared as it stands, without conversion to a FITS name, because downLoad puts
  // the dp_id itself into the descriptor. The count comes back as one row even when it is 0.
  return "select count(*) from calib..data_products where dp_id = " + literal(rhdrDescr.fileName());
}
