/*
 * What a 32-bit host reads through the pointers the DLL returns, byte by byte: device-table rows
 * of 12 bytes (code, second, third), the advanced property as a 4-byte text pointer followed by
 * its 32-bit length, both in pages the host cannot write.  And the 8-bit parameters (the
 * browser's device-kind flag, GetAddrData's defaults and data type) passed as full 32-bit values,
 * as many hosts declare them: only their low byte counts.
 */
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "host_checks.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

/* Works on true arrays only, since a pointer would give a wrong count. The cast to int lets the
   loops compare it with a signed index. */
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))
#define SENTINEL_BYTE 0x5A
/* What an int32_t holds after memset with SENTINEL_BYTE. An output that still equals it was not
   written, so no case may expect this value as a real result. */
#define SENTINEL_WORD 0x5A5A5A5A

/* ---- Layouts ----------------------------------------------------------- */

static int32_t int32At(const void *base, size_t offset) {
    int32_t value;
    /* Copying bytes reads the value at an exact offset whatever the struct declaration says, and
       needs no alignment of base + offset. */
    memcpy(&value, (const unsigned char *)base + offset, sizeof value);
    return value;
}

/* True when the page that holds address may not be written. */
static int isReadOnly(const void *address) {
    MEMORY_BASIC_INFORMATION info;
    const DWORD writable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    /* A failed query counts as "not read-only", so the check that asked fails instead of passing
       unproved. */
    if (VirtualQuery(address, &info, sizeof info) != sizeof info) {
        return 0;
    }
    /* Protect has a meaning only for committed pages, hence the State test. It is tested as a mask
       because modifier bits such as PAGE_GUARD can be combined with the basic protection value. */
    return info.State == MEM_COMMIT && (info.Protect & writable) == 0;
}

/* Checks the declared structs first, then reads the returned memory at fixed byte offsets. The two
   are kept apart so that a changed declaration cannot silently move the offsets being read. */
void runHostLayoutChecks(const RtuaddrApi *api, AbiTally *tally) {
    const DeviceTableEntry *word = api->GetWordDeviceTable();
    const DeviceTableEntry *bit = api->GetBitDeviceTable();
    const AdvPropEntry *prop = api->GetPLCAdvProp();
    int i;

    abiCheck(tally, sizeof(void *) == 4, "the host is a 32-bit program", "");
    abiCheck(tally,
             sizeof(DeviceTableEntry) == 12 && offsetof(DeviceTableEntry, code) == 0 &&
                 offsetof(DeviceTableEntry, second) == 4 && offsetof(DeviceTableEntry, third) == 8,
             "DeviceTableEntry is 12 bytes: code at 0, second at 4, third at 8", "");
    /* The length offset of 4 depends on a 4-byte pointer; in a 64-bit build the pointer alone
       would take 8 bytes. */
    abiCheck(tally,
             sizeof(AdvPropEntry) == 8 && offsetof(AdvPropEntry, text) == 0 && offsetof(AdvPropEntry, length) == 4,
             "AdvPropEntry is 8 bytes: text pointer at 0, length at 4", "");

    abiCheck(tally, word != NULL && bit != NULL, "device tables are not null", "");
    if (word != NULL && bit != NULL) {
        for (i = 0; i < abiDeviceRowCount; ++i) {
            const AbiDeviceRow *c = &abiDeviceRows[i];
            const DeviceTableEntry *table = c->isWord ? word : bit;
            /* The literal 12 is the row size the host relies on, deliberately not sizeof. Row 2,
               for example, starts at byte 24, with second at 28 and third at 32. */
            const size_t at = (size_t)c->row * 12;
            char what[64];
            /* The longest text is 57 characters, with an 11-character row and a 10-digit offset,
               so it fits in 64 bytes. Longer wording needs a larger buffer. */
            sprintf(what, "%s device table row %d read at byte %u", c->isWord ? "word" : "bit", c->row, (unsigned)at);
            abiCheck(tally,
                     int32At(table, at) == c->code && int32At(table, at + 4) == c->second &&
                         int32At(table, at + 8) == c->third,
                     what, "");
            /* Compares the compiler's indexing with the byte offset, so the struct's stride and
               the fixed 12 must agree. */
            abiCheck(tally, (const unsigned char *)&table[c->row] == (const unsigned char *)table + at,
                     "rows follow each other 12 bytes apart", what);
        }
        /* Tests the first and last byte of the two rows, bytes 0 and 23, because a table may
           straddle a page boundary. It is far smaller than a page, so its two ends cover every
           page it touches. */
        abiCheck(tally, isReadOnly(word) && isReadOnly((const unsigned char *)word + 2 * 12 - 1),
                 "word device table lies in read-only pages", "");
        /* The same test for four rows, whose last byte is 47. Both this bound and the one above
           must follow the tables if rows are added. */
        abiCheck(tally, isReadOnly(bit) && isReadOnly((const unsigned char *)bit + 4 * 12 - 1),
                 "bit device table lies in read-only pages", "");
    }

    abiCheck(tally, prop != NULL, "GetPLCAdvProp is not null", "");
    if (prop != NULL) {
        const char *text = NULL;
        memcpy(&text, prop, sizeof text);
        abiCheck(tally, text != NULL && strcmp(text, "1auto|auto|0x06|0x10") == 0,
                 "advanced property text pointer at byte 0", "");
        /* The text has 20 characters and its NUL makes 21. */
        abiCheck(tally, int32At(prop, 4) == 21, "advanced property length 21 at byte 4", "");
        abiCheck(tally, text != NULL && (size_t)int32At(prop, 4) == strlen(text) + 1,
                 "advanced property length counts the text and its NUL", "");
        /* A null text has already failed above, so it is skipped here and not counted again. */
        abiCheck(tally, isReadOnly(prop) && (text == NULL || isReadOnly(text)),
                 "advanced property and its text lie in read-only pages", "");
    }
}

/* ---- Device-kind flag in a 32-bit slot ------------------------------------ */

typedef int32_t(RTUADDR_CALL *LenGetWideFn)(uint32_t isWord, const char *deviceName, int32_t *fieldCount,
                                            int32_t *comboCount, int32_t *firstFieldIndex, int32_t *lastFieldIndex);
/* The flag is declared 32 bits wide so that the compiler passes every bit. Through an 8-bit
   parameter type the value would be narrowed before the callee could meet the upper bits. */
typedef int32_t(RTUADDR_CALL *StrGetWideFn)(uint32_t isWord, const char *deviceName, char **fieldTexts,
                                            char **comboTexts);
typedef int32_t(RTUADDR_CALL *IdxGetWideFn)(const char *addressText, uint32_t isWord, const char *deviceName,
                                            uint32_t unused4, uint32_t unused5, uint16_t *stationNumber,
                                            int32_t *fieldIndex, int32_t *comboIndex);

/* Expected outcome of one length query. For example, 0xABCDEF00 ends in 00 and selects the bit
   table's "W" with 35535 combinations, while 0x00000101 ends in 01 and selects the word table's
   "W" with 3554. A device the chosen table lacks still gives result 1, with zero counts and both
   index outputs untouched. */
typedef struct WideLenCase {
    uint32_t isWord;
    const char *deviceName;
    int32_t result;
    int32_t fieldCount;
    int32_t comboCount;
    int32_t firstFieldIndex; /* SENTINEL_WORD: not written */
    int32_t lastFieldIndex;
} WideLenCase;

/* Only the low byte selects: 0x00 the bit table ("B", "W"), anything else the word table ("W"). */
static const WideLenCase wideLenCases[] = {
    {0x00000100u, "B", 1, 10, 2001,  1,             0            },
    {0xABCDEF00u, "W", 1, 16, 35535, 0,             15           },
    {0x80000000u, "B", 1, 10, 2001,  1,             0            },
    {0x00000101u, "W", 1, 6,  3554,  1,             5            },
    {0xFFFFFF01u, "B", 1, 0,  0,     SENTINEL_WORD, SENTINEL_WORD},
    {0x00010000u, "X", 1, 0,  0,     SENTINEL_WORD, SENTINEL_WORD},
};

typedef struct WideIdxCase {
    const char *addressText;
    uint32_t isWord;
    const char *deviceName;
    uint16_t stationNumber;
    int32_t fieldIndex; /* SENTINEL_WORD: not written */
    int32_t comboIndex;
} WideIdxCase;

/* The bit case "1@B12345" expects field 5 and combination 1234, the last digit and the digits
   before it. The word case "1@W65535" expects field 5 and combination 3553, the last of the 3554
   that the length cases list. In the last row the word table has no "B": the station is still
   written, but neither index is. */
static const WideIdxCase wideIdxCases[] = {
    {"2@W40001.05", 0x00004200u, "W", 2, 5,             10000        },
    {"1@B12345",    0x00000100u, "B", 1, 5,             1234         },
    {"1@W40001",    0x00007F01u, "W", 1, 1,             1000         },
    {"1@W65535",    0xFFFFFFFFu, "W", 1, 5,             3553         },
    {"1@W40001.05", 0x00000101u, "B", 1, SENTINEL_WORD, SENTINEL_WORD},
};

typedef int32_t(RTUADDR_CALL *GetAddrDataWideFn)(char *text, uint32_t defaultLink, uint32_t defaultStation,
                                                 uint32_t dataType, int32_t count, uint8_t *addrData, uint8_t *length);

/* In the first case link 0x12345603 and station 0xFFFFFF07 must arrive as 03 and 07, and 40001
   (0x9C41) is stored low byte first as 41 9C. In the second, the link and station in the text
   replace the defaults. The two "W65535" cases with 0x102 and 0x201 differ only in data type: low
   byte 2 is refused, low byte 1 accepted. */
typedef struct WideAddrDataCase {
    const char *text;
    uint32_t defaultLink;
    uint32_t defaultStation;
    uint32_t dataType;
    int32_t result;
    unsigned char addrData[7]; /* when result is 1 */
} WideAddrDataCase;

/* Only the low byte of each 8-bit parameter counts: dataType 0x100 selects the bit devices. */
static const WideAddrDataCase wideAddrDataCases[] = {
    {"W40001",      0x12345603u, 0xFFFFFF07u, 0xABCD0001u, 1, {0x03, 0x07, 0x00, 0x41, 0x9C, 0x00, 0x00}},
    {" 1#2@w40001", 0xFFFFFF00u, 0x00000101u, 0x00000101u, 1, {0x01, 0x02, 0x00, 0x41, 0x9C, 0x00, 0x00}},
    {"B10001",      0x0000FF00u, 0x00000101u, 0x00000200u, 1, {0x00, 0x01, 0x83, 0x00, 0x00, 0x10, 0x27}},
    {"W40001",      0x00000000u, 0x00000001u, 0x00000100u, 0, {0}                                       },
    {"W65535",      0x00000000u, 0x00000001u, 0x00000102u, 0, {0}                                       },
    {"W65535",      0x00000000u, 0x00000001u, 0x00000201u, 1, {0x00, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00}},
};

/* Room for 16 fields and 2048 combinations; the string query made here, "B", needs 10 and 2001.
   The query receives no capacities, so a device with longer lists needs larger arrays. */
static char fieldStore[16][32];
static char comboStore[2048][16];
static char *fieldTexts[16];
static char *comboTexts[2048];

/* Must run before each string query: text left from an earlier one would stay in front of the
   appended combinations. The sentinel bytes show afterwards how far the query wrote. */
static void resetBrowserLists(void) {
    int i;
    memset(fieldStore, SENTINEL_BYTE, sizeof fieldStore);
    memset(comboStore, SENTINEL_BYTE, sizeof comboStore);
    for (i = 0; i < COUNT_OF(fieldTexts); ++i) {
        fieldTexts[i] = fieldStore[i];
    }
    for (i = 0; i < COUNT_OF(comboTexts); ++i) {
        comboStore[i][0] = '\0'; /* a combination text is appended to what its buffer holds */
        comboTexts[i] = comboStore[i];
    }
}

static void runWideAddrDataCases(const RtuaddrApi *api, AbiTally *tally) {
    GetAddrDataWideFn getAddrData;
    int i;
    /* Copies the pointer's bits to view the same function through the wider prototype. The call
       matches because cdecl passes an 8-bit argument in a full 32-bit stack slot. */
    memcpy(&getAddrData, &api->GetAddrData, sizeof getAddrData);
    for (i = 0; i < COUNT_OF(wideAddrDataCases); ++i) {
        const WideAddrDataCase *c = &wideAddrDataCases[i];
        char text[32];
        /* Seven bytes of data with one guard byte on each side; the call gets &record[1], so a
           write just before or after the data shows. */
        unsigned char record[9];
        unsigned char length[3];
        unsigned char expected[9];
        char input[80];
        int32_t result;
        /* The fixed wording and three hex values leave room for a case text of at most 19
           characters in input. */
        sprintf(input, "\"%s\", link 0x%08lX, station 0x%08lX, dataType 0x%08lX", c->text,
                (unsigned long)c->defaultLink, (unsigned long)c->defaultStation, (unsigned long)c->dataType);
        /* The export takes a non-const char pointer, so each case passes a fresh writable copy and
           the table's literal stays untouched. */
        strcpy(text, c->text);
        memset(record, SENTINEL_BYTE, sizeof record);
        memset(length, SENTINEL_BYTE, sizeof length);
        memset(expected, SENTINEL_BYTE, sizeof expected);
        /* For a refused address expected remains all sentinel, so the comparison also demands that
           the call wrote nothing to the record. */
        if (c->result == 1) {
            memcpy(&expected[1], c->addrData, sizeof c->addrData);
        }
        result = getAddrData(text, c->defaultLink, c->defaultStation, c->dataType, 1, &record[1], &length[1]);
        abiCheck(tally, result == c->result && memcmp(record, expected, sizeof record) == 0,
                 "GetAddrData through 32-bit link, station and data type", input);
        abiCheck(tally,
                 length[0] == SENTINEL_BYTE && length[2] == SENTINEL_BYTE &&
                     length[1] == (c->result == 1 ? 7 : SENTINEL_BYTE),
                 "GetAddrData length through 32-bit link, station and data type", input);
    }
}

void runHostFlagWidthChecks(const RtuaddrApi *api, AbiTally *tally) {
    LenGetWideFn lenGet;
    StrGetWideFn strGet;
    IdxGetWideFn idxGet;
    int32_t out[4];
    int i;

    runWideAddrDataCases(api, tally);
    memcpy(&lenGet, &api->plcAddrTableLenGet, sizeof lenGet);
    memcpy(&strGet, &api->plcAddrTableStrGet, sizeof strGet);
    memcpy(&idxGet, &api->plcAddrTableIdxGet, sizeof idxGet);

    for (i = 0; i < COUNT_OF(wideLenCases); ++i) {
        const WideLenCase *c = &wideLenCases[i];
        char input[32];
        int32_t result;
        sprintf(input, "isWord 0x%08lX, \"%s\"", (unsigned long)c->isWord, c->deviceName);
        /* Refilled for each case, otherwise values from the previous query could pass for outputs
           of this one. */
        memset(out, SENTINEL_BYTE, sizeof out);
        result = lenGet(c->isWord, c->deviceName, &out[0], &out[1], &out[2], &out[3]);
        abiCheck(tally,
                 result == c->result && out[0] == c->fieldCount && out[1] == c->comboCount &&
                     out[2] == c->firstFieldIndex && out[3] == c->lastFieldIndex,
                 "plcAddrTableLenGet through a 32-bit flag", input);
    }

    /* A length query and the string query with flags that differ above the low byte still pair. */
    resetBrowserLists();
    memset(out, SENTINEL_BYTE, sizeof out);
    /* The loop above ended with a query for "X", so "B" is queried again directly before its texts
       are fetched. */
    lenGet(0x00000100u, "B", &out[0], &out[1], &out[2], &out[3]);
    abiCheck(tally, strGet(0x12345600u, "B", fieldTexts, comboTexts) == 1, "plcAddrTableStrGet through a 32-bit flag",
             "isWord 0x12345600, \"B\"");
    /* Index 9 is the last field. The untouched first byte of buffer 10 shows that the query
       stopped there. */
    abiCheck(tally,
             strcmp(fieldTexts[0], "0") == 0 && strcmp(fieldTexts[9], "9") == 0 &&
                 fieldStore[10][0] == (char)SENTINEL_BYTE,
             "plcAddrTableStrGet fills the 10 field texts of \"B\"", "isWord 0x12345600");
    /* Combination i reads as i * 10 in five digits, so index 2000 gives "20000". Buffer 2001 began
       as an empty string, so its second byte is checked for the sentinel as well. */
    abiCheck(tally,
             strcmp(comboTexts[0], "00000") == 0 && strcmp(comboTexts[1], "00010") == 0 &&
                 strcmp(comboTexts[2000], "20000") == 0 && comboTexts[2001][0] == '\0' &&
                 comboStore[2001][1] == (char)SENTINEL_BYTE,
             "plcAddrTableStrGet fills the 2001 combination texts of \"B\"", "isWord 0x12345600");

    for (i = 0; i < COUNT_OF(wideIdxCases); ++i) {
        const WideIdxCase *c = &wideIdxCases[i];
        /* The middle element is the output and its neighbours are guards. The same holds for out,
           where elements 1 and 2 are passed and 0 and 3 must keep the sentinel. */
        uint16_t station[3];
        char input[48];
        int32_t result;
        sprintf(input, "\"%s\", isWord 0x%08lX, \"%s\"", c->addressText, (unsigned long)c->isWord, c->deviceName);
        memset(station, SENTINEL_BYTE, sizeof station);
        memset(out, SENTINEL_BYTE, sizeof out);
        /* The two unused arguments carry conspicuous values; the expected results do not depend on
           them. */
        result =
            idxGet(c->addressText, c->isWord, c->deviceName, 0xDEADBEEFu, 0xFFFFFFFFu, &station[1], &out[1], &out[2]);
        /* The result is 1 even when the device is missing from the selected table, so only the
           untouched indexes reveal that case. */
        abiCheck(tally,
                 result == 1 && station[1] == c->stationNumber && out[1] == c->fieldIndex && out[2] == c->comboIndex,
                 "plcAddrTableIdxGet through a 32-bit flag", input);
        abiCheck(tally,
                 station[0] == 0x5A5A && station[2] == 0x5A5A && out[0] == SENTINEL_WORD && out[3] == SENTINEL_WORD,
                 "plcAddrTableIdxGet writes nothing beside its outputs", input);
    }
}
