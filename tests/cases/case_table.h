// The one table of named module cases: each case is an input (a file for
// tavrik_open, or a record for tavrik_to_stereo16, or values to look up) with
// every answer the shipped tavrik.o must give: result code, record, console
// lines, stereo result and heap traffic. The table-driven tests assert these
// answers against the module; case_pack serializes the inputs into the case
// pack, writes the expected transcript from the answers and the fuzz seeds
// from the inputs.
#pragma once

#include <stdint.h>

#include <string>
#include <utility>
#include <vector>

#include "case_pack_format.h"
#include "tavrik.h"

namespace cases {

// What tavrik_open leaves in the record.
enum class RecordState {
  kUntouched,  // as before the call
  kCleared,    // all zero
  kFilled,     // the fields below
};

struct ExpectedRecord {
  RecordState state = RecordState::kCleared;
  uint16_t channels = 0;
  uint32_t rate = 0;
  uint16_t bits = 0;
  bool owned = false;        // data is a block of the module's, owns_data 1
  uint32_t data_offset = 0;  // borrowed data: its offset in the input
  uint32_t data_size = 0;
  std::vector<uint8_t> data;  // the data_size bytes at data (not kept for sparse inputs)
};

// What tavrik_to_stereo16 gives: nothing when it is not called (a failed
// open), else a buffer of out_size bytes holding these samples, or null.
struct ExpectedStereo {
  bool called = false;
  // Stated by the row: the module refuses the record (null back, out_size
  // unwritten, nothing allocated).
  bool refused = false;
  bool converted = false;
  uint32_t out_size = 0;
  std::vector<int16_t> samples;  // left, right, left, right, ...
};

struct Case {
  std::string name;
  CaseKind kind = kOpen;
  uint8_t flags = 0;
  // kOpen: the file; kRecord: the sample bytes the record points at.
  std::vector<uint8_t> input;
  // When non-zero, the input is this long: `input` is its start and zero
  // bytes follow (the 2 GiB case). Such a case stays out of the pack.
  uint32_t sparse_size = 0;
  std::string fixture;          // the file of tests/data the input was read from
  uint32_t open_fail_at = 0;    // kmalloc call refused during tavrik_open
  uint32_t stereo_fail_at = 0;  // kmalloc call refused during tavrik_to_stereo16
  // kRecord: the record's fields; data points at `input`.
  uint16_t channels = 0;
  uint16_t bits = 0;
  uint32_t rate = 0;
  uint32_t data_size = 0;
  // kLookup: values and the texts they must give.
  std::vector<std::pair<int32_t, std::string>> result_strs;
  std::vector<std::pair<uint32_t, std::string>> format_names;

  // The answers.
  int32_t code = TAVRIK_OK;
  std::vector<std::string> console;  // lines tavrik_open prints
  ExpectedRecord record;
  ExpectedStereo stereo;
  uint32_t open_kmallocs = 0;
  uint32_t stereo_kmallocs = 0;

  bool in_pack() const { return sparse_size == 0; }
};

// Every case, in a fixed order; names are unique.
const std::vector<Case> &table();

// The text tavrik_result_str gives for a code.
std::string result_text(int32_t code);

}  // namespace cases
