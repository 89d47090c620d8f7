// The section flags: the booleans that make up the script's grammar. Which
// record may come next depends only on them.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

#include "base/structures.h"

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

  // One flag per structure kind, by the kind's index: that structure is open
  // for field keywords.
  bool in[kStructureKinds] = {};

  // The structure flag of a kind.
  bool& In(StructureKind kind) { return in[Index(kind)]; }
  bool In(StructureKind kind) const { return in[Index(kind)]; }
  // Clears every structure flag.
  void ClearStructureFlags() {
    for (bool& flag : in) flag = false;
  }
};

// Every section flag clear, from which a transition that closes everything
// starts.
inline constexpr SectionFlags kNoSectionFlags = [] {
  SectionFlags none;
  none.optionsPossible = false;
  none.testStartExpected = false;
  return none;
}();
static_assert(std::bit_cast<std::array<std::uint8_t, sizeof(SectionFlags)>>(kNoSectionFlags) ==
                  std::array<std::uint8_t, sizeof(SectionFlags)>{},
              "kNoSectionFlags clears a flag whose default is set");

}  // namespace vexa
