/* A program built against the installed decoding library, found through pkg-config.
   Prints the file the library was loaded from (when it is a shared one), then
   "consumer: ok" when the library answers as documented. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>
#include <taramil2_decoder.h>

int main(void) {
    taramil2dec *dec = NULL;
    const int code = taramil2dec_open_memory("not audio", 9, 0, &dec);
    const int ok = code == TARAMIL2DEC_ERR_NO_AUDIO && dec == NULL &&
                   strcmp(taramil2dec_error_text(code), "no MPEG audio stream found") == 0 &&
                   taramil2dec_version() == TARAMIL2DEC_VERSION;
    Dl_info where;
    if (dladdr((void *)taramil2dec_open_memory, &where) && where.dli_fname)
        printf("library: %s\n", where.dli_fname);
    printf("consumer: %s\n", ok ? "ok" : "unexpected answers");
    return ok ? 0 : 1;
}
