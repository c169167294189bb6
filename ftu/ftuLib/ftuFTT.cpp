/*
 * Runs a loaded translation table over the headers of one FITS file and then has the new file
 * generated. Translate resets the per-file state, loads the headers into one local ovrmFITS
 * object, checks for a mark left by this table, and passes each translation to Dispatch, which
 * picks the handler. The handlers change that one object in memory, so a later translation sees
 * what earlier ones did. The error, history and header helpers that the handlers share are here
 * too.
 */
#include "ftuFTT.h"

#include <cstring>

#include "utilFITS_SIZE.h"
#include "vrmString.h"

ftuFTT::ftuFTT()
    : noOfTransPerf_(0),
      dumpHdr_(ftuHDR_DUMP_NONE),
      hduList_(),
      splitSelHdus_(0),
      date_(),
      conditions_(new ftuCONDITIONS),
      fttFileName_(),
      fileIndex_(0),
      actionTolerated_(false) {}

ftuFTT::~ftuFTT() = default;

utilSTAT ftuFTT::Translate(const char* fileName) {
  ovrmFITS fits(nullptr);
  ResetNoOfTransCount();
  ResetFileIndex();
  // Each file starts again from the static dictionary, so entries that EnsureTargetInDic stored in
  // the dynamic one for an earlier file do not carry over.
  if (fitsDicDyn_.ResetDic() != vrmSUCCESS || fitsDicDyn_.Merge(fitsDicStat_) != vrmSUCCESS)
    return FAILURE;

  Log(1, utilLOG_LOC, "Starting translation of file: %s.", fileName);
  chronometer_.Start("TranslateFile");
  fits.SetDictionary(&fitsDicDyn_);
  fits.AutoAddKeysInDic(true);

  Log(2, utilLOG_LOC, "Loading header(s) of FITS file: %s ...", fileName);
  chronometer_.Start("LoadHeaders");
  // A file that holds less than its headers declare is refused before it is read on
  // their word; a file that cannot be opened is left to the loader's own message.
  const utilFitsLayout layout = utilFitsDeclaredSize(fileName);
  if (!layout.ok() && !layout.hdus.empty()) {
    Compose("%s.", layout.error.c_str());
    Log(1, utilLOG_LOC, "%s", errBuf_);
    Push(utilERR_FATAL);
    return FAILURE;
  }
  if (fits.LoadHeader(fileName, 0, nullptr, 0, 0) != vrmSUCCESS) {
    // A missing file gets one plain fatal message in place of the loader's errors, which are reset
    // first. Other load failures return without a further message from here.
    if (errErrInStack(fits.ErrStack(), "vrmERR_LOCATE_FILE_GEN")) {
      errResetStack(fits.ErrStack());
      Compose("Could not locate FITS file: %s.", fileName);
      Log(1, utilLOG_LOC, "%s", errBuf_);
      Push(utilERR_FATAL);
    }
    return FAILURE;
  }
  Log(2, utilLOG_LOC, "Loaded header(s) of FITS file: %s. Time: %.3fs.", fileName,
      chronometer_.Stop("LoadHeaders"));

  if (CheckTranslated(fits, fileName) != SUCCESS) return FAILURE;

  Log(2, utilLOG_LOC, "Translating file: %s.", fileName);
  chronometer_.Start("ApplyTT");
  for (int i = 0; i < NoOfTranslations(); ++i) {
    ftuTRANSLATION* translation = GetTranslation(i);
    if (translation == nullptr) {
      Compose("Error occurred during translation. Could not retrieve Translation Action number %d",
              i);
      Push(utilERR_FATAL);
      return FAILURE;
    }
    // The first failure that is not tolerated ends the run before GenerateNewFile is reached.
    if (Dispatch(fits, *translation) == FAILURE) return FAILURE;
  }
  Log(2, utilLOG_LOC, "Translated keywords in file: %s. Time: %.3fs.", fileName,
      chronometer_.Stop("ApplyTT"));
  if (GenerateNewFile(fits, fileName) != SUCCESS) return FAILURE;

  Log(1, utilLOG_LOC, "Translation carried out successfully for file: %s. Time: %.3fs.", fileName,
      chronometer_.Stop("TranslateFile"));
  if (GetNoOfTransCount() != 0)
    Log(1, utilLOG_LOC, "Number of Translation Actions carried out successfully on file %s: %d.",
        fileName, GetNoOfTransCount());
  else
    Log(1, utilLOG_LOC, "No Translation Actions carried out on file %s.", fileName);
  return SUCCESS;
}

// Searches the first header for a comment such as "FTU-2/D/a.ftt": split at the slashes, its third
// field is "a.ftt", which must equal the table's file name. A match fails the file, except in
// tolerant mode, where translation goes on. With force_ set, or no table name to compare, nothing
// is searched.
utilSTAT ftuFTT::CheckTranslated(ovrmFITS& fits, const char* fileName) {
  chronometer_.Start("CheckFtuComment");
  if (Conditions().force_ || *FttFileName() == '\0') return SUCCESS;
  Log(2, utilLOG_LOC, "Checking if file already translated with this FTT ...");
  ovrmFITS* primary = fits.GetHdr(1);
  if (primary != nullptr) {
    primary->ResetCommentPtr();
    for (const char* comment = primary->GetNextComment(); comment != nullptr;
         comment = primary->GetNextComment()) {
      if (std::strstr(comment, "FTU-") == nullptr) continue;
      vrmKEYW_LINE fields[16];
      int count = 0;
      if (vrmSplit("/", comment, 16, fields, &count, ErrStack()) != vrmSUCCESS) return FAILURE;
      if (count < 3) continue;
      vrmTrimString(fields[2], " \n\t");
      if (std::strcmp(fields[2], FttFileName()) != 0) continue;
      Compose(
          "FITS file: %s has already been translated with the FTT: %s. Use -force to force "
          "translation.",
          fileName, FttFileName());
      Push();
      if (!Conditions().tolerant_) return FAILURE;
      CloseStack();
      break;
    }
  }
  Log(3, utilLOG_LOC, "Time for checking for FTU translation comment: %.3fs.",
      chronometer_.Stop("CheckFtuComment"));
  return SUCCESS;
}

utilSTAT ftuFTT::Dispatch(ovrmFITS& fits, ftuTRANSLATION& translation) {
  switch (translation.GetAction()) {
    case ftuADD:
      return HandleActionAdd(fits, translation);
    case ftuCHANGE:
      return HandleActionChange(fits, translation);
    case ftuRENAME:
      return HandleActionRename(fits, translation);
    case ftuMOVE:
      return HandleActionMove(fits, translation);
    case ftuCOPY:
      return HandleActionCopy(fits, translation);
    // Every action without a case of its own runs as Remove, so a new action kind needs a case
    // here.
    default:
      return HandleActionRemove(fits, translation);
  }
}

// Decides whether a failed action stops the run. In tolerant mode, with nothing worse than a
// warning so far, the errors are logged and cleared and SUCCESS is returned; otherwise the message
// is added as fatal. Callers cannot tell a tolerated failure from real success by the return
// value, hence the flag.
utilSTAT ftuFTT::HandleActionSkip(const char* message) {
  if (Severity() <= utilERR_WARNING && Conditions().tolerant_) {
    ErrAdd(ftuMODULE, ftuERR_GEN, utilERR_WARNING, message);
    LogFlushError(ErrStack(), Severity());
    Log(1, utilLOG_LOC, "Tolerant Mode used - ignoring WARNING(s).");
    ClearStack();
    actionTolerated_ = true;
    return SUCCESS;
  }
  ErrAdd(ftuMODULE, ftuERR_GEN, utilERR_FATAL, message);
  return FAILURE;
}

utilSTAT ftuFTT::AddHistory(const char* action, ovrmFITS* header, const char* keyword,
                            const char* description) {
  if (!Conditions().history_) return SUCCESS;
  if (header == nullptr) return FAILURE;
  // Composed into 255 characters, cut when longer.
  char text[vrmTEXT_SIZE];
  if (std::strcmp(action, "ADD") == 0) {
    Format(text, sizeof text, "FTU-%s/%s/%s: %s", Conditions().version_, Date(), action,
           description);
  } else {
    // For actions other than ADD the record ends with the keyword's current value, as in
    // "FTU-2/D/RENAME: A->B, 5". The keyword must therefore still be in the header, so callers
    // write the history before they remove it.
    if (header->GetKeyword(keyword) != vrmSUCCESS || header->CK() == nullptr) return FAILURE;
    char value[vrmTEXT_SIZE];
    Format(value, sizeof value, "%s", header->CK()->ValueString().c_str());
    vrmTrimString(value, header->CK()->Type() == ovrmKEYW_STRING ? " \n\t\"" : " \n\t");
    Format(text, sizeof text, "FTU-%s/%s/%s: %s, %s", Conditions().version_, Date(), action,
           description, value);
  }
  return header->AddHistory(text) == vrmSUCCESS ? SUCCESS : FAILURE;
}

// BITPIX is mandatory in a FITS header. On a zero result Move and Rename fail, while Remove passes
// over the keyword and goes on.
utilLOGICAL ftuFTT::AllowKeyRemove(const char* keyword) {
  if (std::strcmp(keyword, "BITPIX") == 0) {
    Log(1, utilLOG_LOC, "WARNING: Request to rename/move/remove keyword %s ignored.", keyword);
    return 0;
  }
  return 1;
}

int ftuFTT::HeaderType(ovrmFITS& header) {
  if (header.KeyInBuffer("SIMPLE")) return 1;
  if (header.GetKeyword("XTENSION") != vrmSUCCESS || header.CK() == nullptr) return 0;
  const char* card = header.CK()->String();
  if (std::strstr(card, "IMAGE") != nullptr) return 2;
  // "BINTABLE" contains "TABLE", so it has to be tested first; otherwise a binary table would give
  // 3 instead of 4.
  if (std::strstr(card, "BINTABLE") != nullptr) return 4;
  if (std::strstr(card, "TABLE") != nullptr) return 3;
  return 0;
}

void ftuFTT::SubstituteChr(char* text, char from, char to) {
  for (; text != nullptr && *text != '\0'; ++text)
    if (*text == from) *text = to;
}

utilSTAT ftuFTT::Date(const char* text) {
  Format(date_, sizeof date_, "%s", text ? text : "");
  return SUCCESS;
}

// Translations count headers from 0 and GetHdr from 1, so header 0 is fetched as GetHdr(1). On
// null the error is already pushed, and the caller only has to fail its action.
ovrmFITS* ftuFTT::Header(ovrmFITS& fits, int hdrNo) {
  ovrmFITS* header = fits.GetHdr(hdrNo + 1);
  if (header == nullptr) {
    Compose("Error accessing header number %d in FITS file %s.", hdrNo, fits.FitsFileName());
    Push();
  }
  return header;
}
