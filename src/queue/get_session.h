// The get-and-compare session: instead of putting the message the script
// describes, it gets a message from the queue and checks it against that
// description: the descriptor fields the script named against the got
// descriptor, and, when the script has headers or data, the composed bytes
// against the got bytes. The outcome is run.exitCode: 0 passed, 1 failed or
// different, 2033 queue empty, 2080 a truncation left unresolved, or the
// reason code of another MQGET warning.
#pragma once

#include <cstdint>

namespace vexa {

// Connect, open, settle, copy, get duplicateCount times, compare the last
// message got, close. Failures of the calls set exitCode and the session goes
// on; no commit or back-out is made here. Returns exitCode.
std::int32_t RunGetSession();

// duplicateCount rounds of: the expected descriptor over the get descriptor,
// then GetMessage for as long as it asks to be repeated. A round whose last
// get delivers the whole message leaves exitCode as the round found it, so a
// truncation that the repeated get resolves is no failure of its own.
void GetMessages();

// One MQGET into the receive buffer with messageLength as its length, with
// its lines. A truncated message (2080) grows the receive buffer to the
// message's length and sets session.retry. Returns exitCode.
std::int32_t GetMessage();

// Compares each descriptor field that the script named, in the descriptor's
// order, and prints the comparison at debug level 1. A difference sets
// exitCode to 1.
void CompareDescriptors();

// Compares the composed message (session.expectedLength bytes of `expected`)
// with the got one (session.gotLength bytes of `got`). A difference sets
// exitCode to 1.
void CompareBodies(const std::uint8_t* expected, const std::uint8_t* got);

// Line printers of the descriptor comparison, silent unless debugLevel is 1.
// "File" lines carry the expected (script) value, "Queue" lines the got one.
void ShowFieldText(const char* label, const std::uint8_t* expected, const std::uint8_t* got, int width);
void ShowFieldHex(const char* label, const std::uint8_t* expected, const std::uint8_t* got, int width);
void ShowFieldNumber(const char* label, std::int32_t expected, std::int32_t got);
void ShowFieldSame();
// Also sets exitCode to 1, at every debug level.
void ShowFieldDifferent();

}  // namespace vexa
