// The run context: every run-wide record in one object. Each record keeps its
// name (run, settings, flags, composition, decode, dataSection, mqmdGiven,
// session) and its defaults in its declaration, so one assignment gives a
// fresh run, and a record added here cannot be missed by the reset.
#pragma once

#include "base/composition.h"
#include "base/data_section_state.h"
#include "base/decode_state.h"
#include "base/fields_given.h"
#include "base/queue_session.h"
#include "base/run_state.h"
#include "base/section_flags.h"
#include "base/settings.h"

namespace vexa {

struct RunContext {
  RunState run;
  RunSettings settings;
  SectionFlags flags;
  Composition composition;
  DecodeState decode;
  DataSectionState dataSection;
  MQMDFieldsGiven mqmdGiven;
  QueueSession session;
};

extern RunContext context;

// The records by their names.
inline constexpr RunState& run = context.run;
inline constexpr RunSettings& settings = context.settings;
inline constexpr SectionFlags& flags = context.flags;
inline constexpr Composition& composition = context.composition;
inline constexpr DecodeState& decode = context.decode;
inline constexpr DataSectionState& dataSection = context.dataSection;
inline constexpr MQMDFieldsGiven& mqmdGiven = context.mqmdGiven;
inline constexpr QueueSession& session = context.session;

// Starts a run from a clean context: every record to its defaults, the run
// mode and what depends on it, and a new message buffer of the default
// capacity. The program's start does this once; a test does it to begin a
// fresh run in the same process.
void ResetRunState(int runMode);

}  // namespace vexa
