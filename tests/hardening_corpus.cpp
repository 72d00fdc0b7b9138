/*
 * Reads test inputs from two folders into memory, one CorpusFile per file, seeds first and WAV
 * fixtures after them.
 */
#include "hardening_corpus.h"

#include <algorithm>
#include <filesystem>

#include "modhost.h"

namespace hardening {
namespace {

std::vector<CorpusFile> load_folder(const std::string &folder, const std::string &label,
                                    const std::string &extension) {
  std::vector<CorpusFile> files;
  std::error_code error;
  // With the error_code overload, a folder that cannot be opened gives an empty list instead of an
  // exception.
  for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
    if (!entry.is_regular_file()) continue;
    if (!extension.empty() && entry.path().extension() != extension) continue;
    CorpusFile file;
    file.name = label + "/" + entry.path().filename().string();
    std::string read_error;
    // An unreadable file is left out without a message.
    if (modhost::read_file(entry.path().string(), &file.bytes, &read_error)) {
      files.push_back(std::move(file));
    }
  }
  // Directory order is unspecified; sorting keeps a file's index, and so any seed derived from it,
  // stable.
  std::sort(files.begin(), files.end(),
            [](const CorpusFile &a, const CorpusFile &b) { return a.name < b.name; });
  return files;
}

}  // namespace

std::vector<CorpusFile> load_test_wavs() { return load_folder(TEST_DATA_DIR, "data", ".wav"); }

std::vector<CorpusFile> load_corpus() {
  std::vector<CorpusFile> files = load_folder(FUZZ_CORPUS_DIR "/open", "corpus", "");
  for (CorpusFile &file : load_test_wavs()) files.push_back(std::move(file));
  return files;
}

}  // namespace hardening
