/*
 * The Windows host: loads the DLL by file name with LoadLibraryA, finds every export by name with
 * GetProcAddress, runs the shared ABI case tables and the checks only a 32-bit host can make, and
 * closes with one line "N passed, M failed" over all of them.  Exit status 0 only when all passed.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "abi_api.h"
#include "host_checks.h"

#include <stdio.h>
#include <string.h>

/* What has run so far, for the closing line when a call brings the program down. */
static AbiTally *runningTally;
static const char *runningStage = "loading";

static LONG WINAPI reportCrash(EXCEPTION_POINTERS *exception) {
    printf("crashed during %s: exception 0x%08lX at %p\n", runningStage,
           (unsigned long)exception->ExceptionRecord->ExceptionCode, exception->ExceptionRecord->ExceptionAddress);
    if (runningTally != NULL) {
        printf("%d passed, %d failed\n", runningTally->passed, runningTally->failed + 1);
    } else {
        printf("0 passed, 1 failed\n");
    }
    return EXCEPTION_EXECUTE_HANDLER;
}

/* GetProcAddress hands out a function pointer; the shared loader takes the address as it is. */
static void *resolveWithGetProcAddress(void *module, const char *name) {
    FARPROC address = GetProcAddress((HMODULE)module, name);
    void *bits = NULL;
    if (sizeof address == sizeof bits) {
        memcpy(&bits, &address, sizeof bits);
    }
    return bits;
}

int main(int argc, char **argv) {
    RtuaddrApi api;
    AbiTally tally = {0, 0};
    HMODULE module;
    int missing;

    /* Unbuffered, so that what was printed before a crash is not lost. */
    setvbuf(stdout, NULL, _IONBF, 0);
    SetUnhandledExceptionFilter(reportCrash);
    runningTally = &tally;
    if (argc != 2) {
        fprintf(stderr, "usage: %s DLL\n", argv[0]);
        return 2;
    }
    module = LoadLibraryA(argv[1]);
    if (module == NULL) {
        printf("cannot load %s: error %lu\n", argv[1], (unsigned long)GetLastError());
        printf("0 passed, 1 failed\n");
        return 1;
    }
    missing = abiLoadApi(&api, resolveWithGetProcAddress, module);
    if (missing != 0) {
        printf("0 passed, %d failed\n", missing);
        return 1;
    }

    /* The tables first, so that they meet the library as freshly loaded, as on Linux. */
    runningStage = "the ABI case tables";
    abiRunTables(&api, &tally);
    runningStage = "the layout checks";
    runHostLayoutChecks(&api, &tally);
    runningStage = "the flag width checks";
    runHostFlagWidthChecks(&api, &tally);
    runningStage = "the calling checks";
    runHostCallingChecks(&api, resolveWithGetProcAddress, module, &tally);
    runningStage = "unloading";
    abiCheck(&tally, FreeLibrary(module) != 0, "FreeLibrary unloads the DLL", argv[1]);

    printf("%d passed, %d failed\n", tally.passed, tally.failed);
    return tally.failed == 0 && tally.passed > 0 ? 0 : 1;
}
