// The section flags: the booleans that make up the script's grammar. Which
// record may come next depends only on them.
#pragma once

#include "base/structure_kind.h"

namespace vexa {

struct SectionFlags {
  bool optionsPossible = true;         // the first significant record may be OPTIONS
  bool optionsActive = false;          // inside the OPTIONS block
  bool testStartExpected = true;       // the next keyword must be TESTSTART
  bool testEndAccepted = false;        // TESTEND may come
  bool mqmdRequired = false;           // the record after TESTSTART must be MQMD
  bool headerKeywordsAllowed = false;  // header keywords may start a structure
  bool pcfKeywordsAllowed = false;     // PCF parameter keywords may start a structure
  bool firstMQMDActive = false;        // records may be fields of the test's put descriptor
  bool startDataAllowed = false;       // STARTDATA may come
  bool endDataExpected = false;        // ENDDATA may come
  bool inDataSection = false;          // between STARTDATA and ENDDATA
  bool rfh2InProgress = false;         // an MQRFH2 may take a further name/value element

  // One flag per structure kind: that structure is open for field keywords.
  bool inMQMD = false;
  bool inMQMDE = false;
  bool inMQDLH = false;
  bool inMQIIH = false;
  bool inMQCIH = false;
  bool inMQRMH = false;
  bool inMQWIH = false;
  bool inMQSAPH = false;
  bool inMQRFH = false;
  bool inMQRFH2 = false;
  bool inMQCFH = false;
  bool inMQCFIN = false;
  bool inMQCFST = false;
  bool inMQCFIL = false;
  bool inMQCFSL = false;

  // The structure flag of a kind.
  bool& In(StructureKind kind);
  // Clears every structure flag.
  void ClearStructureFlags();
};

}  // namespace vexa
