// Section layout: the image is three groups in a row (code, constants, data
// with NOBITS), each starting on limits.group_align so a host can protect
// each with one call; inside a group, sections keep their file order and
// their alignment.
#include "elf_constants.h"
#include "object_reader.h"

namespace elfcore {

namespace {
uint64_t align_up(uint64_t value, uint64_t alignment) {
  return alignment <= 1 ? value : (value + alignment - 1) & ~(alignment - 1);
}
}  // namespace

bool layout(const Object &object, const Limits &limits, uint32_t *offsets, Layout *out,
            const Sink &sink) {
  *out = Layout();
  for (uint32_t i = 0; i < object.section_count; ++i) offsets[i] = 0;
  uint64_t cursor = 0;
  Section last = section_at(object, 0);
  for (int g = 0; g < kGroupCount; ++g) {
    cursor = align_up(cursor, limits.group_align);
    out->group_start[g] = static_cast<uint32_t>(cursor);
    for (uint32_t i = 0; i < object.section_count; ++i) {
      const Section s = section_at(object, i);
      if (!is_allocated(s) || group_of(s) != g) continue;
      last = s;
      cursor = align_up(cursor, s.align);
      offsets[i] = static_cast<uint32_t>(cursor);
      cursor += s.size;
      if (cursor > limits.max_image) break;
    }
    if (cursor > limits.max_image) break;
    out->group_end[g] = static_cast<uint32_t>(cursor);
  }
  const uint64_t total = align_up(cursor, limits.group_align);
  if (cursor > limits.max_image || total > limits.max_image) {
    Report r = detail::section_report(Problem::kImageTooLarge, last);
    r.expected = limits.max_image;
    detail::emit(sink, r);
    return false;
  }
  if (total == 0) {
    detail::emit(sink, detail::blank_report(Problem::kNothingAllocated));
    return false;
  }
  out->size = static_cast<uint32_t>(total);
  return true;
}

void place(const Object &object, const uint32_t *offsets, uint8_t *image, uint32_t image_size) {
  for (uint32_t at = 0; at < image_size; ++at) image[at] = 0;
  const ByteReader file = detail::file_of(object);
  for (uint32_t i = 0; i < object.section_count; ++i) {
    const Section s = section_at(object, i);
    if (!is_allocated(s) || s.type == kShtNobits) continue;
    const ByteReader contents = file.sub(s.offset, s.size);
    // Both hold after parse and layout; checked so a misuse cannot write
    // past the image.
    if (contents.size() != s.size || offsets[i] > image_size || image_size - offsets[i] < s.size) {
      continue;
    }
    uint8_t *to = image + offsets[i];
    for (uint32_t k = 0; k < s.size; ++k) to[k] = contents.data()[k];
  }
}

}  // namespace elfcore
