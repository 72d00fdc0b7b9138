// The files the hardening tests replay: the fuzz seeds of fuzz/corpus/open
// and the WAV fixtures of tests/data.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace hardening {

struct CorpusFile {
  std::string name;  // "corpus/<file>" or "data/<file>"
  std::vector<uint8_t> bytes;
};

// Every regular file of both folders, in name order within each.
std::vector<CorpusFile> load_corpus();

// The tests/data/*.wav files only, in name order.
std::vector<CorpusFile> load_test_wavs();

}  // namespace hardening
