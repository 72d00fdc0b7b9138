/* Public interface of the tavrik audio parser module.
 *
 * Kernel code hands tavrik_open a whole audio file held in memory and gets a
 * record describing its samples (or a result code); tavrik_to_stereo16 turns
 * a parsed 8/16-bit record into interleaved stereo signed 16-bit at 44100 Hz.
 * Compiles as C99 and as C++. */
#ifndef TAVRIK_TAVRIK_H
#define TAVRIK_TAVRIK_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Version of the module, its headers and the installed kit (the sysroot's
 * share/tavrik/module-flags and lib/pkgconfig/tavrik.pc are made from it). */
#define TAVRIK_VERSION "1.0.0"

/* Exports use the plain i386 stack convention. Module code (HOST_MODULE_SOURCE
 * defined by the module flags) is built with it; every other caller, hosted
 * or freestanding, gets regparm(0) on these prototypes and on tavrik_parse_fn,
 * so a kernel compiled with -mregparm=N calls them right (host.h, HOST_CALL). */
#if defined(__i386__) && !defined(HOST_MODULE_SOURCE)
#define TAVRIK_CALL __attribute__((regparm(0)))
#else
#define TAVRIK_CALL
#endif

#if defined(__GNUC__)
#define TAVRIK_API __attribute__((visibility("default"))) TAVRIK_CALL
#else
#define TAVRIK_API
#endif

/* Result codes: 0 is success. */
enum {
  TAVRIK_OK = 0,
  TAVRIK_ERR_NULL = 1,
  TAVRIK_ERR_TOO_SMALL = 2,
  TAVRIK_ERR_BAD_MAGIC = 3,
  TAVRIK_ERR_UNSUPPORTED_FORMAT = 4,
  TAVRIK_ERR_UNSUPPORTED_ENCODING = 5,
  TAVRIK_ERR_BAD_HEADER = 6,
  TAVRIK_ERR_NO_DATA = 7,
  TAVRIK_ERR_TRUNCATED = 8, /* has a message; never returned */
  TAVRIK_ERR_NO_MEMORY = 9
};

/* Format type codes. */
enum {
  TAVRIK_FMT_UNKNOWN = 0,
  TAVRIK_FMT_WAV = 1,
  TAVRIK_FMT_OGG = 2,
  TAVRIK_FMT_MP3 = 3,
  TAVRIK_FMT_FLAC = 4,
  TAVRIK_FMT_RAW_PCM = 5
};

/* Frames per second of every tavrik_to_stereo16 output. */
enum { TAVRIK_OUTPUT_RATE = 44100 };

/* One parsed stream. The layout is shared with separately built callers. */
typedef struct tavrik_info {
  int32_t format;           /* format type code; 0 until a reader fills it */
  uint16_t channels;        /* interleaved channels, as declared */
  uint32_t sample_rate;     /* frames per second, as declared */
  uint16_t bits_per_sample; /* 16 whenever the module converted the samples */
  const uint8_t *data;      /* first sample byte: borrowed or owned */
  uint32_t data_size;       /* sample bytes at data */
  int32_t owns_data;        /* 1: host-heap block released by tavrik_close */
} tavrik_info;

/* A format reader: input bytes, their count, the record to fill. */
typedef TAVRIK_CALL int32_t (*tavrik_parse_fn)(const uint8_t *buffer, uint32_t size, tavrik_info *info);

TAVRIK_API int32_t tavrik_open(const uint8_t *buffer, uint32_t size, tavrik_info *info);
TAVRIK_API void tavrik_close(tavrik_info *info);
TAVRIK_API const char *tavrik_result_str(int32_t code);
TAVRIK_API const char *tavrik_format_name(uint32_t type);
/* New host-heap buffer of *out_size bytes (interleaved L/R, 44100 Hz), freed
 * by the caller with kfree; null on refusal, *out_size then untouched. */
TAVRIK_API int16_t *tavrik_to_stereo16(const tavrik_info *info, uint32_t *out_size);

/* Pin the i386 layout (natural alignment). A negative array size fails the
 * build in C99 and C++ alike. */
#if defined(__i386__)
#define TAVRIK_LAYOUT_CHECK(name, cond) typedef char tavrik_layout_##name[(cond) ? 1 : -1]
TAVRIK_LAYOUT_CHECK(size, sizeof(tavrik_info) == 28);
TAVRIK_LAYOUT_CHECK(format, offsetof(tavrik_info, format) == 0);
TAVRIK_LAYOUT_CHECK(channels, offsetof(tavrik_info, channels) == 4);
TAVRIK_LAYOUT_CHECK(sample_rate, offsetof(tavrik_info, sample_rate) == 8);
TAVRIK_LAYOUT_CHECK(bits, offsetof(tavrik_info, bits_per_sample) == 12);
TAVRIK_LAYOUT_CHECK(data, offsetof(tavrik_info, data) == 16);
TAVRIK_LAYOUT_CHECK(data_size, offsetof(tavrik_info, data_size) == 20);
TAVRIK_LAYOUT_CHECK(owns_data, offsetof(tavrik_info, owns_data) == 24);
#undef TAVRIK_LAYOUT_CHECK
#endif

#ifdef __cplusplus
}
#endif

#endif /* TAVRIK_TAVRIK_H */
