/* ABI cases of the address-arithmetic exports: GetOffsetAddr, GetAddrValue, ConvertAddress.
 * Every output buffer is pre-filled with a sentinel; the whole buffer is compared with what the
 * export must leave there, so a byte written too many or too few shows. */
#include "abi_api.h"

#include <string.h>

#define SENTINEL '\x5A'
#define UNTOUCHED "<untouched>"
#define BUFFER_SIZE 64

#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))

typedef struct OffsetCase {
    const char *text;
    int32_t dataType;
    uint32_t count;
    int32_t isForward;
    int32_t result;
    const char *moved; /* the result text when result is 1 */
} OffsetCase;

static const OffsetCase offsetCases[] = {
    {"W40001",                1,     1,           1, 1, "W40002"              },
    {"W40001",                2,     1,           1, 1, "W40003"              },
    {"W40001",                6,     1,           1, 1, "W40005"              },
    {"W40001",                0x102, 1,           1, 1, "W40003"              }, /* only the low 8 bits of the data type count */
    {"W65535",                1,     1,           1, 0, ""                    },
    {"W65533",                2,     1,           1, 1, "W65535"              },
    {"W65534",                2,     1,           1, 0, ""                    },
    {"W65531",                6,     1,           1, 1, "W65535"              },
    {"W65532",                6,     1,           1, 0, ""                    },
    {"W40010",                1,     9,           0, 1, "W40001"              },
    {"W40001",                1,     1,           0, 0, ""                    },
    {"W39999",                1,     1,           1, 1, "W40000"              },
    {"W40000",                1,     1,           1, 0, ""                    },
    {"W30001",                1,     1,           0, 0, ""                    },
    {"W40001.15",             0,     1,           1, 1, "W40002.0"            },
    {"W40001.5",              0,     20,          1, 1, "W40002.9"            },
    {"W40001.05",             0,     1,           1, 1, "W40001.6"            },
    {"W65535.14",             0,     1,           1, 1, "W65535.15"           },
    {"W65535.15",             0,     1,           1, 0, ""                    },
    {"W40002.3",              0,     3,           0, 1, "W40002.0"            },
    {"W40002.3",              0,     4,           0, 1, "W40001.15"           },
    {"W40002.3",              0,     5,           0, 1, "W40001.14"           },
    {"W40002.3",              0,     16,          0, 1, "W40001.3"            },
    {"W40002.3",              0,     19,          0, 1, "W40001.0"            },
    {"W40002.3",              0,     20,          0, 0, ""                    },
    {"W40001.0",              0,     1,           0, 0, ""                    },
    {"W40001.0",              0x100, 1,           1, 1, "W40001.1"            }, /* low 8 bits 0: bit devices */
    {"B1",                    0,     9999,        1, 1, "B10000"              },
    {"B1",                    0,     10000,       1, 0, ""                    },
    {"B00001",                0,     1,           1, 1, "B2"                  },
    {"B2",                    0,     1,           0, 1, "B1"                  },
    {"B1",                    0,     1,           0, 0, ""                    },
    {"B10000",                0,     1,           1, 0, ""                    },
    {"B10001",                0,     1,           0, 0, ""                    },
    {"007@W40001",            1,     1,           1, 1, "007@W40002"          },
    {"2#5@W40001",            1,     1,           1, 1, "5@W40002"            }, /* the copy's tail stays behind the shorter result */
    {"1#W40001",              1,     1,           1, 1, "W40002"              },
    {"1@2#W40001",            1,     1,           1, 1, "1@W40002"            },
    {"W40001",                1,     0,           1, 0, ""                    },
    {"",                      1,     1,           1, 0, ""                    },
    {"00000000000001@W40001", 1,     1,           1, 0, ""                    }, /* 21 characters */
    {"0000000000001@W40001",  1,     1,           1, 1, "0000000000001@W40002"},
    {"W40001",                0,     1,           1, 0, ""                    },
    {"W40001.1",              1,     1,           1, 0, ""                    },
    {"W40001",                2,     2147483649u, 1, 0, ""                    },
    {"W40001",                6,     1073741824u, 1, 0, ""                    },
    {"W40001.0",              0,     4294967295u, 0, 0, ""                    },
    {"W40001.1",              0,     4294967295u, 1, 0, ""                    },
};

typedef struct ValueCase {
    const char *text;
    int32_t isWord;
    int32_t previous;
    int32_t value;
    const char *device; /* UNTOUCHED: neither output written */
} ValueCase;

static const ValueCase valueCases[] = {
    {"W40001",     1,     0, 40001,  "W"      },
    {"W40001",     0x100, 0, 40001,  "W"      }, /* isWord counts whole: 256 is word devices */
    {"1#2@W40001", 1,     0, 40001,  "W"      },
    {"@W40001",    1,     0, 40001,  "W"      },
    {"W40001.05",  0,     0, 640021, "W"      },
    {"W30001.15",  0,     0, 480031, "W"      },
    {"B00010",     0,     0, 10,     "B"      },
    {"W40001",     1,     7, 740001, "W"      },
    {"B00010",     0,     7, 700010, "B"      },
    {"W40001.05",  0,     7, 640021, "W"      },
    {"2@W40001",   0,     0, 51521,  "W"      }, /* no ".": bit digits from index 0 of the whole text */
    {"1#W40001",   1,     7, 7,      UNTOUCHED},
    {"X1",         1,     7, 7,      UNTOUCHED},
    {"B1",         1,     7, 7,      UNTOUCHED},
};

typedef struct ConvertCase {
    const char *from;
    const char *to;
    const char *base;
    int32_t dataType;
    int32_t result;
    const char *text; /* what the buffer reads as text; UNTOUCHED for -2 and -3 */
} ConvertCase;

static const ConvertCase convertCases[] = {
    {"W40001",    "W40011",    "W40101",                              1,     1,  "W40111"    },
    {"W40011",    "W40001",    "W40101",                              1,     1,  "W40091"    },
    {"W40001",    "W30001",    "W40101",                              1,     1,  "W30101"    },
    {"W39990",    "W40000",    "W39995",                              1,     1,  "W40005"    },
    {"W40001.15", "W40002.1",  "W40010.0",                            0,     1,  "W40010.2"  },
    {"W40001.0",  "W40001.1",  "W40001.15",                           0,     1,  "W40002.0"  },
    {"W40002.0",  "W40001.15", "W40001.0",                            0,     1,  "W40000.15" },
    {"B1",        "B10001",    "B5",                                  0,     1,  "B10005"    },
    {"B1",        "B2",        "B00005",                              0,     1,  "B6"        },
    {"B1",        "B2",        "B00005",                              0x100, 1,  "B6"        }, /* only the low 8 bits count */
    {"W40001",    "W40002",    "W40101",                              2,     1,  "W40102"    },
    {"W40001",    "W40002",    "W40101",                              6,     1,  "W40102"    },
    {"1@W40001",  "2@W40003",  "3@W40010",                            1,     1,  "3@W40012"  },
    {"W40001",    "W40002",    "2#5@W40101",                          1,     1,  "5@W40102"  },
    {"W40001",    "W40001",    "007@W40101",                          1,     1,  "007@W40101"},
    {"W1",        "W11",       "W40001",                              1,     1,  "W40011"    },
    {"W40001",    "W40002",    "W65535",                              1,     1,  "W65535"    },
    {"B5",        "B1",        "B3",                                  0,     1,  "B3"        },
    {"W40001",    "B1",        "W40001",                              0,     -2, UNTOUCHED   },
    {"W40001",    "W40002",    "B1",                                  0,     -3, UNTOUCHED   },
    {"1#W40001",  "W40002",    "W40010",                              1,     -2, UNTOUCHED   },
    {"W40001",    "W40001",    "2#W40101",                            1,     -3, UNTOUCHED   },
    {"X1",        "X2",        "W40001",                              1,     -3, UNTOUCHED   },
    {"X1",        "X2",        "X3",                                  1,     1,  "X3"        },
    {"W40001",    "W40002",    "0000000000000000000000000001@W40101", 1,     1,
     "0000000000000000000000000001@W40101"                                                   }, /* too long to move: the copy stays */
};

/* The buffer as the export must leave it: sentinels, then (unless untouched) the copy of the
 * address text, then (when the move fits) the moved address over the copy from byte 0. */
static void expectedBuffer(char *expected, const char *copy, const char *moved) {
    memset(expected, SENTINEL, BUFFER_SIZE);
    if (copy != NULL) {
        strcpy(expected, copy);
    }
    if (moved != NULL) {
        strcpy(expected, moved);
    }
}

static void runOffsetCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(offsetCases); ++i) {
        const OffsetCase *c = &offsetCases[i];
        char buffer[BUFFER_SIZE];
        char expected[BUFFER_SIZE];
        int32_t result;
        memset(buffer, SENTINEL, sizeof buffer);
        result = api->GetOffsetAddr(c->text, c->dataType, c->count, c->isForward, buffer);
        expectedBuffer(expected, c->text, c->result == 1 ? c->moved : NULL);
        abiCheck(tally, result == c->result, "GetOffsetAddr result", c->text);
        abiCheck(tally, memcmp(buffer, expected, sizeof buffer) == 0,
                 "GetOffsetAddr leaves the copy, then the moved address, and nothing else", c->text);
    }
}

static void runNullOffsetCases(const RtuaddrApi *api, AbiTally *tally) {
    char buffer[BUFFER_SIZE];
    memset(buffer, SENTINEL, sizeof buffer);
    abiCheck(tally, api->GetOffsetAddr(NULL, 1, 1, 1, buffer) == 0 && buffer[0] == SENTINEL,
             "GetOffsetAddr with a null text gives 0 and writes nothing", "(null)");
    abiCheck(tally, api->GetOffsetAddr("W40001", 1, 1, 1, NULL) == 0, "GetOffsetAddr with a null buffer gives 0",
             "W40001");
}

static void runValueCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(valueCases); ++i) {
        const ValueCase *c = &valueCases[i];
        char device[8];
        char expected[8];
        int32_t value = c->previous;
        int32_t result;
        memset(device, SENTINEL, sizeof device);
        memset(expected, SENTINEL, sizeof expected);
        if (strcmp(c->device, UNTOUCHED) != 0) {
            strcpy(expected, c->device);
        }
        result = api->GetAddrValue(i % 3, c->text, c->isWord, device, &value);
        abiCheck(tally, result == 0, "GetAddrValue result", c->text);
        abiCheck(tally, value == c->value, "GetAddrValue value", c->text);
        abiCheck(tally, memcmp(device, expected, sizeof device) == 0, "GetAddrValue device text and nothing else",
                 c->text);
    }
}

static void runNullValueCases(const RtuaddrApi *api, AbiTally *tally) {
    char device[8];
    int32_t value = 7;
    memset(device, SENTINEL, sizeof device);
    abiCheck(tally, api->GetAddrValue(0, NULL, 1, device, &value) == 0 && value == 7 && device[0] == SENTINEL,
             "GetAddrValue with a null text writes nothing", "(null)");
    abiCheck(tally, api->GetAddrValue(0, "W40001", 1, NULL, &value) == 0 && value == 740001,
             "GetAddrValue with a null device buffer still gives the value", "W40001");
    abiCheck(tally, api->GetAddrValue(0, "W40001", 1, device, NULL) == 0 && device[0] == 'W' && device[1] == '\0',
             "GetAddrValue with a null value still gives the device", "W40001");
}

static void runConvertCases(const RtuaddrApi *api, AbiTally *tally) {
    int i;
    for (i = 0; i < COUNT_OF(convertCases); ++i) {
        const ConvertCase *c = &convertCases[i];
        char buffer[BUFFER_SIZE];
        char expected[BUFFER_SIZE];
        int32_t result;
        const int untouched = strcmp(c->text, UNTOUCHED) == 0;
        memset(buffer, SENTINEL, sizeof buffer);
        result = api->ConvertAddress(c->from, c->to, c->base, buffer, c->dataType);
        expectedBuffer(expected, untouched ? NULL : c->base, untouched ? NULL : c->text);
        abiCheck(tally, result == c->result, "ConvertAddress result", c->base);
        abiCheck(tally, memcmp(buffer, expected, sizeof buffer) == 0,
                 "ConvertAddress writes the copy or the moved address, or nothing on a mismatch", c->base);
    }
}

static void runNullConvertCases(const RtuaddrApi *api, AbiTally *tally) {
    char buffer[BUFFER_SIZE];
    memset(buffer, SENTINEL, sizeof buffer);
    abiCheck(tally, api->ConvertAddress(NULL, NULL, NULL, buffer, 1) == 1 && buffer[0] == '\0' && buffer[1] == SENTINEL,
             "ConvertAddress reads null texts as empty ones", "(null)");
    abiCheck(tally, api->ConvertAddress("W40001", "W40002", "W40101", NULL, 1) == 1,
             "ConvertAddress with a null buffer gives its result", "W40101");
    abiCheck(tally, api->ConvertAddress("W40001", "B1", "W40101", NULL, 0) == -2,
             "ConvertAddress with a null buffer reports a mismatch", "W40101");
}

void runArithCases(const RtuaddrApi *api, AbiTally *tally) {
    runOffsetCases(api, tally);
    runNullOffsetCases(api, tally);
    runValueCases(api, tally);
    runNullValueCases(api, tally);
    runConvertCases(api, tally);
    runNullConvertCases(api, tally);
}
