// The script reader: records one by one, offered by DispatchRecord to the
// section handlers in a fixed order that the section flags guard.
#pragma once

#include <string_view>

#include "headers/keyword_set.h"

namespace vexa {

// Reads records from run.input until the end of input, dispatching each.
// A record is a whole line, however long; a carriage return directly before
// the line feed is dropped. A script that cannot be read to its end ends the
// run: "\nThe script could not be read: " and the cause, exit code 1. Returns
// the run mode.
int ReadScript(int runMode);

// Offers one record (its line end included when it had one) to the steps of
// the grammar; ends the run when no step takes it.
void DispatchRecord(std::string_view record, int runMode);

// Recognises a header keyword, starts its structure and answers true.
bool RecogniseHeaderKeyword(std::string_view record, int runMode);
// Recognises a PCF parameter keyword, starts its structure and answers true.
bool RecognisePcfKeyword(std::string_view record, int runMode);

// What a field keyword that was taken does to the grammar.
void ApplyKeywordGrammar(Grammar grammar);

// Section flag changes when a data section opens or closes.
void ApplyStartDataTransition();
void ApplyEndDataTransition();

}  // namespace vexa
