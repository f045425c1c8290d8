/* ABI cases of the browser exports: plcAddrTableLenGet, plcAddrTableStrGet, plcAddrTableIdxGet.
 * The counts that the length query leaves are library-wide: the runner meets the library freshly
 * loaded (no other table calls the length query), so the first case sees no counts at all, and
 * every later case makes its own length query first.  Outputs are pre-filled with a sentinel so
 * that what is not written shows. */
#include "abi_api.h"

#include <stdio.h>
#include <string.h>

#define SENTINEL '\x5A'
#define UNTOUCHED_INDEX ((int32_t)0x5A5A5A5A)
#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

/* Room for the longest list, the bit "W" combinations, plus one entry that must stay untouched. */
#define MAX_COMBOS 35536
#define COMBO_SIZE 16
#define MAX_FIELDS 17
#define FIELD_SIZE 8

static char comboPool[MAX_COMBOS][COMBO_SIZE];
static char *comboTexts[MAX_COMBOS];
static char fieldPool[MAX_FIELDS][FIELD_SIZE];
static char *fieldTexts[MAX_FIELDS];

/* Fills every buffer with the sentinel; initial, when not null, is put at the start of each. */
static void resetLists(const char *initial) {
    int k;
    for (k = 0; k < MAX_COMBOS; ++k) {
        memset(comboPool[k], SENTINEL, COMBO_SIZE);
        if (initial != NULL) {
            strcpy(comboPool[k], initial);
        }
        comboTexts[k] = comboPool[k];
    }
    for (k = 0; k < MAX_FIELDS; ++k) {
        memset(fieldPool[k], SENTINEL, FIELD_SIZE);
        if (initial != NULL) {
            strcpy(fieldPool[k], initial);
        }
        fieldTexts[k] = fieldPool[k];
    }
}

static int untouched(const char *buffer, int from, int size) {
    int i;
    for (i = from; i < size; ++i) {
        if (buffer[i] != SENTINEL) {
            return 0;
        }
    }
    return 1;
}

/* ----------------------------------------------------------------------------------------- */

typedef struct LengthCase {
    int32_t isWord; /* passed as the export's 8-bit flag: only the low 8 bits count */
    const char *name;
    int32_t result;
    int32_t fieldCount;
    int32_t comboCount;
    int32_t firstFieldIndex; /* UNTOUCHED_INDEX: not written */
    int32_t lastFieldIndex;
} LengthCase;

static const LengthCase lengthCases[] = {
    {1,     "W",  1, 6,  3554,  1,               5              },
    {0,     "B",  1, 10, 2001,  1,               0              },
    {0,     "W",  1, 16, 35535, 0,               15             },
    {256,   "B",  1, 10, 2001,  1,               0              }, /* 256 reaches the export as 0 */
    {0x101, "W",  1, 6,  3554,  1,               5              },
    {1,     "B",  1, 0,  0,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {1,     "w",  1, 0,  0,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {1,     "X",  1, 0,  0,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {1,     "",   1, 0,  0,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {0,     "W ", 1, 0,  0,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {0,     NULL, 1, 0,  0,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
};

static void runLengthCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(lengthCases); ++i) {
        const LengthCase *c = &lengthCases[i];
        const char *input = c->name != NULL ? c->name : "(null)";
        int32_t counts[4];
        int32_t result;
        counts[0] = counts[1] = counts[2] = counts[3] = UNTOUCHED_INDEX;
        result = api->plcAddrTableLenGet((uint8_t)c->isWord, c->name, &counts[0], &counts[1], &counts[2], &counts[3]);
        abiCheck(tally, result == c->result, "plcAddrTableLenGet result", input);
        abiCheck(tally, counts[0] == c->fieldCount && counts[1] == c->comboCount, "plcAddrTableLenGet counts", input);
        abiCheck(tally, counts[2] == c->firstFieldIndex && counts[3] == c->lastFieldIndex,
                 "plcAddrTableLenGet first and last field index", input);
    }
}

/* Before any successful length query both counts are 0: nothing is written. */
static void runFreshLibraryCase(const RtuaddrApi *api, AbiTally *tally) {
    resetLists(NULL);
    abiCheck(tally, api->plcAddrTableStrGet(0, "W", fieldTexts, comboTexts) == 1, "plcAddrTableStrGet result",
             "no length query yet");
    abiCheck(tally, untouched(fieldPool[0], 0, FIELD_SIZE) && untouched(comboPool[0], 0, COMBO_SIZE),
             "plcAddrTableStrGet writes nothing before a length query", "no length query yet");
}

typedef struct TextCase {
    int32_t isWord;
    const char *name;
    int32_t isCombo; /* 0: field list, 1: combination list */
    int32_t position;
    const char *text;
} TextCase;

static const TextCase textCases[] = {
    {1, "W", 0, 0,     "0"       },
    {1, "W", 0, 5,     "5"       },
    {1, "W", 1, 0,     "30000"   },
    {1, "W", 1, 1000,  "40000"   },
    {1, "W", 1, 3553,  "65530"   },
    {0, "W", 0, 0,     "00"      },
    {0, "W", 0, 15,    "15"      },
    {0, "W", 1, 0,     "30001.00"},
    {0, "W", 1, 10000, "40001.00"},
    {0, "W", 1, 35534, "65535.00"},
    {0, "B", 0, 9,     "9"       },
    {0, "B", 1, 0,     "00000"   },
    {0, "B", 1, 1,     "00010"   },
    {0, "B", 1, 2000,  "20000"   },
};

/* Fills the lists of one device after its own length query; returns the counts through out. */
static void fillDevice(const RtuaddrApi *api, int32_t isWord, const char *name, int32_t counts[4]) {
    counts[0] = counts[1] = counts[2] = counts[3] = 0;
    (void)api->plcAddrTableLenGet((uint8_t)isWord, name, &counts[0], &counts[1], &counts[2], &counts[3]);
    resetLists("");
    (void)api->plcAddrTableStrGet((uint8_t)isWord, name, fieldTexts, comboTexts);
}

static void runTextCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(textCases); ++i) {
        const TextCase *c = &textCases[i];
        int32_t counts[4];
        const char *written;
        fillDevice(api, c->isWord, c->name, counts);
        written = c->isCombo ? comboTexts[c->position] : fieldTexts[c->position];
        abiCheck(tally, strcmp(written, c->text) == 0, "plcAddrTableStrGet text at its position", c->text);
        /* Exactly the counted texts are written: the entry after the last keeps its empty text. */
        abiCheck(tally, comboPool[counts[1]][0] == '\0' && untouched(comboPool[counts[1]], 1, COMBO_SIZE),
                 "plcAddrTableStrGet writes exactly comboCount texts", c->name);
        abiCheck(tally, fieldPool[counts[0]][0] == '\0' && untouched(fieldPool[counts[0]], 1, FIELD_SIZE),
                 "plcAddrTableStrGet writes exactly fieldCount texts", c->name);
    }
}

/* Field texts replace what a buffer held; combination texts are appended to it. */
static void runReplaceAppendCase(const RtuaddrApi *api, AbiTally *tally) {
    int32_t counts[4];
    (void)api->plcAddrTableLenGet(0, "W", &counts[0], &counts[1], &counts[2], &counts[3]);
    resetLists("ab");
    (void)api->plcAddrTableStrGet(0, "W", fieldTexts, comboTexts);
    abiCheck(tally, strcmp(fieldTexts[3], "03") == 0 && untouched(fieldPool[3], 3, FIELD_SIZE),
             "plcAddrTableStrGet field text replaces the buffer's text", "ab");
    abiCheck(tally, strcmp(comboTexts[0], "ab30001.00") == 0 && untouched(comboPool[0], 11, COMBO_SIZE),
             "plcAddrTableStrGet combination text is appended", "ab");
}

/* A failed length query in between keeps the counts of the previous successful one. */
static void runCallingOrderCase(const RtuaddrApi *api, AbiTally *tally) {
    int32_t counts[4];
    int32_t ignored[4];
    (void)api->plcAddrTableLenGet(0, "B", &counts[0], &counts[1], &counts[2], &counts[3]);
    (void)api->plcAddrTableLenGet(1, "B", &ignored[0], &ignored[1], &ignored[2], &ignored[3]);
    (void)api->plcAddrTableLenGet(0, "b", &ignored[0], &ignored[1], &ignored[2], &ignored[3]);
    resetLists("");
    (void)api->plcAddrTableStrGet(0, "B", fieldTexts, comboTexts);
    abiCheck(tally, strcmp(comboTexts[2000], "20000") == 0 && comboPool[2001][0] == '\0',
             "plcAddrTableStrGet uses the counts of the last successful length query", "B after failed queries");
    abiCheck(tally, strcmp(fieldTexts[9], "9") == 0 && fieldPool[10][0] == '\0',
             "plcAddrTableStrGet field count of the last successful length query", "B after failed queries");
    /* No record for the string query: nothing is written, the result is still 1. */
    resetLists(NULL);
    abiCheck(tally, api->plcAddrTableStrGet(1, "B", fieldTexts, comboTexts) == 1, "plcAddrTableStrGet result",
             "word B");
    abiCheck(tally, untouched(fieldPool[0], 0, FIELD_SIZE) && untouched(comboPool[0], 0, COMBO_SIZE),
             "plcAddrTableStrGet writes nothing without a record", "word B");
}

/* ----------------------------------------------------------------------------------------- */

typedef struct IndexCase {
    const char *text;
    int32_t isWord;
    const char *name;
    uint16_t station;
    int32_t fieldIndex; /* UNTOUCHED_INDEX: not written */
    int32_t comboIndex;
} IndexCase;

static const IndexCase indexCases[] = {
    {"1@W40001",        1, "W", 1,     1,               1000           },
    {"1@W30001",        1, "W", 1,     1,               0              },
    {"1@W65535",        1, "W", 1,     5,               3553           },
    {"2@W40001.05",     0, "W", 2,     5,               10000          },
    {"1@W30001.00",     0, "W", 1,     0,               0              },
    {"1@W65535.15",     0, "W", 1,     15,              35534          },
    {"1@B00001",        0, "B", 1,     1,               0              },
    {"1@B12345",        0, "B", 1,     5,               1234           },
    {"1@B20000",        0, "B", 1,     0,               2000           },
    {"W40001",          1, "W", 0,     1,               1000           },
    {"1#2@W40001",      1, "W", 1,     1,               1000           },
    {"1@W40007",        1, "W", 1,     7,               1000           },
    {"1@W20001",        1, "W", 1,     1,               -1000          },
    {"1@W400012",       1, "W", 1,     2,               1000           },
    {"1@W40001.05",     1, "W", 1,     5,               1000           },
    {"70000@W40001",    1, "W", 4464,  1,               1000           }, /* low 16 bits of 70000 */
    {"1@W40001",        0, "W", 1,     0,               10000          }, /* bit "W" without ".": empty lowest part */
    {"1@B",             0, "B", 1,     0,               0              }, /* shorter than field 0's width: all lowest part */
    {"12345678@W40001", 1, "W", 54919, 1,               1000           }, /* station part cut at 7 characters */
    {"1@w40001",        1, "W", 1,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {"1@ W40001",       1, "W", 1,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {"1@W40001.05",     0, "B", 1,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {"3@B00001",        1, "B", 3,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
    {"",                1, "W", 0,     UNTOUCHED_INDEX, UNTOUCHED_INDEX},
};

/* The fourth and fifth arguments have no effect whatever their values. */
static const int32_t ignoredArguments[][2] = {
    {0,                    0         },
    {-1,                   1         },
    {(int32_t)0x80000000u, 0x7FFFFFFF},
    {12345,                -9        }
};

static void runIndexCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    int a;
    for (i = 0; i < COUNT_OF(indexCases); ++i) {
        const IndexCase *c = &indexCases[i];
        for (a = 0; a < COUNT_OF(ignoredArguments); ++a) {
            uint16_t station = 0x5A5A;
            int32_t fieldIndex = UNTOUCHED_INDEX;
            int32_t comboIndex = UNTOUCHED_INDEX;
            int32_t result = api->plcAddrTableIdxGet(c->text, (uint8_t)c->isWord, c->name, ignoredArguments[a][0],
                                                     ignoredArguments[a][1], &station, &fieldIndex, &comboIndex);
            abiCheck(tally, result == 1, "plcAddrTableIdxGet result", c->text);
            abiCheck(tally, station == c->station, "plcAddrTableIdxGet station", c->text);
            abiCheck(tally, fieldIndex == c->fieldIndex && comboIndex == c->comboIndex,
                     "plcAddrTableIdxGet field and combination index", c->text);
        }
    }
}

/* Every text of both lists, as the host received it, leads back to its own positions. */
static void runRoundTrip(const RtuaddrApi *api, AbiTally *tally, int32_t isWord, const char *name) {
    int32_t counts[4];
    int32_t k;
    int32_t j;
    int failures = 0;
    char address[64];
    char failed[64] = "";
    size_t nameLength = strlen(name);
    /* Field 0's piece at the end of a combination text: "0" for the word and "B" records, ".00"
     * for the register bits. */
    size_t lowestLength = (isWord == 0 && strcmp(name, "W") == 0) ? 3 : 1;
    fillDevice(api, isWord, name, counts);
    for (k = 0; k < counts[1]; ++k) {
        uint16_t station = 0;
        int32_t fieldIndex = UNTOUCHED_INDEX;
        int32_t comboIndex = UNTOUCHED_INDEX;
        size_t higherLength;
        sprintf(address, "9@%s%s", name, comboTexts[k]);
        (void)api->plcAddrTableIdxGet(address, (uint8_t)isWord, name, 0, 0, &station, &fieldIndex, &comboIndex);
        if (station != 9 || fieldIndex != 0 || comboIndex != k) {
            ++failures;
            strcpy(failed, address);
        }
        /* The same combination with each field text in place of field 0's piece. */
        higherLength = 2 + nameLength + strlen(comboTexts[k]) - lowestLength + (lowestLength == 3 ? 1 : 0);
        for (j = 0; j < counts[0]; ++j) {
            address[higherLength] = '\0';
            strcat(address, fieldTexts[j]);
            (void)api->plcAddrTableIdxGet(address, (uint8_t)isWord, name, 0, 0, &station, &fieldIndex, &comboIndex);
            if (fieldIndex != j || comboIndex != k) {
                ++failures;
                strcpy(failed, address);
            }
        }
    }
    abiCheck(tally, counts[1] > 0 && failures == 0, "every list text leads back to its positions",
             failures == 0 ? name : failed);
}

void runBrowserCases(const RtuaddrApi *api, AbiTally *tally) {
    runFreshLibraryCase(api, tally); /* first: meets the library with no counts */
    runLengthCases(api, tally);
    runTextCases(api, tally);
    runReplaceAppendCase(api, tally);
    runCallingOrderCase(api, tally);
    runIndexCases(api, tally);
    runRoundTrip(api, tally, 1, "W");
    runRoundTrip(api, tally, 0, "B");
    runRoundTrip(api, tally, 0, "W");
}
