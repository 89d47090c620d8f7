// The section flags of the run, and the structure flag of each kind.
#include "base/run_context.h"

namespace vexa {

namespace {

constexpr bool SectionFlags::*kStructureFlag[kStructureKinds] = {
    &SectionFlags::inMQMD,   &SectionFlags::inMQMDE,  &SectionFlags::inMQDLH,  &SectionFlags::inMQIIH,
    &SectionFlags::inMQCIH,  &SectionFlags::inMQRMH,  &SectionFlags::inMQWIH,  &SectionFlags::inMQSAPH,
    &SectionFlags::inMQRFH,  &SectionFlags::inMQRFH2, &SectionFlags::inMQCFH,  &SectionFlags::inMQCFIN,
    &SectionFlags::inMQCFST, &SectionFlags::inMQCFIL, &SectionFlags::inMQCFSL,
};

}  // namespace

bool& SectionFlags::In(StructureKind kind) { return this->*kStructureFlag[Index(kind)]; }

void SectionFlags::ClearStructureFlags() {
  for (bool SectionFlags::*flag : kStructureFlag) this->*flag = false;
}

}  // namespace vexa
