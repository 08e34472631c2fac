/* The decoding library as a C99 program sees it: the header compiles as C99, and the
   library's dynamic symbol table holds the taramil2dec_ functions and nothing else (the
   engine's objects inside it, MPEG_* among them, stay hidden). */
/* The functions taramil2_decoder.h declares. */
#define DECLARED_FUNCTIONS 20

#include <elf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "taramil2_decoder.h"

/* Counted rather than acted on at once, so one run lists all the bad symbols; main turns a nonzero
   count into exit status 1. */
static int failures = 0;

static void fail(const char *what, const char *name) {
    fprintf(stderr, "FAIL: %s: %s\n", what, name);
    ++failures;
}

/* Names that the toolchain itself may put into a shared library's symbol table; main accepts them
   without counting them as exports. */
static int linker_defined(const char *name) {
    static const char *const kLinker[] = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    for (size_t i = 0; i < sizeof kLinker / sizeof kLinker[0]; ++i)
        if (strcmp(name, kLinker[i]) == 0) return 1;
    return 0;
}

/* Reads the library file itself and walks its ELF sections, then makes a few calls through the
   linked library. */
int main(void) {
    FILE *f = fopen(TARAMIL2DEC_LIBRARY, "rb");
    if (!f) return fail("cannot read", TARAMIL2DEC_LIBRARY), 1;
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *image = malloc((size_t)size);
    if (!image || fread(image, 1, (size_t)size, f) != (size_t)size) return fail("cannot read", TARAMIL2DEC_LIBRARY), 1;
    fclose(f);
    const Elf64_Ehdr *eh = (const Elf64_Ehdr *)image;
    /* The Elf64 structures used below fit only this class, so it is checked before any offset is
       followed. */
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64)
        return fail("not a 64-bit ELF file", TARAMIL2DEC_LIBRARY), 1;
    const Elf64_Shdr *sections = (const Elf64_Shdr *)(image + eh->e_shoff);
    int exported = 0;
    for (int i = 0; i < eh->e_shnum; ++i) {
        /* The dynamic table lists what other programs can link to; hidden symbols may still appear
           in the ordinary one. */
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const Elf64_Sym *syms = (const Elf64_Sym *)(image + sections[i].sh_offset);
        /* For a symbol table, sh_link is the index of the section holding its names. */
        const char *strings = (const char *)(image + sections[sections[i].sh_link].sh_offset);
        const size_t n = sections[i].sh_size / sizeof(Elf64_Sym);
        /* Entry 0 is the reserved null symbol. */
        for (size_t k = 1; k < n; ++k) {
            const int bind = ELF64_ST_BIND(syms[k].st_info);
            /* Undefined entries are imports from other libraries, and local ones cannot be linked
               to from outside. */
            if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK)) continue;
            const char *name = strings + syms[k].st_name;
            if (strncmp(name, "taramil2dec_", 12) == 0)
                ++exported;
            else if (!linker_defined(name))
                fail("exported symbol without the taramil2dec_ prefix", name);
        }
    }
    /* The symbol names point into the image, so it is freed only after the walk. */
    free(image);
    /* Every function of the header, called through the library. */
    taramil2dec *dec = NULL;
    if (taramil2dec_version() != TARAMIL2DEC_VERSION) fail("version", "taramil2dec_version");
    /* The size 8 covers the letters without the terminating zero. */
    if (taramil2dec_open_memory("no sound", 8, 0, &dec) != TARAMIL2DEC_ERR_NO_AUDIO || dec != NULL)
        fail("no audio", "taramil2dec_open_memory");
    if (strcmp(taramil2dec_error_text(TARAMIL2DEC_ERR_NOT_FOUND), "no such file") != 0)
        fail("text", "taramil2dec_error_text");
    if (taramil2dec_get_damage(NULL, NULL) != TARAMIL2DEC_ERR_BAD_ARGUMENT) fail("no decoder", "taramil2dec_get_damage");
    /* Catches a declared function that is not exported, so DECLARED_FUNCTIONS must change with the
       header. */
    if (exported != DECLARED_FUNCTIONS) {
        fprintf(stderr, "FAIL: %d taramil2dec_ functions exported, %d declared\n", exported, DECLARED_FUNCTIONS);
        ++failures;
    }
    if (failures == 0) printf("%d taramil2dec_ functions exported, nothing else\n", exported);
    return failures == 0 ? 0 : 1;
}
