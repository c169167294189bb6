// The keyword actions of the executor: ADD, CHANGE, RENAME, MOVE, COPY, REMOVE.
#include <cstring>
#include <memory>
#include <string>

#include "ftuFTT.h"
#include "ovrmKEYW_FILTER.h"
#include "utilValueType.h"
#include "vrmString.h"

namespace {

// The texts of illegal plug-in command lines, one per action kind, kept for the whole
// program and shared by every ftuFTT object: translations run in one thread.
char illegalCommand[ftuHDR_DUMP + 1][vrmTEXT_SIZE];

// REMOVE works on at most this many extracted keywords.
constexpr int MAX_EXTRACTED = 6000;

bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

}  // namespace

// Common exit of a failed action. A plug-in's own message is pushed before the general one:
// "#FTU-ERR: bad input" yields "bad input", the text after the first blank. Actions that fail
// before GenValue pass an empty valueText, so only the general message is used.
utilSTAT ftuFTT::FailAction(const char* valueText, const char* message) {
  const char* blank = std::strchr(valueText, ' ');
  if (startsWith(valueText, "#FTU-ERR:") && blank != nullptr) {
    Compose("FTU External Plug-In returned error message: %s", blank + 1);
    Push();
  }
  return HandleActionSkip(message);
}

// Carries out a command that a plug-in returned in place of a value. REMKEY is the one command
// known here, and it is looked for anywhere in the text, so "#FTU-CMD: REMKEY" removes key from
// the source header. Other text makes the action fail through HandleActionSkip.
utilSTAT ftuFTT::HandleCommand(ovrmFITS* source, int srcHdr, const char* key, const char* value,
                               ftuACTION action, const char* failMessage) {
  if (std::strstr(value, "REMKEY") == nullptr) {
    // The text stays in the slot of this action kind until the next illegal command of the same
    // kind overwrites it.
    Format(illegalCommand[action], sizeof illegalCommand[action],
           "Illegal FTU External Plug-In command line: %s.", value);
    return HandleActionSkip(illegalCommand[action]);
  }
  // A keyword that is already absent counts as success, and no history is written for it.
  if (source->KeyInBuffer(key)) {
    Log(3, utilLOG_LOC,
        "External Plug-In returned: \"#FTU-CMD: REMKEY\". Removing keyword: %s from header: %d.",
        key, srcHdr);
    // The history record quotes the keyword's value, so it has to be written before the removal.
    if (AddHistory("REMOVE", source, key, key) != SUCCESS ||
        source->RemoveKeyword(key) != vrmSUCCESS)
      return FailAction(value, failMessage);
  }
  return SUCCESS;
}

// Stores the generated value under the target keyword and leaves the source keyword in place.
// Nothing is rolled back: if the history step fails after the store, the new target keyword stays
// in the header, and in tolerant mode the run continues with it.
utilSTAT ftuFTT::HandleActionCopy(ovrmFITS& fits, ftuTRANSLATION& t) {
  const char* fail = "Problem occurred performing action: Copy.";
  char valueText[VALUE_SIZE] = "";
  Log(3, utilLOG_LOC, "Executing action: Copy.");
  Log(3, utilLOG_LOC, "Copying the keyword: %s from header: %d, to keyword: %s in header: %d.",
      t.GetSrcKey(), t.GetSrcHdr(), t.GetTargKey(), t.GetTargHdr());
  ovrmFITS* source = Header(fits, t.GetSrcHdr());
  if (source == nullptr) return FailAction(valueText, fail);
  ovrmFITS* target = Header(fits, t.GetTargHdr());
  if (target == nullptr) return FailAction(valueText, fail);
  utilFITS_VAL value;
  // The value comes from the translation's value sources, and the target keyword decides its type.
  if (GenValue(fits, t.GetTargKey(), t, value, valueText) != SUCCESS)
    return FailAction(valueText, fail);
  // A command is not a value, so it is handled before the type checks and before anything is
  // stored in the target.
  if (startsWith(valueText, "#FTU-CMD:"))
    return HandleCommand(source, t.GetSrcHdr(), t.GetSrcKey(), valueText, ftuCOPY, fail);
  if (CheckKeyTypes(t.GetSrcKey(), t.GetTargKey()) != SUCCESS ||
      CheckKeyAndValTypes(t.GetTargKey(), valueText, nullptr) != SUCCESS)
    return FailAction(valueText, fail);
  if (target->CreateStoreFits(t.GetTargKey(), value.Value()) != vrmSUCCESS)
    return FailAction(valueText, fail);
  char description[VALUE_SIZE];
  Format(description, sizeof description, "%s->%s", t.GetSrcKey(), t.GetTargKey());
  // The record goes into the source header and quotes the source keyword's value there, which can
  // differ from the stored one when a conversion function was applied.
  if (AddHistory("COPY", source, t.GetSrcKey(), description) != SUCCESS)
    return FailAction(valueText, fail);
  Log(3, utilLOG_LOC, "Successfully Executed action: Copy.");
  IncNoOfTransCount();
  return SUCCESS;
}

// The order is store, history, remove. A failed store thus leaves the source keyword untouched,
// and the history can still read its value.
utilSTAT ftuFTT::HandleActionMove(ovrmFITS& fits, ftuTRANSLATION& t) {
  const char* fail = "Problem occurred performing action: Move.";
  char valueText[VALUE_SIZE] = "";
  Log(3, utilLOG_LOC, "Executing action: Move.");
  if (!AllowKeyRemove(t.GetSrcKey())) return FailAction(valueText, fail);
  Log(3, utilLOG_LOC, "Moving keyword: %s from header: %d to header: %d.", t.GetSrcKey(),
      t.GetSrcHdr(), t.GetTargHdr());
  ovrmFITS* source = Header(fits, t.GetSrcHdr());
  if (source == nullptr) return FailAction(valueText, fail);
  ovrmFITS* target = Header(fits, t.GetTargHdr());
  if (target == nullptr) return FailAction(valueText, fail);
  utilFITS_VAL value;
  // The keyword keeps its name in a move, so the source keyword also gives the type and the name
  // to store under.
  if (GenValue(fits, t.GetSrcKey(), t, value, valueText) != SUCCESS)
    return FailAction(valueText, fail);
  if (startsWith(valueText, "#FTU-CMD:"))
    return HandleCommand(source, t.GetSrcHdr(), t.GetSrcKey(), valueText, ftuMOVE, fail);
  if (CheckKeyAndValTypes(t.GetSrcKey(), valueText, nullptr) != SUCCESS)
    return FailAction(valueText, fail);
  if (target->CreateStoreFits(t.GetSrcKey(), value.Value()) != vrmSUCCESS)
    return FailAction(valueText, fail);
  if (AddHistory("MOVE", source, t.GetSrcKey(), t.GetSrcKey()) != SUCCESS)
    return FailAction(valueText, fail);
  // With the same header on both sides, say 0 and 0, the store has already put the value under
  // this keyword, and removing it would delete the result.
  if (t.GetSrcHdr() != t.GetTargHdr() && source->RemoveKeyword(t.GetSrcKey()) != vrmSUCCESS)
    return FailAction(valueText, fail);
  Log(3, utilLOG_LOC, "Successfully Executed action: Move.");
  IncNoOfTransCount();
  return SUCCESS;
}

// Gives the target keyword a dictionary entry modelled on the source keyword's: same class,
// context, type, format, unit and comment. An existing target entry is kept as it is, and a source
// keyword without an entry is a failure.
utilSTAT ftuFTT::EnsureTargetInDic(const char* srcKey, const char* targKey) {
  if (fitsDicDyn_.KeyInDic(targKey)) return SUCCESS;
  // LookUp selects the entry that the accessors below read, so it must come before them.
  if (fitsDicDyn_.LookUp(srcKey) != vrmSUCCESS) return FAILURE;
  // Copies, because storing may move the current entry.
  const std::string keywClass = fitsDicDyn_.KeywClass();
  const std::string context = fitsDicDyn_.KeywContext();
  const std::string format = fitsDicDyn_.ValFormat();
  const std::string unit = fitsDicDyn_.KeywUnit();
  const std::string comField = fitsDicDyn_.ComField();
  const vrmPAR_TYPE type = fitsDicDyn_.DicKeywType();
  return utilStat(fitsDicDyn_.StoreKeyword(targKey, keywClass.c_str(), context.c_str(),
                                           utilVrmType2Str(type), format.c_str(), unit.c_str(),
                                           comField.c_str(), "", true));
}

utilSTAT ftuFTT::HandleActionRename(ovrmFITS& fits, ftuTRANSLATION& t) {
  const char* fail = "Problem occurred performing action: Rename.";
  char valueText[VALUE_SIZE] = "";
  Log(3, utilLOG_LOC, "Executing action: Rename.");
  if (!AllowKeyRemove(t.GetSrcKey())) return FailAction(valueText, fail);
  Log(3, utilLOG_LOC, "Renaming key: %s to: %s in header: %d.", t.GetSrcKey(), t.GetTargKey(),
      t.GetSrcHdr());
  // GenValue looks up the target's type in the dynamic dictionary and fails without an entry, so
  // the entry has to exist before the value is generated.
  if (EnsureTargetInDic(t.GetSrcKey(), t.GetTargKey()) != SUCCESS)
    return FailAction(valueText, fail);
  ovrmFITS* source = Header(fits, t.GetSrcHdr());
  if (source == nullptr) return FailAction(valueText, fail);
  utilFITS_VAL value;
  if (GenValue(fits, t.GetTargKey(), t, value, valueText) != SUCCESS)
    return FailAction(valueText, fail);
  if (startsWith(valueText, "#FTU-CMD:"))
    return HandleCommand(source, t.GetSrcHdr(), t.GetTargKey(), valueText, ftuRENAME, fail);
  if (CheckKeyTypes(t.GetSrcKey(), t.GetTargKey()) != SUCCESS ||
      CheckKeyAndValTypes(t.GetTargKey(), valueText, nullptr) != SUCCESS)
    return FailAction(valueText, fail);
  // The new keyword is stored before the old one is removed, so a failed store loses nothing.
  if (source->CreateStoreFits(t.GetTargKey(), value.Value()) != vrmSUCCESS)
    return FailAction(valueText, fail);
  char description[VALUE_SIZE];
  Format(description, sizeof description, "%s->%s", t.GetSrcKey(), t.GetTargKey());
  // AddHistory reads the old keyword's value, which is possible only until the removal below.
  if (AddHistory("RENAME", source, t.GetSrcKey(), description) != SUCCESS)
    return FailAction(valueText, fail);
  if (source->RemoveKeyword(t.GetSrcKey()) != vrmSUCCESS) return FailAction(valueText, fail);
  Log(3, utilLOG_LOC, "Successfully Executed action: Rename.");
  IncNoOfTransCount();
  return SUCCESS;
}

// Shared body of Add and Change. The action selects the messages, the history word and the slot
// for an illegal command; the value is generated, checked and stored in the same way for both.
// Counting is left to the two callers.
utilSTAT ftuFTT::HandleActionAddChange(ovrmFITS& fits, ftuTRANSLATION& t, ftuACTION action) {
  const bool add = action == ftuADD;
  const char* fail = add ? "Problem occurred performing action: Add."
                         : "Problem occurred performing action: Change.";
  char valueText[VALUE_SIZE] = "";
  if (add) {
    Log(3, utilLOG_LOC, "Executing action: Add.");
    Log(3, utilLOG_LOC, "Adding keyword: %s in header: %d.", t.GetSrcKey(), t.GetSrcHdr());
  } else {
    Log(3, utilLOG_LOC, "Executing action: Change.");
    Log(3, utilLOG_LOC, "Changing value of keyword: %s in header: %d.", t.GetSrcKey(),
        t.GetSrcHdr());
  }
  ovrmFITS* source = Header(fits, t.GetSrcHdr());
  if (source == nullptr) return FailAction(valueText, fail);
  utilFITS_VAL value;
  if (GenValue(fits, t.GetSrcKey(), t, value, valueText) != SUCCESS)
    return FailAction(valueText, fail);
  if (startsWith(valueText, "#FTU-CMD:"))
    return HandleCommand(source, t.GetSrcHdr(), t.GetSrcKey(), valueText, action, fail);
  if (CheckKeyAndValTypes(t.GetSrcKey(), valueText, nullptr) != SUCCESS)
    return FailAction(valueText, fail);
  // A FITS COMMENT card has no typed value and may occur many times, so its text is added as it
  // stands instead of being stored under a keyword.
  const bool stored = std::strcmp(t.GetSrcKey(), "COMMENT") == 0
                          ? source->AddComment(valueText) == vrmSUCCESS
                          : source->CreateStoreFits(t.GetSrcKey(), value.Value()) == vrmSUCCESS;
  if (!stored) return FailAction(valueText, fail);
  // Coming after the store, a CHANGE record quotes the new value. An ADD record names the keyword
  // alone.
  if (AddHistory(add ? "ADD" : "CHANGE", source, t.GetSrcKey(), t.GetSrcKey()) != SUCCESS)
    return FailAction(valueText, fail);
  return SUCCESS;
}

utilSTAT ftuFTT::HandleActionAdd(ovrmFITS& fits, ftuTRANSLATION& t) {
  // HandleActionAddChange returns SUCCESS for a tolerated failure too. The flag must be cleared
  // first, or one tolerated in an earlier action would keep this one from being counted.
  actionTolerated_ = false;
  if (HandleActionAddChange(fits, t, ftuADD) == FAILURE) return FAILURE;
  // A failure that tolerant mode passed over was not carried out.
  if (actionTolerated_) return SUCCESS;
  Log(3, utilLOG_LOC, "Successfully Executed action: Add.");
  IncNoOfTransCount();
  return SUCCESS;
}

utilSTAT ftuFTT::HandleActionChange(ovrmFITS& fits, ftuTRANSLATION& t) {
  actionTolerated_ = false;
  if (HandleActionAddChange(fits, t, ftuCHANGE) == FAILURE) return FAILURE;
  // The other handlers need no such test, because they return the result of FailAction or
  // HandleActionSkip directly and so never reach their own counting.
  if (actionTolerated_) return SUCCESS;
  Log(3, utilLOG_LOC, "Successfully Executed action: Change.");
  IncNoOfTransCount();
  return SUCCESS;
}

// Removes the keywords in one header that match a pattern. No value is generated, so no plug-in
// text can arise and failures go straight to HandleActionSkip. A pattern that matches nothing is a
// success and is counted.
utilSTAT ftuFTT::HandleActionRemove(ovrmFITS& fits, ftuTRANSLATION& t) {
  const char* fail = "Problem occurred performing action: Remove.";
  Log(3, utilLOG_LOC, "Executing action: Remove.");
  Log(3, utilLOG_LOC, "Removing keyword(s) with pattern: %s from header: %d.", t.GetSrcKey(),
      t.GetSrcHdr());
  ovrmFITS* header = Header(fits, t.GetSrcHdr());
  if (header == nullptr) return HandleActionSkip(fail);
  ovrmKEYW_FILTER filter(nullptr, nullptr, nullptr);
  if (filter.AddFilter(t.GetSrcKey(), vrmANY_CLASS) != vrmSUCCESS ||
      header->ExtractKeywords(false, &filter) != vrmSUCCESS)
    return HandleActionSkip(fail);
  if (header->NoOfExtractedKeywords() > 0) {
    // Room for 6000 lines is taken from the heap, as it would be a heavy load for the stack. The
    // loop works on these copies, so removing keywords does not disturb the list.
    std::unique_ptr<vrmKEYW_LINE[]> fields(new vrmKEYW_LINE[MAX_EXTRACTED]);
    int count = 0;
    if (vrmSplit(",", header->GetExtractBuffer(), MAX_EXTRACTED, fields.get(), &count,
                 ErrStack()) != vrmSUCCESS)
      return HandleActionSkip(fail);
    // The first field is the count.
    for (int i = 1; i < count; ++i) {
      char keyword[VALUE_SIZE];
      int position = 0;
      if (vrmGetNextField(fields[i], VALUE_SIZE - 1, keyword, &position, ErrStack()) != vrmSUCCESS)
        return HandleActionSkip(fail);
      vrmTrimString(keyword, " \t\n");
      // A broad pattern may match a protected keyword; it is passed over and the rest are still
      // removed.
      if (!AllowKeyRemove(keyword)) continue;
      Log(4, utilLOG_LOC, "Removing keyword: %s.", keyword);
      // A failure here leaves the keywords of earlier rounds removed.
      if (AddHistory("REMOVE", header, keyword, keyword) != SUCCESS ||
          header->RemoveKeyword(keyword) != vrmSUCCESS)
        return HandleActionSkip(fail);
    }
  }
  Log(3, utilLOG_LOC, "Successfully Executed action: Remove.");
  // Counts one action, however many keywords it removed.
  IncNoOfTransCount();
  return SUCCESS;
}
