/* The example host's module loader, in C99 for Linux: lays the allocated
 * sections out in one mapping at their alignments (NOBITS zeroed), binds
 * undefined symbols to services by exact name, applies R_386_32 (S + A) and
 * R_386_PC32 (S + A - P) with the addend read in place, and hands out
 * exports by name. It checks what keeps it inside the file and names every
 * unknown symbol; a real host refuses more (docs/host-contract.md, "What a
 * loader checks") and maps code, constants and data with protections of
 * their own, where this one maps all of it read, write and execute. */
#define _DEFAULT_SOURCE
#include "loader.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

/* Ends the calling function with -1, so it fits only functions that return int and have the module
   as m. Text beyond m->error is cut. */
#define FAIL(...) return snprintf(m->error, sizeof m->error, __VA_ARGS__), -1

/* Subtracts instead of adding because offset + bytes can wrap: 0xFFFFFFF0 + 0x20 gives 0x10, which
   would pass for a small range. */
static int fits(const mh_module *m, uint32_t offset, uint32_t bytes) {
  return offset <= m->size && bytes <= m->size - offset;
}

static int loaded(const Elf32_Shdr *s) { return (s->sh_flags & SHF_ALLOC) && s->sh_size != 0; }

/* Two passes: the first checks sections and assigns offsets, the second copies them once the total
   size is known and mapped. */
static int lay_out(mh_module *m) {
  uint32_t end = 0, i;
  for (i = 0; i < m->section_count; ++i) {
    const Elf32_Shdr *s = &m->sections[i];
    const uint32_t align = s->sh_addralign > 1 ? s->sh_addralign : 1;
    if (!loaded(s)) continue;
    /* The rounding mask below works only for powers of two. Offsets are aligned from the image
       start, which mmap aligns to a page, hence the 4096 limit. */
    if ((align & (align - 1)) || align > 4096) FAIL("section %u: alignment %u", i, align);
    if (s->sh_type != SHT_NOBITS && !fits(m, s->sh_offset, s->sh_size)) FAIL("section %u: outside the file", i);
    /* With end 10, alignment 16 and size 20, the section starts at 16 and end becomes 36. */
    end = ((end + align - 1) & ~(align - 1)) + s->sh_size;
    /* The extra 1 keeps a section at offset 0 distinct from one that is not loaded, whose entry
       stays 0. */
    m->address[i] = end - s->sh_size + 1; /* offset + 1 until mapped */
  }
  /* mmap refuses a length of 0. */
  m->image_size = end ? end : 1;
  m->image = mmap(NULL, m->image_size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  /* mh_unload tests image against null, so MAP_FAILED must not stay there. */
  if (m->image == MAP_FAILED) m->image = NULL;
  if (m->image == NULL) FAIL("no memory for the image");
  for (i = 0; i < m->section_count; ++i) {
    const Elf32_Shdr *s = &m->sections[i];
    if (m->address[i] == 0) continue;
    m->address[i] += (uint32_t)(uintptr_t)m->image - 1;
    if (s->sh_type != SHT_NOBITS) memcpy((void *)(uintptr_t)m->address[i], m->file + s->sh_offset, s->sh_size);
  }
  return 0; /* mmap gave zeroed pages: NOBITS is zero already */
}

/* Takes the first symbol table found. Symbols and names stay pointers into the file; only the
   value array is allocated. */
static int read_symbols(mh_module *m) {
  uint32_t i;
  for (i = 0; i < m->section_count; ++i) {
    const Elf32_Shdr *s = &m->sections[i], *names;
    if (s->sh_type != SHT_SYMTAB) continue;
    if (s->sh_entsize != sizeof(Elf32_Sym) || !fits(m, s->sh_offset, s->sh_size) || s->sh_link >= m->section_count)
      FAIL("bad symbol table");
    names = &m->sections[s->sh_link];
    /* The final byte must be NUL, so a name starting anywhere inside the table also ends inside
       it. The size is tested first because the index subtracts 1. */
    if (!fits(m, names->sh_offset, names->sh_size) || names->sh_size == 0 || m->file[names->sh_offset + names->sh_size - 1])
      FAIL("bad string table");
    m->symbols = (const Elf32_Sym *)(m->file + s->sh_offset);
    m->symbol_count = s->sh_size / sizeof(Elf32_Sym);
    m->names = (const char *)m->file + names->sh_offset;
    m->names_size = names->sh_size;
    m->value = calloc(m->symbol_count ? m->symbol_count : 1, sizeof *m->value);
    if (!m->value) FAIL("no memory");
    return 0;
  }
  FAIL("no symbol table");
}

static const char *name_of(const mh_module *m, const Elf32_Sym *sym) {
  return sym->st_name < m->names_size ? m->names + sym->st_name : "";
}

/* Adds one name to the list of unknown symbols in m->error. */
static void note_unknown(mh_module *m, const char *name) {
  /* mh_load clears m->error beforehand, so an empty text means this is the first name; later ones
     follow a comma. */
  const size_t used = strlen(m->error);
  snprintf(m->error + used, sizeof m->error - used, "%s`%s`", used ? ", " : "unknown symbol ", name);
}

static int bind(mh_module *m, const mh_service *services) {
  uint32_t i;
  int unknown = 0;
  /* Entry 0 is ELF's reserved null symbol; its value stays 0 from calloc. */
  for (i = 1; i < m->symbol_count; ++i) {
    const Elf32_Sym *sym = &m->symbols[i];
    const mh_service *s = services;
    if (sym->st_shndx == SHN_ABS) {
      m->value[i] = sym->st_value;
    } else if (sym->st_shndx != SHN_UNDEF) {
      if (sym->st_shndx >= m->section_count) FAIL("symbol %u: section %u", i, sym->st_shndx);
      /* In a relocatable object st_value is an offset within the symbol's section. */
      m->value[i] = m->address[sym->st_shndx] + sym->st_value;
    } else {
      while (s->name && strcmp(s->name, name_of(m, sym)) != 0) ++s;
      if (!s->name) {
        note_unknown(m, name_of(m, sym));
        unknown = 1;
        /* Carries on so that one run reports the other missing names too. */
        continue;
      }
      m->value[i] = (uint32_t)(uintptr_t)s->address;
    }
  }
  return unknown ? -1 : 0;
}

static int relocate(mh_module *m) {
  uint32_t i, k;
  for (i = 0; i < m->section_count; ++i) {
    const Elf32_Shdr *s = &m->sections[i];
    if (s->sh_type == SHT_RELA) FAIL("section %u: RELA relocations", i);
    /* sh_info is the section to patch. Relocations for one without a load address, such as debug
       data, are skipped. */
    if (s->sh_type != SHT_REL || s->sh_info >= m->section_count || m->address[s->sh_info] == 0) continue;
    if (s->sh_entsize != sizeof(Elf32_Rel) || !fits(m, s->sh_offset, s->sh_size)) FAIL("section %u: bad relocations", i);
    for (k = 0; k < s->sh_size / sizeof(Elf32_Rel); ++k) {
      const Elf32_Rel *r = (const Elf32_Rel *)(m->file + s->sh_offset) + k;
      const uint32_t sym = ELF32_R_SYM(r->r_info), type = ELF32_R_TYPE(r->r_info);
      const uint32_t place = m->address[s->sh_info] + r->r_offset;
      uint32_t word;
      /* The size test comes first so that the subtraction cannot wrap. In a 10-byte section the
         last valid offset is 6. */
      if (sym >= m->symbol_count || m->sections[s->sh_info].sh_size < 4 ||
          r->r_offset > m->sections[s->sh_info].sh_size - 4)
        FAIL("section %u: relocation %u out of range", i, k);
      memcpy(&word, (void *)(uintptr_t)place, 4); /* the addend, in place */
      if (type == R_386_32) word += m->value[sym];
      else if (type == R_386_PC32) word += m->value[sym] - place;
      else FAIL("section %u: relocation kind %u", i, type);
      memcpy((void *)(uintptr_t)place, &word, 4);
    }
  }
  return 0;
}

/* Clears the module before any check, so an early failure leaves no pointer that needs releasing. */
int mh_load(mh_module *m, const uint8_t *file, uint32_t size, const mh_service *services) {
  const Elf32_Ehdr *eh = (const Elf32_Ehdr *)file;
  memset(m, 0, sizeof *m);
  m->file = file;
  m->size = size;
  if (size < sizeof *eh || memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS32 ||
      eh->e_ident[EI_DATA] != ELFDATA2LSB || eh->e_type != ET_REL || eh->e_machine != EM_386)
    FAIL("not an i386 ELF relocatable object");
  /* e_shnum has 16 bits, so the product is at most 65535 * 40 and cannot overflow. */
  if (eh->e_shentsize != sizeof(Elf32_Shdr) || !fits(m, eh->e_shoff, eh->e_shnum * sizeof(Elf32_Shdr)))
    FAIL("bad section table");
  m->sections = (const Elf32_Shdr *)(file + eh->e_shoff);
  m->section_count = eh->e_shnum;
  m->address = calloc(m->section_count ? m->section_count : 1, sizeof *m->address);
  if (!m->address) FAIL("no memory");
  /* The order matters: bind needs the section addresses and the symbols, and relocate needs the
     bound values. The first failure stops the chain. */
  if (lay_out(m) || read_symbols(m) || bind(m, services) || relocate(m)) {
    mh_unload(m); /* keeps m->error */
    return -1;
  }
  return 0;
}

/* Needs a successfully loaded module. The section index is checked before it is used, which also
   rules out absolute symbols; an undefined symbol fails because section 0 is not loaded. */
mh_fn mh_export(const mh_module *m, const char *name) {
  uint32_t i;
  for (i = 1; i < m->symbol_count; ++i) {
    const Elf32_Sym *sym = &m->symbols[i];
    if (ELF32_ST_BIND(sym->st_info) == STB_GLOBAL && ELF32_ST_TYPE(sym->st_info) == STT_FUNC &&
        ELF32_ST_VISIBILITY(sym->st_other) == STV_DEFAULT && sym->st_shndx < m->section_count &&
        (m->sections[sym->st_shndx].sh_flags & SHF_EXECINSTR) && m->address[sym->st_shndx] &&
        strcmp(name_of(m, sym), name) == 0)
      return (mh_fn)(uintptr_t)m->value[i];
  }
  return NULL;
}

/* Works on a partly loaded module and may be repeated, since released pointers become null.
   Functions obtained from mh_export are invalid afterwards; the file's bytes remain the caller's. */
void mh_unload(mh_module *m) {
  if (m->image) munmap(m->image, m->image_size);
  free(m->address);
  free(m->value);
  m->image = NULL;
  m->address = m->value = NULL;
}
