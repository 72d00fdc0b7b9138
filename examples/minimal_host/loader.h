/* The example host's module loader: an i386 ELF relocatable object in
 * memory becomes code the host can call (docs/host-contract.md). */
#ifndef MINIMAL_HOST_LOADER_H
#define MINIMAL_HOST_LOADER_H

#include <elf.h>
#include <stddef.h>
#include <stdint.h>

/* Any function, as the service table holds it. */
typedef void (*mh_fn)(void);

/* One service: the undefined symbol it binds and its address. */
typedef struct {
  const char *name;
  mh_fn address;
} mh_service;

typedef struct {
  const uint8_t *file;
  uint32_t size;
  const Elf32_Shdr *sections;
  uint32_t section_count;
  uint32_t *address; /* load address of each section, 0 when not loaded */
  uint32_t *value;   /* bound value of each symbol */
  const Elf32_Sym *symbols;
  uint32_t symbol_count;
  const char *names;
  uint32_t names_size;
  uint8_t *image;
  uint32_t image_size;
  char error[160];
} mh_module;

/* Lays the object out, binds it to `services` (a table ended by a null
 * name) and relocates it: 0 on success, else -1 with m->error saying why,
 * nothing left to release. The file's bytes must outlive the module. */
int mh_load(mh_module *m, const uint8_t *file, uint32_t size, const mh_service *services);
/* The export (global, visible function) of that name, or null. */
mh_fn mh_export(const mh_module *m, const char *name);
void mh_unload(mh_module *m);

#endif
