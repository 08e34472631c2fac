/* A program built against the installed engine, its header and library found through
   pkg-config or through the CMake package. Prints the file the engine was loaded from,
   then "consumer: ok" when the engine answers as a fresh engine does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <taramil2.h>

int main(void) {
    if (!MPEG_Init()) {
        printf("consumer: MPEG_Init failed\n");
        return 1;
    }
    const int ok = MPEG_GetPlayState() == PS_Ready && MPEG_GetAudioBuffersize() == 16384 &&
                   MPEG_GetAudioBuffers() == 12 && MPEG_GetOutputDevice() == OP_WaveMapper &&
                   MPEG_LastError() == ERR_None;
    MPEG_Deinit();
    Dl_info where;
    if (dladdr((void *)MPEG_Init, &where) && where.dli_fname) printf("engine: %s\n", where.dli_fname);
    printf("consumer: %s\n", ok ? "ok" : "unexpected answers");
    return ok ? 0 : 1;
}
