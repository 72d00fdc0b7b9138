/*
 * Builds identity-mapped PAE page tables, switches paging on and changes page protections
 * afterwards. init fills one directory for memory up to 1 GiB, and protect and access_of reach
 * their entries through it. map_uncached starts from g_pdpt instead and adds directories and
 * tables as needed for addresses above that memory. Tables come from page_pool, which must be
 * initialised first, and are written through their physical addresses, which the identity mapping
 * keeps valid once paging is on.
 */
#include "paging.h"

#include "boot_only.h"
#include "cpu.h"
#include "page_pool.h"
#include "verdict.h"

extern "C" char __kernel_start[], __kernel_text_end[], __kernel_rodata_end[];
extern "C" char boot_stack_guard[];  // boot.S: the page above the kernel's stack

namespace paging {
namespace {

constexpr uint64_t kPresent = 1u << 0;
constexpr uint64_t kWritable = 1u << 1;
constexpr uint64_t kWriteThrough = 1u << 3;
constexpr uint64_t kCacheDisable = 1u << 4;
constexpr uint64_t kNoExecute = 1ull << 63;
constexpr uint64_t kAddressMask = 0x000FFFFFFFFFF000ull;
constexpr uint32_t kPageTableSpan = 512 * page_pool::kPageSize;  // 2 MiB
constexpr uint32_t kMaxMemory = 1u << 30;                        // one page directory

alignas(32) uint64_t g_pdpt[4];
alignas(4096) uint64_t g_directory[512];
uint32_t g_mem_end = 0;
bool g_enabled = false;

// Valid only below g_mem_end, where init has given every 2 MiB a table; callers check that first.
// Address 0x00403000 uses directory entry 2 and table entry 3.
uint64_t *entry_of(uint32_t address) {
  const uint64_t pde = g_directory[address / kPageTableSpan];
  uint64_t *table = reinterpret_cast<uint64_t *>(static_cast<uint32_t>(pde & kAddressMask));
  return &table[(address / page_pool::kPageSize) % 512];
}

uint64_t bits_of(Access access) {
  switch (access) {
    case Access::kNone:
      return 0;
    case Access::kCode:
      return kPresent;
    case Access::kConst:
      return kPresent | kNoExecute;
    case Access::kData:
      return kPresent | kWritable | kNoExecute;
  }
  return 0;
}

}  // namespace

BOOT_ONLY void init(uint32_t mem_end) {
  uint32_t a, b, c, d;
  cpu::cpuid(0x80000000, &a, &b, &c, &d);
  uint32_t ext_d = 0;
  // Leaf 0x80000000 reports the highest extended leaf, so the feature leaf is read only if it
  // exists; otherwise ext_d stays 0 and the NX test fails.
  if (a >= 0x80000001) cpu::cpuid(0x80000001, &a, &b, &c, &ext_d);
  if (!(ext_d & (1u << 20))) fatal("the CPU offers no NX bit (QEMU needs -cpu max)");

  if (mem_end > kMaxMemory) mem_end = kMaxMemory;
  g_mem_end = mem_end & ~(page_pool::kPageSize - 1);
  const uint32_t tables = (g_mem_end + kPageTableSpan - 1) / kPageTableSpan;
  for (uint32_t t = 0; t < tables; ++t) {
    const uint32_t table = page_pool::take(1);
    if (table == 0) fatal("no room for the page tables");
    g_directory[t] = table | kPresent | kWritable;
  }
  // Present is the only flag set here: in a PAE PDPT entry the writable bit is reserved, and
  // setting it would fault when CR3 is loaded.
  g_pdpt[0] = reinterpret_cast<uint32_t>(g_directory) | kPresent;

  // Starts at the second page, so page 0 stays unmapped and null accesses fault. The calls below
  // then narrow parts of this range; run earlier, they would be overwritten by it.
  protect(page_pool::kPageSize, g_mem_end - page_pool::kPageSize, Access::kData);
  const uint32_t kstart = reinterpret_cast<uint32_t>(__kernel_start);
  const uint32_t text_end = reinterpret_cast<uint32_t>(__kernel_text_end);
  const uint32_t rodata_end = reinterpret_cast<uint32_t>(__kernel_rodata_end);
  protect(kstart, text_end - kstart, Access::kCode);
  protect(text_end, rodata_end - text_end, Access::kConst);
  protect(reinterpret_cast<uint32_t>(boot_stack_guard), page_pool::kPageSize, Access::kNone);

  cpu::set_cr4(cpu::cr4() | cpu::kCr4Pae);
  // NXE must be on before paging starts, because without it bit 63 of an entry is reserved and
  // using such a page faults.
  cpu::wrmsr(cpu::kMsrEfer, cpu::rdmsr(cpu::kMsrEfer) | cpu::kEferNxe);
  cpu::set_cr3(root());
  cpu::set_cr0(cpu::cr0() | cpu::kCr0Pg | cpu::kCr0Wp);
  g_enabled = true;
}

void protect(uint32_t start, uint32_t bytes, Access access) {
  if (bytes == 0) return;
  const uint32_t first = start & ~(page_pool::kPageSize - 1);
  // Every page the range touches is changed whole: 2 bytes at 0x1FFF affect pages 0x1000 and
  // 0x2000.
  const uint32_t last = (start + bytes - 1) & ~(page_pool::kPageSize - 1);
  for (uint32_t page = first;; page += page_pool::kPageSize) {
    if (page < g_mem_end) {
      *entry_of(page) = access == Access::kNone ? 0 : page | bits_of(access);
      if (g_enabled) cpu::invlpg(page);
    }
    // Testing for the last page here, not with page <= last above, lets a range end at 0xFFFFF000
    // without page wrapping to 0 and looping forever.
    if (page == last) break;
  }
}

Access access_of(uint32_t address) {
  if (address >= g_mem_end) return Access::kNone;
  const uint64_t e = *entry_of(address);
  if (!(e & kPresent)) return Access::kNone;
  // Writable is tested first because data and constants both carry the NX bit.
  if (e & kWritable) return Access::kData;
  return (e & kNoExecute) ? Access::kConst : Access::kCode;
}

volatile void *map_uncached(uint64_t physical, uint32_t bytes) {
  // Refuses empty ranges, ones that start in memory init has mapped, and ones that run past 4 GiB.
  if (bytes == 0 || physical < g_mem_end || physical + bytes - 1 > 0xFFFFFFFFull) return nullptr;
  const uint32_t start = static_cast<uint32_t>(physical);
  const uint32_t first = start & ~(page_pool::kPageSize - 1);
  const uint32_t last = (start + bytes - 1) & ~(page_pool::kPageSize - 1);
  for (uint32_t page = first;; page += page_pool::kPageSize) {
    // For page 0xFEBC0000 this is PDPT entry 3, then directory entry 501 and table entry 448.
    uint64_t &pdpte = g_pdpt[page >> 30];
    if (!(pdpte & kPresent)) {
      const uint32_t directory = page_pool::take(1);
      if (directory == 0) return nullptr;
      pdpte = directory | kPresent;
      cpu::set_cr3(root());  // PAE loads the four PDPT entries with CR3
    }
    uint64_t *directory = reinterpret_cast<uint64_t *>(static_cast<uint32_t>(pdpte & kAddressMask));
    uint64_t &pde = directory[(page / kPageTableSpan) % 512];
    if (!(pde & kPresent)) {
      const uint32_t table = page_pool::take(1);
      if (table == 0) return nullptr;
      pde = table | kPresent | kWritable;
    }
    uint64_t *table = reinterpret_cast<uint64_t *>(static_cast<uint32_t>(pde & kAddressMask));
    table[(page / page_pool::kPageSize) % 512] =
        page | kPresent | kWritable | kWriteThrough | kCacheDisable | kNoExecute;
    cpu::invlpg(page);
    if (page == last) break;
  }
  // The offset within the first page is kept, so physical need not be page-aligned.
  return reinterpret_cast<volatile void *>(start);
}

uint32_t root() { return reinterpret_cast<uint32_t>(g_pdpt); }

}  // namespace paging
