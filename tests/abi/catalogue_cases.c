/* ABI cases of the driver-description exports: device lists and tables, defaults, serial
 * settings, optimisation table, advanced property and its value check.  Every output is
 * pre-filled with a sentinel so that what is written, and what is not, shows. */
#include "abi_api.h"

#include <stdio.h>
#include <string.h>

/* The value is positive even where char is signed, so comparing it with a char or a uint8_t gives
   the same answer. Memset with it turns an untouched int32_t into 0x5A5A5A5A. */
#define SENTINEL '\x5A'
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))
/* Must exceed the longest case text plus its NUL. The longest is 23 nines, which takes 24 bytes
   and leaves 16 sentinels behind it to show an overrun. */
#define WORK_SIZE 40

/* Copies text and its NUL into a work area whose other bytes are the sentinel. */
static void fillWork(char *work, const char *text, size_t length) {
    /* There is no bounds check here, so length must stay below WORK_SIZE. It is passed in because
       the text may hold a NUL of its own: "0\000256" is copied with length 5, where strlen would
       stop at 1. */
    memset(work, SENTINEL, WORK_SIZE);
    memcpy(work, text, length);
    work[length] = '\0';
}

/* ---- Device lists ------------------------------------------------------ */

typedef struct DeviceListCase {
    /* Chooses both the export that is called and the labels of its checks. */
    int isWord;
    const char *oldText; /* what the buffer held before */
    const char *list;
    /* One for each entry ended by a bar: 1 for "W|", 2 for "W|B|". */
    int32_t result;
} DeviceListCase;

static const DeviceListCase deviceListCases[] = {
    {1, "",                   "W|",   1},
    {1, "B|W|B|W|old",        "W|",   1},
    {0, "",                   "W|B|", 2},
    {0, "an old device list", "W|B|", 2},
};

/* Old text in the buffer tells replacing from appending. With "B|W|B|W|old" the call must put "W|"
   and a NUL in bytes 0 to 2 and leave "|B|W|old" standing from byte 3. */
static void runDeviceListCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(deviceListCases); ++i) {
        const DeviceListCase *c = &deviceListCases[i];
        char work[WORK_SIZE];
        char expected[WORK_SIZE];
        size_t listLength = strlen(c->list);
        int32_t result;
        fillWork(work, c->oldText, strlen(c->oldText));
        /* The expected buffer starts from the same old text, so the bytes behind the new list must
           keep what they held, not turn into sentinels or zeros. */
        fillWork(expected, c->oldText, strlen(c->oldText));
        /* The extra byte is the list's NUL, which the export has to write as well. */
        memcpy(expected, c->list, listLength + 1);
        result = c->isWord ? api->GetWordDevice(work) : api->GetBitDevice(work);
        abiCheck(tally, result == c->result, c->isWord ? "GetWordDevice result" : "GetBitDevice result", c->oldText);
        /* Compares the whole work area, not just the string, so a stray write behind the NUL fails
           too. */
        abiCheck(tally, memcmp(work, expected, WORK_SIZE) == 0,
                 c->isWord ? "GetWordDevice replaces the old text exactly"
                           : "GetBitDevice replaces the old text exactly",
                 c->oldText);
    }
}

/* ---- Device tables ----------------------------------------------------- */

const AbiDeviceRow abiDeviceRows[] = {
    {1, 0, 0x00, 1,  1 },
    {1, 1, 0x01, 1,  1 },
    {0, 0, 0x80, 16, 16},
    {0, 1, 0x81, 16, 16},
    {0, 2, 0x82, 16, 0 },
    {0, 3, 0x83, 16, 0 },
};
/* Counted here because sizeof needs the array's complete definition, which an extern declaration
   without a size does not give. */
const int abiDeviceRowCount = (int)(sizeof abiDeviceRows / sizeof abiDeviceRows[0]);

static void runDeviceTableCases(const RtuaddrApi *api, AbiTally *tally) {
    const DeviceTableEntry *word = api->GetWordDeviceTable();
    const DeviceTableEntry *bit = api->GetBitDeviceTable();
    int i;
    /* The row size is part of the ABI: the pointer arithmetic below steps by the size this test
       was compiled with, so another layout would read the wrong fields from the second row on. */
    abiCheck(tally, sizeof(DeviceTableEntry) == 12, "DeviceTableEntry is 12 bytes", "");
    abiCheck(tally, api->GetWordDeviceTableLength() == 2, "GetWordDeviceTableLength", "");
    abiCheck(tally, api->GetBitDeviceTableLength() == 4, "GetBitDeviceTableLength", "");
    abiCheck(tally, word != NULL && bit != NULL, "device tables are not null", "");
    /* A failed check does not leave this function by itself, so the return keeps the rows from
       being read through a null pointer. */
    if (word == NULL || bit == NULL) {
        return;
    }
    for (i = 0; i < abiDeviceRowCount; ++i) {
        const AbiDeviceRow *c = &abiDeviceRows[i];
        /* The row number restarts at 0 for each table, so it indexes the chosen table and not
           abiDeviceRows. */
        const DeviceTableEntry *row = (c->isWord ? word : bit) + c->row;
        char what[48];
        sprintf(what, "%s device table row %d", c->isWord ? "word" : "bit", c->row);
        abiCheck(tally, row->code == c->code && row->second == c->second && row->third == c->third, what, "");
    }
    /* Later calls hand out the same rows, unchanged. */
    for (i = 0; i < 3; ++i) {
        abiCheck(tally, api->GetWordDeviceTable() == word, "GetWordDeviceTable pointer stable", "");
        abiCheck(tally, api->GetBitDeviceTable() == bit, "GetBitDeviceTable pointer stable", "");
    }
    /* Reads the last row of each table through the first pointers, after the repeated calls, to
       show that those calls left the contents alone. */
    abiCheck(tally, word[1].code == 0x01 && bit[3].code == 0x83, "device tables unchanged across calls", "");
}

/* ---- Defaults and serial settings ---------------------------------------- */

static void runDefaultCases(const RtuaddrApi *api, AbiTally *tally) {
    char first[16];
    char second[16];
    uint8_t values[3];
    int32_t words[4][3];
    uint8_t bytes[3][3];
    int i;

    memset(first, SENTINEL, sizeof first);
    memset(second, SENTINEL, sizeof second);
    memset(values, SENTINEL, sizeof values);
    /* The third output points at the middle of three bytes, so a write wider than one byte would
       spoil values[2]. */
    api->GetDefaultParameter(first, second, &values[1]);
    /* Seven bytes cover the six characters and the NUL; the sentinel at index 7 shows that the
       write ended there. */
    abiCheck(tally, memcmp(first, "W40100", 7) == 0 && first[7] == SENTINEL, "GetDefaultParameter first address", "");
    abiCheck(tally, memcmp(second, "W40200", 7) == 0 && second[7] == SENTINEL, "GetDefaultParameter second address",
             "");
    abiCheck(tally, values[0] == (uint8_t)SENTINEL && values[1] == 2 && values[2] == (uint8_t)SENTINEL,
             "GetDefaultParameter value writes one byte", "");
    /* Null outputs are skipped. */
    api->GetDefaultParameter(NULL, NULL, NULL);
    /* Getting this far is the test: a write through one of the null pointers would normally end
       the program before the check is counted. */
    abiCheck(tally, 1, "GetDefaultParameter with null outputs", "");

    abiCheck(tally, api->GetDefPLCStationNr() == 1, "GetDefPLCStationNr", "");

    /* Each output sits between two sentinels: only its own width is written. */
    memset(words, SENTINEL, sizeof words);
    memset(bytes, SENTINEL, sizeof bytes);
    /* The order of arguments matters: three 32-bit outputs, three 8-bit ones, then the last 32-bit
       one, which is why words[3] comes after the bytes. */
    api->GetCOMProperties(&words[0][1], &words[1][1], &words[2][1], &bytes[0][1], &bytes[1][1], &bytes[2][1],
                          &words[3][1]);
    abiCheck(tally, words[0][1] == 2 && words[1][1] == 0 && words[2][1] == 9600 && words[3][1] == 1,
             "GetCOMProperties 32-bit values", "");
    abiCheck(tally, bytes[0][1] == 8 && bytes[1][1] == 1 && bytes[2][1] == 2, "GetCOMProperties 8-bit values", "");
    for (i = 0; i < 4; ++i) {
        /* An eight-byte write to the middle element would reach words[i][2] and break the pattern. */
        abiCheck(tally, words[i][0] == 0x5A5A5A5A && words[i][2] == 0x5A5A5A5A,
                 "GetCOMProperties writes nothing beside a 32-bit value", "");
    }
    for (i = 0; i < 3; ++i) {
        abiCheck(tally, bytes[i][0] == (uint8_t)SENTINEL && bytes[i][2] == (uint8_t)SENTINEL,
                 "GetCOMProperties writes nothing beside an 8-bit value", "");
    }
    api->GetCOMProperties(NULL, NULL, NULL, NULL, NULL, NULL, NULL);
    abiCheck(tally, 1, "GetCOMProperties with null outputs", "");
}

/* ---- Constant answers -------------------------------------------------- */

typedef struct OptimizeCase {
    int32_t index;
    int32_t value;
} OptimizeCase;

/* Indexes 0 to 4 have entries; 5, -1 and both ends of the int32_t range must give 0. The minimum
   is written as a subtraction because 2147483648 does not fit a 32-bit int, so negating it would
   not give an int constant. */
static const OptimizeCase optimizeCases[] = {
    {0,               60},
    {1,               60},
    {2,               1 },
    {3,               1 },
    {4,               2 },
    {5,               0 },
    {-1,              0 },
    {2147483647,      0 },
    {-2147483647 - 1, 0 },
};

static void runConstantCases(const RtuaddrApi *api, AbiTally *tally) {
    const AdvPropEntry *prop = api->GetPLCAdvProp();
    int i;
    for (i = 0; i < COUNT_OF(optimizeCases); ++i) {
        char what[48];
        /* The cast makes the argument match %ld whichever type int32_t stands for. */
        sprintf(what, "GetOptimizeTable(%ld)", (long)optimizeCases[i].index);
        abiCheck(tally, api->GetOptimizeTable(optimizeCases[i].index) == optimizeCases[i].value, what, "");
    }
    abiCheck(tally, api->IsFlowControl() == 0, "IsFlowControl", "");
    abiCheck(tally, api->SupportQWord() == 1, "SupportQWord", "");
    abiCheck(tally, api->GetNextAddr() == 1, "GetNextAddr", "");
    abiCheck(tally, api->GetPLCAdvPropLength() == 1, "GetPLCAdvPropLength", "");
    abiCheck(tally, prop != NULL, "GetPLCAdvProp is not null", "");
    if (prop == NULL) {
        return;
    }
    abiCheck(tally, prop->text != NULL && strcmp(prop->text, "1auto|auto|0x06|0x10") == 0, "GetPLCAdvProp text", "");
    /* The length counts the NUL: 20 characters plus 1 is 21. */
    abiCheck(tally, prop->length == 21 && (size_t)prop->length == strlen(prop->text) + 1, "GetPLCAdvProp length", "");
    abiCheck(tally, api->GetPLCAdvProp() == prop && api->GetPLCAdvProp()->text == prop->text,
             "GetPLCAdvProp pointer stable", "");
}

/* ---- CheckPLCAdvProp --------------------------------------------------- */

typedef struct AdvPropCase {
    /* Only kind 2 has its value checked and split; the cases for 0, 1, 3 and -1 give 1 and leave
       the text as it was. */
    int32_t kind;
    const char *value;
    /* For kind 2, 1 means that the numbers between the commas are plain digits from 0 to 256.
       4294967296 and 4294967552 would wrap to 0 and 256 in 32 bits, yet must be refused. */
    int32_t result;
    /* A refused list can still be split: "12,300,5" loses both commas although 300 is too large. A
       comma at either end is refused with the text untouched, while "1,,2" is accepted and keeps
       its second comma. */
    const char *after; /* the value's bytes after the call, as many as strlen(value) */
} AdvPropCase;

/* "\000" in the bytes after the call is a NUL where a comma stood. */
static const AdvPropCase advPropCases[] = {
    {2,  "",                        1, ""                       },
    {2,  "0",                       1, "0"                      },
    {2,  "256",                     1, "256"                    },
    {2,  "0001",                    1, "0001"                   },
    {2,  "0,256",                   1, "0\000256"               },
    {2,  "1,,2",                    1, "1\000,2"                },
    {2,  "1,2,3",                   1, "1\0002\0003"            },
    {2,  "257",                     0, "257"                    },
    {2,  ",",                       0, ","                      },
    {2,  ",1",                      0, ",1"                     },
    {2,  "1,",                      0, "1,"                     },
    {2,  "1 2",                     0, "1 2"                    },
    {2,  "-1",                      0, "-1"                     },
    {2,  "+1",                      0, "+1"                     },
    {2,  "1a",                      0, "1a"                     },
    {2,  "12,300,5",                0, "12\000300\0005"         },
    {2,  "300,5,7",                 0, "300\0005\0007"          },
    {2,  "4294967296",              0, "4294967296"             },
    {2,  "4294967552",              0, "4294967552"             },
    {2,  "99999999999999999999999", 0, "99999999999999999999999"},
    {0,  "letters",                 1, "letters"                },
    {1,  "1,2",                     1, "1,2"                    },
    {3,  ",x,",                     1, ",x,"                    },
    {-1, "1,,2",                    1, "1,,2"                   },
};

static void runAdvPropCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(advPropCases); ++i) {
        const AdvPropCase *c = &advPropCases[i];
        char work[WORK_SIZE];
        char expected[WORK_SIZE];
        size_t length = strlen(c->value);
        fillWork(work, c->value, length);
        /* Uses the length of value, because strlen on the expected bytes would stop at the first
           replaced comma. */
        fillWork(expected, c->after, length);
        /* The call edits work in place, so it has to come before the comparison of the bytes. */
        abiCheck(tally, api->CheckPLCAdvProp(c->kind, work) == c->result, "CheckPLCAdvProp result", c->value);
        abiCheck(tally, memcmp(work, expected, WORK_SIZE) == 0, "CheckPLCAdvProp bytes after the call", c->value);
    }
    /* For kind 2 null differs from empty: the table expects 1 for "". */
    abiCheck(tally, api->CheckPLCAdvProp(2, NULL) == 0, "CheckPLCAdvProp kind 2 refuses a null value", "");
    abiCheck(tally, api->CheckPLCAdvProp(1, NULL) == 1, "CheckPLCAdvProp kind 1 takes a null value", "");
}

/* The groups share only the api and the tally; each fills its own buffers, so none relies on an
   earlier one. */
void runCatalogueCases(const RtuaddrApi *api, AbiTally *tally) {
    runDeviceListCases(api, tally);
    runDeviceTableCases(api, tally);
    runDefaultCases(api, tally);
    runConstantCases(api, tally);
    runAdvPropCases(api, tally);
}
