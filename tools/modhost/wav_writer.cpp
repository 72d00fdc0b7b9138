// Canonical WAV output for modhost wav, the tests and the benchmark.
#include "wav_writer.h"

#include <errno.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace modhost {

namespace {

constexpr uint16_t kS16Bits = 16;
constexpr uint32_t kFmtBodySize = 16;
constexpr uint32_t kHeaderSize = 44;                 // RIFF + fmt chunk + data chunk header
// A RIFF size counts what follows the 8 bytes of "RIFF" and the size field itself, so this is 36,
// and 1000 data bytes give 1036.
constexpr uint32_t kRiffSizeBase = kHeaderSize - 8;  // RIFF size without the data bytes

void put_id(std::vector<uint8_t> *out, const char *id) { out->insert(out->end(), id, id + 4); }

// Lowest byte first, whatever the host's byte order: 44100 (0xAC44) at width 4 becomes 44 AC 00
// 00. A width above 4 would shift a 32-bit value too far.
void put_le(std::vector<uint8_t> *out, uint32_t value, int width) {
  for (int i = 0; i < width; ++i) out->push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

namespace {

// The 44 bytes in front of data_size sample bytes.
std::vector<uint8_t> wav_header(uint32_t data_size, uint16_t channels, uint32_t sample_rate,
                                uint16_t audio_format, uint16_t bits) {
  // Bytes per frame, one sample for each channel: 16-bit stereo gives 2 * 2 = 4, and at 44100 Hz a
  // ByteRate of 176400.
  const uint32_t block_align = channels * (bits / 8u);
  std::vector<uint8_t> out;
  // Room for the samples too, so canonical_wav appends them without a reallocation.
  out.reserve(kHeaderSize + data_size);
  put_id(&out, "RIFF");
  put_le(&out, kRiffSizeBase + data_size, 4);
  put_id(&out, "WAVE");
  put_id(&out, "fmt ");
  put_le(&out, kFmtBodySize, 4);
  put_le(&out, audio_format, 2);
  put_le(&out, channels, 2);
  put_le(&out, sample_rate, 4);
  put_le(&out, sample_rate * block_align, 4);  // ByteRate
  put_le(&out, block_align, 2);
  put_le(&out, bits, 2);
  put_id(&out, "data");
  put_le(&out, data_size, 4);
  return out;
}

// Drops a trailing part of a sample: 7 bytes at 16 bits become 6. bits must be at least 8, or the
// divisor is zero.
uint32_t whole_samples(uint32_t byte_count, uint16_t bits) {
  return byte_count - byte_count % (bits / 8u);
}

}  // namespace

std::vector<uint8_t> canonical_wav(const void *samples, uint32_t byte_count, uint16_t channels,
                                   uint32_t sample_rate, uint16_t audio_format, uint16_t bits) {
  const uint32_t data_size = whole_samples(byte_count, bits);
  std::vector<uint8_t> out = wav_header(data_size, channels, sample_rate, audio_format, bits);
  const uint8_t *bytes = static_cast<const uint8_t *>(samples);
  // With no data the pointer is left alone, so samples may be null then.
  if (data_size != 0) out.insert(out.end(), bytes, bytes + data_size);
  return out;
}

std::vector<uint8_t> canonical_wav(const void *samples, uint32_t byte_count, uint16_t channels,
                                   uint32_t sample_rate) {
  return canonical_wav(samples, byte_count, channels, sample_rate, kWavFormatPcm, kS16Bits);
}

bool write_wav_stream(FILE *stream, const std::string &name, const void *samples,
                      uint32_t byte_count, uint16_t channels, uint32_t sample_rate,
                      std::string *error) {
  const std::vector<uint8_t> file = canonical_wav(samples, byte_count, channels, sample_rate);
  const bool written = fwrite(file.data(), 1, file.size(), stream) == file.size();
  // Flushing here brings out errors on bytes still in the stdio buffer while they can still be
  // reported.
  if (!written || fflush(stream) != 0) {
    *error = name + ": write error";
    return false;
  }
  return true;
}

namespace {

// The temporary file a write is under way in, removed if a signal ends the
// process first (unlink is safe in a handler).
char g_partial_path[4096];

void remove_partial_and_die(int signal) {
  unlink(g_partial_path);
  ::signal(signal, SIG_DFL);
  // The signal is blocked while its handler runs, so this one is delivered on return, and the
  // default action then ends the process with the signal's own status.
  raise(signal);
}

constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

// Writes all of bytes; false with errno set.
bool write_all(int fd, const uint8_t *bytes, size_t size) {
  while (size != 0) {
    // write may take only part of the bytes; the loop goes on from where it stopped. An
    // interrupted call is retried, and a zero return becomes EIO so that the loop cannot spin and
    // the caller has a cause to print.
    const ssize_t done = write(fd, bytes, size);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {
      if (done == 0) errno = EIO;
      return false;
    }
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

}  // namespace

// The temporary path and the signal actions belong to the whole process, so two calls must not
// overlap.
bool write_wav_file(const std::string &path, const void *samples, uint32_t byte_count,
                    uint16_t channels, uint32_t sample_rate, std::string *error) {
  // Written beside the target and renamed over it only once whole and on
  // disk: a failed write leaves the old file as it was.
  const std::string partial = path + ".partial-XXXXXX";
  if (partial.size() >= sizeof g_partial_path) {
    *error = path + ": path too long";
    return false;
  }
  memcpy(g_partial_path, partial.c_str(), partial.size() + 1);
  // mkstemp puts the real name into g_partial_path, where the handler, rename and unlink all find
  // it.
  const int fd = mkstemp(g_partial_path);
  if (fd < 0) {
    *error = path + ": " + strerror(errno);
    return false;
  }
  struct sigaction old_actions[sizeof kEndingSignals / sizeof kEndingSignals[0]];
  struct sigaction action = {};
  action.sa_handler = remove_partial_and_die;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
    sigaction(kEndingSignals[i], &action, &old_actions[i]);

  // The mask can only be read by setting it, hence the second call. mkstemp creates the file
  // private to its owner; fchmod below gives it the usual mode, 0644 under a mask of 022.
  const mode_t mask = umask(0);
  umask(mask);
  const uint32_t data_size = whole_samples(byte_count, kS16Bits);
  const std::vector<uint8_t> header =
      wav_header(data_size, channels, sample_rate, kWavFormatPcm, kS16Bits);
  const char *failed = nullptr;
  if (fchmod(fd, 0666 & ~mask) != 0 || !write_all(fd, header.data(), header.size()) ||
      !write_all(fd, static_cast<const uint8_t *>(samples), data_size)) {
    failed = "write error";
  } else if (fsync(fd) != 0) {
    failed = "write error (fsync)";
  }
  // Saved before close can overwrite it; a later failure replaces it only if nothing failed
  // earlier.
  int cause = errno;
  if (close(fd) != 0 && failed == nullptr) failed = "write error (close)", cause = errno;
  if (failed == nullptr && rename(g_partial_path, path.c_str()) != 0) {
    failed = "could not put the file in place", cause = errno;
  }
  if (failed != nullptr) {
    *error = path + ": " + failed + ": " + strerror(cause) + "; " + path + " left as it was";
    unlink(g_partial_path);
  }
  const bool ok = failed == nullptr;
  // Restored only after the rename or unlink, so a signal before that still removes the partial
  // file.
  for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
    sigaction(kEndingSignals[i], &old_actions[i], nullptr);
  return ok;
}

}  // namespace modhost
