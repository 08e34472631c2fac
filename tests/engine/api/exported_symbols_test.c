/* Loads libtaramil2.so the way a host does (by file name, names looked up one by one),
   checks that all 46 entry points are there, that MPEG_GetOutputDevice is the same entry
   point as MPEG_GetOutputMode, and that the library's dynamic symbol table exports
   nothing else of its own. Exit status 0 when all holds. */
#include <dlfcn.h>
#include <elf.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Checks the library from two sides: by asking the loader for names, and by parsing the file's own
   bytes as ELF. The loader can only confirm names it is asked about, so the parse is what finds
   unexpected ones. Both sides measure against this table and report through fail(), whose counter
   decides the exit status. Except for a failed dlopen, checks run on after a failure, so one run
   reports all it finds. */
static const char *const kNames[] = {
    "MPEG_Init", "MPEG_Deinit", "MPEG_LastError", "MPEG_SetInputFilename",
    "MPEG_GetInputFilename", "MPEG_SetWAVFilename", "MPEG_GetWAVFilename", "MPEG_Open",
    "MPEG_Close", "MPEG_GetID3Tag", "MPEG_Play", "MPEG_Stop", "MPEG_Pause", "MPEG_Resume",
    "MPEG_Seek", "MPEG_GetEndOfStream", "MPEG_GetPlayState", "MPEG_SetOutputMode",
    "MPEG_GetOutputMode", "MPEG_GetOutputDevice", "MPEG_SetInputMode", "MPEG_GetInputMode",
    "MPEG_SetOutputDevice", "MPEG_SetAudioDevice", "MPEG_GetAudioDevice",
    "MPEG_SetAudioBuffersize", "MPEG_SetAudioBuffers", "MPEG_GetAudioBuffersize",
    "MPEG_GetAudioBuffers", "MPEG_SetPlayPriority", "MPEG_GetPlayPriority",
    "MPEG_SetScaleFactor", "MPEG_GetScaleFactor", "MPEG_SetEqualizer", "MPEG_GetEqualizer",
    "MPEG_SetEqualizerValue", "MPEG_GetEqualizerValue", "MPEG_SetCallback",
    "MPEG_GetFrequency", "MPEG_GetBitrate", "MPEG_GetChannels", "MPEG_GetLayer",
    "MPEG_GetLength", "MPEG_GetPosition", "MPEG_GetAudioBufferLoad", "MPEG_GetSubbandFloats"};
/* Derived from the table, so a name added there extends the loops and the expected total together. */
enum { kCount = sizeof kNames / sizeof kNames[0] };

static int failures;

/* Returns void, so callers that must also yield a value write `return fail(...), 0`. */
static void fail(const char *what, const char *name) {
    fprintf(stderr, "FAIL: %s: %s\n", what, name);
    ++failures;
}

static int known(const char *name) {
    for (int i = 0; i < kCount; ++i)
        if (strcmp(name, kNames[i]) == 0) return 1;
    return 0;
}

/* Names the linker itself defines in every shared object. */
static int linker_defined(const char *name) {
    static const char *const kLinker[] = {"_init", "_fini", "_edata", "_end", "__bss_start"};
    for (size_t i = 0; i < sizeof kLinker / sizeof kLinker[0]; ++i)
        if (strcmp(name, kLinker[i]) == 0) return 1;
    return 0;
}

/* Walks .dynsym of the file: every defined global or weak symbol must be one of the 46. */
static int check_dynamic_symbols(const char *path, int *defined) {
    FILE *f = fopen(path, "rb");
    if (!f) return fail("cannot read", path), 0;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    unsigned char *image = malloc((size_t)size);
    if (!image || fread(image, 1, (size_t)size, f) != (size_t)size) {
        fclose(f);
        free(image);
        return fail("cannot read", path), 0;
    }
    fclose(f);
    const Elf64_Ehdr *eh = (const Elf64_Ehdr *)image;
    if (memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0 || eh->e_ident[EI_CLASS] != ELFCLASS64) {
        free(image);
        return fail("not a 64-bit ELF file", path), 0;
    }
    const Elf64_Shdr *sections = (const Elf64_Shdr *)(image + eh->e_shoff);
    *defined = 0;
    for (int i = 0; i < eh->e_shnum; ++i) {
        if (sections[i].sh_type != SHT_DYNSYM) continue;
        const Elf64_Sym *syms = (const Elf64_Sym *)(image + sections[i].sh_offset);
        /* For a dynamic symbol section, sh_link is the index of the string table that holds its
           names. */
        const char *strings = (const char *)(image + sections[sections[i].sh_link].sh_offset);
        const size_t n = sections[i].sh_size / sizeof(Elf64_Sym);
        /* Entry 0 of an ELF symbol table is the reserved null symbol. */
        for (size_t k = 1; k < n; ++k) {
            const int bind = ELF64_ST_BIND(syms[k].st_info);
            /* Undefined entries are imports from other libraries, and local ones are not visible
               outside. */
            if (syms[k].st_shndx == SHN_UNDEF || (bind != STB_GLOBAL && bind != STB_WEAK))
                continue;
            const char *name = strings + syms[k].st_name;
            if (known(name)) {
                /* Counts table entries, not addresses: two names for one entry point add 2. */
                ++*defined;
            } else if (!linker_defined(name)) {
                fail("exported symbol that is not an MPEG_ entry point", name);
            }
            /* An unlisted name containing this text counts as two failures, the second telling
               where it came from. */
            if (strstr(name, "taramil")) fail("exported symbol of the engine's own", name);
        }
    }
    /* The names point into this buffer, so it is released only after the last report. */
    free(image);
    return 1;
}

int main(void) {
    /* RTLD_NOW resolves function references here, so an unresolved one fails the load instead of a
       later call. */
    void *lib = dlopen(TARAMIL2_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!lib) {
        fprintf(stderr, "FAIL: dlopen: %s\n", dlerror());
        return 1;
    }
    for (int i = 0; i < kCount; ++i)
        if (!dlsym(lib, kNames[i])) fail("missing", kNames[i]);
    void *mode = dlsym(lib, "MPEG_GetOutputMode");
    void *device = dlsym(lib, "MPEG_GetOutputDevice");
    /* Without the null test, two missing names would compare equal and pass. */
    if (!mode || mode != device) fail("not one entry point", "MPEG_GetOutputDevice");

    /* A call through a looked-up name: no engine yet, so error 6. */
    int (*get_state)(void) = (int (*)(void))dlsym(lib, "MPEG_GetPlayState");
    int (*last_error)(void) = (int (*)(void))dlsym(lib, "MPEG_LastError");
    /* `||` fixes the order: the failing call comes first, then the error it left is read. */
    if (get_state && last_error && (get_state() != -1 || last_error() != 6))
        fail("no-engine rule", "MPEG_GetPlayState");

    int defined = 0;
    /* The result can be ignored: on failure `defined` stays 0, which the next test reports as
       well. */
    check_dynamic_symbols(TARAMIL2_LIBRARY, &defined);
    if (defined != kCount) {
        fprintf(stderr, "FAIL: %d of %d entry points in the dynamic symbol table\n", defined,
                kCount);
        ++failures;
    }
    dlclose(lib);
    if (failures == 0) printf("all %d entry points found, nothing else exported\n", kCount);
    /* Reduced to 0 or 1 because an exit status keeps only 8 bits: 256 failures would read as 0. */
    return failures == 0 ? 0 : 1;
}
