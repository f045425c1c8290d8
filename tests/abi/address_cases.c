/* ABI cases of the address-text exports: ParseAddress, CheckPLCValueRange, GetAddrData.
 * Every output buffer is pre-filled with a sentinel so that what is not written shows. */
#include "abi_api.h"

#include <stdio.h>
#include <string.h>

#define SENTINEL '\x5A'
#define UNTOUCHED "<untouched>"

typedef struct ParseCase {
    const char *text;
    int32_t isWord;
    int32_t defaultStation;
    int32_t withNumber; /* pass a number buffer */
    int32_t result;
    const char *station; /* UNTOUCHED: buffer not written */
    const char *prefix;
    const char *number;
} ParseCase;

static const ParseCase parseCases[] = {
    {"1#12@W40001",       1, 1,   1, 1, "12",         "W",       "40001"   },
    {"W40001",            1, 1,   1, 1, "1",          "W",       "40001"   },
    {"007@W40001",        1, 1,   1, 1, "007",        "W",       "40001"   },
    {"255@W40001",        1, 1,   1, 1, "255",        "W",       "40001"   },
    {"256@W40001",        1, 1,   1, 0, "256",        UNTOUCHED, UNTOUCHED },
    {"65536@W40001",      1, 1,   1, 0, "65536",      UNTOUCHED, UNTOUCHED },
    {"4294967297@W40001", 1, 1,   1, 0, "4294967297", UNTOUCHED, UNTOUCHED },
    {"1a@W40001",         1, 1,   1, 0, "1a",         UNTOUCHED, UNTOUCHED },
    {"@W40001",           1, 1,   1, 0, "1",          UNTOUCHED, UNTOUCHED },
    {"#W40001",           1, 1,   1, 0, "1",          UNTOUCHED, UNTOUCHED },
    {"1@2#W40001",        1, 1,   1, 1, "1",          "W",       "40001"   },
    {"1#2#W40001",        1, 1,   1, 0, "1",          UNTOUCHED, UNTOUCHED },
    {"w40001",            1, 1,   1, 0, "1",          UNTOUCHED, UNTOUCHED },
    {"B00001",            1, 1,   1, 0, "1",          UNTOUCHED, UNTOUCHED },
    {"W",                 1, 1,   1, 1, "1",          "W",       ""        },
    {"W400012",           1, 1,   1, 0, "1",          "W",       "400012"  },
    {"W400012",           1, 1,   0, 1, "1",          "W",       UNTOUCHED },
    {"W40001.15",         0, 1,   1, 1, "1",          "W",       "40001.15"},
    {"B1234567",          0, 1,   1, 1, "1",          "B",       "1234567" },
    {"W40001",            1, 256, 1, 0, "256",        UNTOUCHED, UNTOUCHED },
    {"W40001",            1, -1,  1, 0, "-1",         UNTOUCHED, UNTOUCHED },
    {"W40001",            1, 0,   1, 1, "0",          "W",       "40001"   },
};

typedef struct RangeCase {
    const char *device;
    const char *number;
    int32_t isWord;
    int32_t result;
} RangeCase;

static const RangeCase rangeCases[] = {
    {"W",      "40001",     1, 1},
    {"W",      "65535",     1, 1},
    {"W",      "30001",     1, 1},
    {"W",      "40000",     1, 1},
    {"W",      "30000",     1, 0},
    {"W",      "65536",     1, 0},
    {"W",      "00001",     1, 0},
    {"W",      "040001",    1, 0},
    {"W",      "4000A",     1, 0},
    {"W",      "40001.15",  0, 1},
    {"W",      "30001.0",   0, 1},
    {"W",      "40001.16",  0, 0},
    {"W",      "40001.015", 0, 0},
    {"W",      ".1",        0, 0},
    {"W",      "40001",     0, 0},
    {"B",      "1",         0, 1},
    {"B",      "10000",     0, 1},
    {"B",      "10001",     0, 1},
    {"B",      "20000",     0, 1},
    {"B",      "0",         0, 0},
    {"B",      "20001",     0, 0},
    {"B",      "1",         1, 0},
    {"X",      "1",         0, 0},
    {"W40001", "40001",     1, 1},
    {"W",      "",          1, 0},
    {"B",      "",          0, 0},
};

typedef struct EncodeCase {
    const char *text;
    uint8_t dataType;
    int32_t count;
    int32_t result;
    unsigned char bytes[7];
    const char *textAfter; /* the caller's text after the call */
} EncodeCase;

static const EncodeCase encodeCases[] = {
    {" 1#2@w40001", 1, 1,                    1, {0x01, 0x02, 0x00, 0x41, 0x9C, 0x00, 0x00}, " 1#2@W40001"},
    {"W30001.3",    0, 1,                    1, {0x00, 0x01, 0x81, 0x31, 0x75, 0x03, 0x00}, "W30001.3"   },
    {"B1",          0, 1,                    1, {0x00, 0x01, 0x82, 0x00, 0x00, 0x00, 0x00}, "B1"         },
    {"B10001",      0, 1,                    1, {0x00, 0x01, 0x83, 0x00, 0x00, 0x10, 0x27}, "B10001"     },
    {"B20000",      0, 1,                    1, {0x00, 0x01, 0x83, 0x00, 0x00, 0x1F, 0x4E}, "B20000"     },
    {"200#W40001",  1, 1,                    1, {0x48, 0x01, 0x00, 0x41, 0x9C, 0x00, 0x00}, "200#W40001" },
    {"#W40001",     1, 1,                    1, {0x00, 0x01, 0x00, 0x41, 0x9C, 0x00, 0x00}, "#W40001"    },
    {"1#2#W40001",  1, 1,                    1, {0x01, 0x01, 0x00, 0x41, 0x9C, 0x00, 0x00}, "1#2#W40001" },
    {"W65534",      2, 1,                    1, {0x00, 0x01, 0x00, 0xFE, 0xFF, 0x00, 0x00}, "W65534"     },
    {"W65535",      2, 0,                    1, {0x00, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00}, "W65535"     },
    {"W40001.15",   0, 99,                   1, {0x00, 0x01, 0x80, 0x41, 0x9C, 0x0F, 0x00}, "W40001.15"  },
    {"256#W40001",  1, 1,                    0, {0},                                        "256#W40001" },
    {"1x#w40001",   1, 1,                    0, {0},                                        "1X#W40001"  },
    {"W65535",      2, 1,                    0, {0},                                        "W65535"     },
    {"W40000",      6, 1,                    0, {0},                                        "W40000"     },
    {"W40001",      0, 1,                    0, {0},                                        "W40001"     },
    {"",            1, 1,                    0, {0},                                        ""           },
    {"   ",         1, 1,                    0, {0},                                        "   "        },
    {"\tW40001",    1, 1,                    0, {0},                                        "\tW40001"   },
    {"W40001 ",     1, 1,                    0, {0},                                        "W40001 "    },
    {"w65536",      1, 1,                    0, {0},                                        "W65536"     },
    {"W40001",      2, (int32_t)0x80000000u, 0, {0},                                        "W40001"     },
};

#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

static int sameOutput(const char *buffer, const char *expected) {
    if (strcmp(expected, UNTOUCHED) == 0) {
        return buffer[0] == SENTINEL;
    }
    return strcmp(buffer, expected) == 0;
}

static void runParseCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(parseCases); ++i) {
        const ParseCase *c = &parseCases[i];
        char station[32];
        char prefix[32];
        char number[32];
        int32_t result;
        memset(station, SENTINEL, sizeof station);
        memset(prefix, SENTINEL, sizeof prefix);
        memset(number, SENTINEL, sizeof number);
        result =
            api->ParseAddress(c->text, c->isWord, c->defaultStation, station, prefix, c->withNumber ? number : NULL);
        abiCheck(tally, result == c->result, "ParseAddress result", c->text);
        abiCheck(tally, sameOutput(station, c->station), "ParseAddress station", c->text);
        abiCheck(tally, sameOutput(prefix, c->prefix), "ParseAddress prefix", c->text);
        abiCheck(tally, sameOutput(number, c->number), "ParseAddress number", c->text);
    }
}

static void runRangeCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(rangeCases); ++i) {
        const RangeCase *c = &rangeCases[i];
        abiCheck(tally, api->CheckPLCValueRange(c->device, c->number, c->isWord) == c->result, "CheckPLCValueRange",
                 c->number);
    }
}

static void runEncodeCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(encodeCases); ++i) {
        const EncodeCase *c = &encodeCases[i];
        char text[64];
        unsigned char bytes[8];
        unsigned char length = 0xEE;
        int32_t result;
        strcpy(text, c->text);
        memset(bytes, SENTINEL, sizeof bytes);
        result = api->GetAddrData(text, 0, 1, c->dataType, c->count, bytes, &length);
        abiCheck(tally, result == c->result, "GetAddrData result", c->text);
        abiCheck(tally, strcmp(text, c->textAfter) == 0, "GetAddrData text upper-cased in place", c->text);
        abiCheck(tally, bytes[7] == SENTINEL, "GetAddrData writes 7 bytes only", c->text);
        if (c->result == 1) {
            abiCheck(tally, memcmp(bytes, c->bytes, 7) == 0 && length == 7, "GetAddrData bytes", c->text);
        } else {
            abiCheck(tally, bytes[0] == SENTINEL && bytes[6] == SENTINEL && length == 0xEE,
                     "GetAddrData leaves outputs on failure", c->text);
        }
    }
}

void runAddressCases(const RtuaddrApi *api, AbiTally *tally) {
    runParseCases(api, tally);
    runRangeCases(api, tally);
    runEncodeCases(api, tally);
}
