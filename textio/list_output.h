// List output: one output record (one line) from a short list of items, each
// in the fixed field of its kind, ended by CR LF and handed to the platform
// with one write (a console record before the call returns, a file unit's
// records in blocks of whole records).
//
//   text     the bytes as given, trailing blanks kept; one blank first when
//            the text opens the record
//   integer  12 characters, right-aligned             ("        1000")
//   real     15 characters, fixed or exponent form    ("  0.6931472    ", "  9.9999994E-02")
//
// The fields are formed by list_field.h.
//
// A refused write ends the run with report 38 (reason line first); a record
// that reached a regular file only in part is taken back first, so the file
// keeps whole lines.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "textio/list_field.h"

namespace lagsf {

struct OutputItem {
  enum class Kind { kText, kInteger, kReal };
  Kind kind;
  std::string_view text;
  std::int32_t integer = 0;
  float real = 0.0f;

  static OutputItem Text(std::string_view t) { return {Kind::kText, t, 0, 0.0f}; }
  static OutputItem Integer(std::int32_t v) { return {Kind::kInteger, {}, v, 0.0f}; }
  static OutputItem Real(float v) { return {Kind::kReal, {}, 0, v}; }
};

inline constexpr std::size_t kMaxRecordLength = 80;

// The record text (without CR LF) that ListOutput would write.
std::string composeListRecord(std::initializer_list<OutputItem> items);

// Writes one record on `unit` (the console output unit -1, connected at first
// use, or a connected unit). A console record and its CR LF have been passed
// to the platform when the call returns; a file unit's record is held whole
// and written with the block it belongs to, at the latest when the unit is
// closed, a console record is written or a report is made (held_records.h).
// A refused write ends the run with report 38.
void ListOutput(std::int32_t unit, std::initializer_list<OutputItem> items);

// Writes one record already formed, its CR LF included, exactly as ListOutput
// writes the record it forms (the table's lines, formed by list_field.h).
void OutputRecord(std::int32_t unit, std::string_view record);

}  // namespace lagsf
