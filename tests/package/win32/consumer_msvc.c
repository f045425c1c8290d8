/* The consumer as an MSVC-built host would be: compiled for the i686-pc-windows-msvc target and
 * linked with no C run-time against rtuaddr.lib, so only the import library, the DLL and
 * KERNEL32 are involved.  Prints one line and exits 0 when every answer is right; the exit code
 * otherwise has one bit set for each wrong answer. */
#include <rtuaddr.h>

typedef void *Handle;
__declspec(dllimport) Handle __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(Handle file, const void *data, unsigned long size, unsigned long *written,
                                              void *overlapped);
__declspec(dllimport) void __stdcall ExitProcess(unsigned int code);

#define STD_OUTPUT_HANDLE ((unsigned long)-11)

static int sameText(const char *a, const char *b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    return *a == *b;
}

static void say(const char *text) {
    unsigned long length = 0;
    unsigned long written = 0;
    while (text[length] != '\0') {
        ++length;
    }
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, length, &written, 0);
}

void __cdecl consumerStart(void) {
    static const uint8_t expectedRecord[7] = {0x01, 0x02, 0x00, 0x41, 0x9C, 0x00, 0x00};
    /* Filled by loops: with no C run-time there is no memset or memcpy to initialise arrays. */
    static const char source[] = " 1#2@w40001";
    char text[sizeof source];
    uint8_t record[8];
    uint8_t length = 0;
    char station[8];
    char prefix[4];
    char number[16];
    unsigned int failed = 0;
    unsigned int i;

    for (i = 0; i < sizeof source; ++i) {
        text[i] = source[i];
    }
    for (i = 0; i < sizeof record; ++i) {
        record[i] = 0x5A;
    }
    station[0] = prefix[0] = number[0] = '\0';

    if (GetAddrData(text, 0, 1, 1, 1, record, &length) != 1 || length != 7 || record[7] != 0x5A) {
        failed |= 1u;
    }
    for (i = 0; i < 7; ++i) {
        if (record[i] != expectedRecord[i]) {
            failed |= 2u;
        }
    }
    if (!sameText(text, " 1#2@W40001")) {
        failed |= 4u;
    }
    if (ParseAddress("2@W40001", 1, 1, station, prefix, number) != 1 || !sameText(station, "2") ||
        !sameText(prefix, "W") || !sameText(number, "40001")) {
        failed |= 8u;
    }
    if (CheckPLCValueRange("W", "40001", 1) != 1 || CheckPLCValueRange("W", "30000", 1) != 0) {
        failed |= 16u;
    }
    if (GetWordDeviceTableLength() != 2 || GetWordDeviceTable()[1].code != 0x01) {
        failed |= 32u;
    }

    say(failed == 0 ? "rtuaddr MSVC-style consumer: all checks passed\r\n"
                    : "rtuaddr MSVC-style consumer: checks failed (see the exit code)\r\n");
    ExitProcess(failed);
}
