// The values of a translation: one value source (GetValue) and the final typed value
// (GenValue).
#include <cstdio>
#include <cstring>

#include "ftuFTT.h"
#include "vrmString.h"

namespace {

// Includes the double quote, so a quoted string value loses its outer quotes as well as
// surrounding blanks.
const char* const VALUE_TRIM = " \"\t\n";

}  // namespace

// Fetches the text of one value source into value, which must hold VALUE_SIZE characters.
// Functions and constants are settled in the switch; only a keyword source goes on to the header
// search below.
utilSTAT ftuFTT::GetValue(ovrmFITS& fits, int hdrNo, int scan, ftuVALUE_SRC& source, char* value,
                          ftuTRANSLATION& translation) {
  value[0] = '\0';
  switch (source.GetSource()) {
    case ftuSRC_DB:
      Log(3, utilLOG_LOC, "Querying value from DB, DB query: %s.", source.GetReference());
      return SUCCESS;
    case ftuSRC_FCT:
      Log(3, utilLOG_LOC, "Getting value from a function: %s.", source.GetReference());
      if (GetFctValue(source.GetReference(), value) != SUCCESS) return FAILURE;
      vrmTrimString(value, VALUE_TRIM);
      return SUCCESS;
    case ftuSRC_KEY:
      break;
    default:
      Log(3, utilLOG_LOC, "Getting constant value: %s.", source.GetReference());
      Format(value, VALUE_SIZE, "%s", source.GetReference());
      vrmTrimString(value, VALUE_TRIM);
      return SUCCESS;
  }

  Log(3, utilLOG_LOC, "Getting value for keyword: %s.", source.GetReference());
  int first = 0;
  int last = -1;
  // A header named by the source itself takes precedence over hdrNo and over scanning. Otherwise
  // hdrNo is searched alone, or all headers in order when scan is set, and the first one that has
  // the keyword wins.
  if (source.GetHeader() >= 0) {
    Log(2, utilLOG_LOC, "Getting value from header %d specified in Value Source.",
        source.GetHeader());
    first = last = source.GetHeader();
  } else if (!scan) {
    Log(2, utilLOG_LOC, "Getting value from header %d.", hdrNo);
    first = last = hdrNo;
  } else {
    Log(2, utilLOG_LOC, "Scanning through headers ...");
    last = fits.NoOfHdrs() - 1;
    if (last < 0) return SUCCESS;
  }
  for (int n = first; n <= last; ++n) {
    ovrmFITS* header = fits.GetHdr(n + 1);
    if (header == nullptr) {
      Compose("Could not get header number: %d from FITS file: %s.", n, fits.FitsFileName());
      Push();
      return FAILURE;
    }
    if (header->GetKeyword(source.GetReference()) == vrmSUCCESS && header->CK() != nullptr) {
      Format(value, VALUE_SIZE, "%s", header->CK()->ValueString().c_str());
      vrmTrimString(value, VALUE_TRIM);
      return SUCCESS;
    }
    // A miss in one header is not yet a failure, as a later one may have the keyword. The message
    // for a complete miss is composed after the loop.
    errResetStack(ErrStack());
  }
  char reference[VALUE_SIZE];
  Format(reference, sizeof reference, "%s", source.GetReference());
  vrmTrimString(reference, " \t");
  // A reference of blanks alone means that the table row names no keyword, which gets its own
  // message.
  if (reference[0] == '\0')
    Compose("Keyword missing for a value source for action %s.",
            ftuAction2Str(translation.GetAction()));
  else
    Compose("Error retrieving keyword %s from FITS header %d.", source.GetReference(), hdrNo);
  Log(1, utilLOG_LOC, "%s", errBuf_);
  Push();
  return FAILURE;
}

// Turns a translation's value sources into one typed value. The keyword's entry in the dynamic
// dictionary gives the type, and a keyword without an entry fails. The plain text is also handed
// back in valueText, because callers inspect it for plug-in markers and check it against the
// keyword's type.
utilSTAT ftuFTT::GenValue(ovrmFITS& fits, const char* keyword, ftuTRANSLATION& translation,
                          utilFITS_VAL& out, char* valueText) {
  const int count = translation.NoOfValues();
  if (count > MAX_VALUES) {
    // The loader refuses such rows; the values would not fit.
    Compose("Too many value sources for action %s", ftuAction2Str(translation.GetAction()));
    Push();
    return FAILURE;
  }
  char values[MAX_VALUES][VALUE_SIZE] = {};
  for (int i = 0; i < count; ++i) {
    ftuVALUE_SRC* source = nullptr;
    if (translation.GetValue(i, &source) != SUCCESS) return FAILURE;
    if (GetValue(fits, translation.GetSrcHdr(), 0, *source, values[i], translation) != SUCCESS)
      return FAILURE;
  }
  if (fitsDicDyn_.LookUp(keyword) != vrmSUCCESS) return FAILURE;
  const vrmPAR_TYPE type = fitsDicDyn_.DicKeywType();
  if (translation.GetFct()[0] != '\0') {
    if (ComputeValue(translation.GetFct(), count, values, valueText) != SUCCESS) return FAILURE;
  } else {
    // Without a conversion function only the first value counts: sources "a" and "b" give "a", and
    // no sources give an empty text.
    Format(valueText, VALUE_SIZE, "%s", count > 0 ? values[0] : "");
  }
  out.SetFromString(type, valueText);
  return SUCCESS;
}
