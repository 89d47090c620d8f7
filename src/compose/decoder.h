// The value decoder: turns the text of a keyword value or a data record into
// bytes, interpreting the hexadecimal, text and file delimiters, and holds the
// small services all composition code shares: the value area and its
// value-present test, the integer conversion and the field fill.
//
// Errors never come back to the caller: a decoding error prints its message,
// sets run.exitCode to 1 and ends the run through EndRun.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/run_context.h"

namespace vexa {

// ------------------------------------------------------------ keyword values

// Value area preparation: all zero bytes, then the first `blankCount` bytes
// (at most kValueAreaSize) set to blanks.
void PrepareValueArea(int blankCount);

// The value reader. Decodes the value that starts at record[position] into the
// value area: skips blanks and tabs, then reads up to the end of the record, a
// zero byte, a line feed, a tab, or a blank outside a text span. Text and file
// delimiters outside a hex span are taken out (the characters of a file
// reference are kept as plain text); hexadecimal spans are decoded. Returns
// the number of bytes written and leaves `position` on the character that
// ended the value. Bytes decoded from hexadecimal add to
// composition.structureLength. A value longer than the value area ends the run.
std::int32_t ReadValue(std::string_view record, std::size_t& position, int runMode);

// ReadValue from `offset` (clamped to the record's end), for the usual case of
// a value right after a keyword.
std::int32_t DecodeValue(std::string_view record, std::size_t offset, int runMode);

// The value-present test: the value area's first byte is not zero, or a
// hexadecimal digit was decoded.
bool ValuePresent();

// The value-present test for a handler about to apply the value: when it
// passes, the value-present flag is cleared and the answer is true.
bool TakePresentValue();

// The value area as text (its 600 bytes; conversions stop where they must).
std::string_view ValueAreaText();

// Integer conversion: leading white space skipped, one optional sign, decimal
// digits up to the first other character; no digits give 0; a number beyond
// the 32-bit range gives the largest or smallest 32-bit value. Never an error.
std::int32_t ToInteger(std::string_view text);

// Field fill: copies exactly `width` bytes (at most kValueAreaSize) of the value
// area into `field`, so a longer value is cut and a shorter one carries the
// area's preparation (blanks or zero bytes).
void CopyValueArea(std::uint8_t* field, int width);

// ------------------------------------------------------------- data records

// What DecodeData did.
struct DataDecodeResult {
  std::size_t written = 0;     // bytes written from out[0] on
  std::size_t next = 0;        // where to resume in the content; content.size() when all was read
  bool fileReference = false;  // it stopped just past a closing file delimiter
  std::string fileName;        // then: the file's name, exactly the characters between the delimiters
};

// Decodes the content of a data record from content[from] on, every character
// through the character step, writing at out[0], out[1], ... The caller has
// already cut the record at its line end and removed trailing blanks, tabs and
// line ends, and set up the record as a data record (BeginDataRecord).
//
// Plain text and text spans follow the text rule: a blank or tab is dropped
// while the blank-squeeze flag is set, any other character clears the flag;
// text spans, hexadecimal spans and file references may stay open at the end
// of the content and carry on in the next call.
//
// When a file reference closes, decoding stops just past its closing
// delimiter and the result says so, with the file's name. The caller then
// appends the `written` bytes, takes the file in (ReadIncludedFile, compose/included_file.h), decodes
// each of the file's lines through this same function (a line may hold a file
// reference of its own) and finally resumes this record by calling again with
// from = result.next.
//
// Every byte written adds one to composition.structureLength.
// REQUIRES: out has room for content.size() - from bytes (no character
// decodes to more than one byte).
DataDecodeResult DecodeData(std::string_view content, std::size_t from, std::uint8_t* out, int runMode);

// Start of a data record (or of an included file's line): outside a text span
// the blank-squeeze flag is set, so leading blanks and tabs are dropped.
void BeginDataRecord();

// End of a data section: the text span and the value-present flag are
// cleared; a hexadecimal span (and a pending nibble) stays as it is.
void ResetSpansAtEndData();

}  // namespace vexa
