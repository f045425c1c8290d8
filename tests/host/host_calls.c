/*
 * The calling convention as the host meets it.  Every export is called through a small assembly
 * probe that pushes 32-bit arguments, calls, and records the stack pointer and two callee-saved
 * registers afterwards: under cdecl the callee leaves the arguments on the stack for the caller
 * to remove (the stack pointer is where it was at the call) and keeps EBX, ESI, EDI and EBP.
 * Each export is called many times over fresh copies of the same inputs; every call must leave
 * the same result and the same bytes in the outputs.
 */
#include "host_checks.h"

#include <stdio.h>
#include <string.h>

#define COUNT_OF(a) ((int)(sizeof(a) / sizeof((a)[0])))
#define SENTINEL_BYTE 0x5A
#define CALLS_PER_EXPORT 1000
#define MAX_ARGS 8
#define SLOT_SIZE 64
#define FIELD_ENTRIES 16
#define COMBO_ENTRIES 2048

/* ---- The probe --------------------------------------------------------- */

typedef struct ProbeRecord {
    uint32_t result;   /* EAX after the call */
    int32_t stackMove; /* ESP after the call minus ESP at the call, in bytes */
    uint32_t ebxAfter;
    uint32_t esiAfter;
} ProbeRecord;

#define EBX_CANARY 0x1B2B3B4Bu
#define ESI_CANARY 0x5C6C7C8Cu

/* Calls function with argCount 32-bit arguments, args[0] first (pushed last), ESP 16-byte aligned
 * at the call; EDI carries ESP across the call, so a callee that clobbers EDI shows as a move. */
void hostProbeCall(const void *function, const uint32_t *args, uint32_t argCount,
                   ProbeRecord *record) __asm__("rtuaddrHostProbeCall");

/* clang-format off */
__asm__(".text\n"
        ".p2align 4\n"
        "rtuaddrHostProbeCall:\n"
        "    pushl %ebp\n"
        "    movl  %esp, %ebp\n"
        "    pushl %ebx\n"
        "    pushl %esi\n"
        "    pushl %edi\n"
        "    movl  16(%ebp), %ecx\n"       /* argCount */
        "    movl  12(%ebp), %edx\n"       /* args */
        "    leal  0(,%ecx,4), %eax\n"     /* bytes of arguments */
        "    movl  %esp, %edi\n"
        "    subl  %eax, %edi\n"
        "    andl  $-16, %edi\n"
        "    addl  %eax, %edi\n"
        "    movl  %edi, %esp\n"           /* after the pushes ESP is 16-byte aligned */
        "1:  testl %ecx, %ecx\n"
        "    jz    2f\n"
        "    decl  %ecx\n"
        "    pushl (%edx,%ecx,4)\n"
        "    jmp   1b\n"
        "2:  movl  8(%ebp), %eax\n"        /* function */
        "    movl  $0x1B2B3B4B, %ebx\n"    /* EBX_CANARY */
        "    movl  $0x5C6C7C8C, %esi\n"    /* ESI_CANARY */
        "    movl  %esp, %edi\n"
        "    call  *%eax\n"
        "    movl  20(%ebp), %ecx\n"       /* record */
        "    movl  %eax, 0(%ecx)\n"
        "    movl  %esp, %eax\n"
        "    subl  %edi, %eax\n"
        "    movl  %eax, 4(%ecx)\n"
        "    movl  %ebx, 8(%ecx)\n"
        "    movl  %esi, 12(%ecx)\n"
        "    leal  -12(%ebp), %esp\n"
        "    popl  %edi\n"
        "    popl  %esi\n"
        "    popl  %ebx\n"
        "    popl  %ebp\n"
        "    ret\n");
/* clang-format on */

/* Two callees that show the probe tells the conventions apart. */
static int32_t __cdecl leavesItsArguments(int32_t a, int32_t b) {
    return a + b;
}
static int32_t __stdcall popsItsArguments(int32_t a, int32_t b) {
    return a - b;
}

/* ---- The calls --------------------------------------------------------- */

typedef enum ArgKind { ARG_VALUE, ARG_TEXT, ARG_OUT, ARG_FIELDS, ARG_COMBOS } ArgKind;

typedef struct CallArg {
    ArgKind kind;
    uint32_t value;   /* ARG_VALUE */
    const char *text; /* ARG_TEXT: copied into a writable slot before each call */
} CallArg;

#define VALUE(v)                                                                                                       \
    { ARG_VALUE, (v), NULL }
#define TEXT(t)                                                                                                        \
    { ARG_TEXT, 0, (t) }
#define OUT                                                                                                            \
    { ARG_OUT, 0, NULL }
#define FIELDS                                                                                                         \
    { ARG_FIELDS, 0, NULL }
#define COMBOS                                                                                                         \
    { ARG_COMBOS, 0, NULL }

typedef struct CallCase {
    const char *name;
    uint32_t resultMask; /* bits of EAX the export defines: 0 for void, 0xFF for an 8-bit result */
    int sizeLists;       /* the string query: plcAddrTableLenGet(0, "B") sizes the lists first */
    uint32_t argCount;
    CallArg args[MAX_ARGS];
} CallCase;

/* One case per export, in the order of the module-definition file.  Values of 8-bit parameters
 * carry other bits above their low byte, as a caller's register may. */
static const CallCase callCases[] = {
    {"GetWordDevice",            0xFFFFFFFFu, 0, 1, {OUT}                                                                                                },
    {"GetBitDevice",             0xFFFFFFFFu, 0, 1, {OUT}                                                                                                },
    {"GetDefaultParameter",      0,           0, 3, {OUT, OUT, OUT}                                                                                      },
    {"GetDefPLCStationNr",       0xFFu,       0, 0, {VALUE(0)}                                                                                           },
    {"GetCOMProperties",         0,           0, 7, {OUT, OUT, OUT, OUT, OUT, OUT, OUT}                                                                  },
    {"GetWordDeviceTableLength", 0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"GetWordDeviceTable",       0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"GetBitDeviceTableLength",  0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"GetBitDeviceTable",        0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"GetOptimizeTable",         0xFFFFFFFFu, 0, 1, {VALUE(2)}                                                                                           },
    {"IsFlowControl",            0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"GetPLCAdvPropLength",      0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"GetPLCAdvProp",            0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"CheckPLCAdvProp",          0xFFFFFFFFu, 0, 2, {VALUE(2), TEXT("12,300,5")}                                                                         },
    {"SupportQWord",             0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"GetNextAddr",              0xFFFFFFFFu, 0, 0, {VALUE(0)}                                                                                           },
    {"ParseAddress",             0xFFFFFFFFu, 0, 6, {TEXT("1#12@W40001"), VALUE(1), VALUE(1), OUT, OUT, OUT}                                             },
    {"CheckPLCValueRange",       0xFFFFFFFFu, 0, 3, {TEXT("W"), TEXT("40001.15"), VALUE(0)}                                                              },
    {"GetAddrData",
     0xFFFFFFFFu,                             0,
     7,                                             {TEXT(" 1#2@w40001"), VALUE(0xFFFFFF00u), VALUE(0x00000101u), VALUE(0xABCD0001u), VALUE(1), OUT, OUT}},
    {"GetOffsetAddr",            0xFFFFFFFFu, 0, 5, {TEXT("W40001.15"), VALUE(0), VALUE(3), VALUE(1), OUT}                                               },
    {"GetAddrValue",             0xFFFFFFFFu, 0, 5, {VALUE(0), TEXT("W40010"), VALUE(1), OUT, OUT}                                                       },
    {"ConvertAddress",           0xFFFFFFFFu, 0, 5, {TEXT("W40001"), TEXT("W40005"), TEXT("W30010"), OUT, VALUE(1)}                                      },
    {"plcAddrTableLenGet",       0xFFFFFFFFu, 0, 6, {VALUE(0xFFFFFF00u), TEXT("B"), OUT, OUT, OUT, OUT}                                                  },
    {"plcAddrTableStrGet",       0xFFFFFFFFu, 1, 4, {VALUE(0xFFFFFF00u), TEXT("B"), FIELDS, COMBOS}                                                      },
    {"plcAddrTableIdxGet",
     0xFFFFFFFFu,                             0,
     8,                                             {TEXT("2@W40001.05"), VALUE(0x00000100u), TEXT("W"), VALUE(7), VALUE(0xFFFFFFFFu), OUT, OUT, OUT}    },
};

/* The work area of one call, reset before each call, and a copy of the first call's outcome. */
typedef struct CallWork {
    unsigned char slots[MAX_ARGS][SLOT_SIZE];
    char fieldStore[FIELD_ENTRIES][32];
    char comboStore[COMBO_ENTRIES][16];
    char *fieldTexts[FIELD_ENTRIES];
    char *comboTexts[COMBO_ENTRIES];
    uint32_t result;
} CallWork;

static CallWork work;
static CallWork firstCall;

static uint32_t addressBits(const void *address) {
    uint32_t bits = 0;
    memcpy(&bits, &address, sizeof bits);
    return bits;
}

static void prepareCall(const CallCase *c, uint32_t *args) {
    uint32_t i;
    int k;
    memset(work.slots, SENTINEL_BYTE, sizeof work.slots);
    if (c->sizeLists) {
        memset(work.fieldStore, SENTINEL_BYTE, sizeof work.fieldStore);
        memset(work.comboStore, SENTINEL_BYTE, sizeof work.comboStore);
        for (k = 0; k < FIELD_ENTRIES; ++k) {
            work.fieldTexts[k] = work.fieldStore[k];
        }
        for (k = 0; k < COMBO_ENTRIES; ++k) {
            work.comboStore[k][0] = '\0'; /* combination texts are appended */
            work.comboTexts[k] = work.comboStore[k];
        }
    }
    for (i = 0; i < c->argCount; ++i) {
        const CallArg *arg = &c->args[i];
        switch (arg->kind) {
        case ARG_VALUE:
            args[i] = arg->value;
            break;
        case ARG_TEXT:
            memcpy(work.slots[i], arg->text, strlen(arg->text) + 1);
            args[i] = addressBits(work.slots[i]);
            break;
        case ARG_OUT:
            args[i] = addressBits(work.slots[i]);
            break;
        case ARG_FIELDS:
            args[i] = addressBits(work.fieldTexts);
            break;
        case ARG_COMBOS:
            args[i] = addressBits(work.comboTexts);
            break;
        }
    }
}

static int sameOutcome(const CallCase *c) {
    if (work.result != firstCall.result || memcmp(work.slots, firstCall.slots, sizeof work.slots) != 0) {
        return 0;
    }
    return !c->sizeLists || (memcmp(work.fieldStore, firstCall.fieldStore, sizeof work.fieldStore) == 0 &&
                             memcmp(work.comboStore, firstCall.comboStore, sizeof work.comboStore) == 0);
}

/* Sizes the browser lists for "B"; false when the counts would not fit the work area. */
static int sizeBrowserLists(const RtuaddrApi *api) {
    int32_t counts[4] = {0, 0, 0, 0};
    api->plcAddrTableLenGet(0, "B", &counts[0], &counts[1], &counts[2], &counts[3]);
    return counts[0] >= 0 && counts[0] <= FIELD_ENTRIES && counts[1] >= 0 && counts[1] <= COMBO_ENTRIES;
}

static void runCallCase(const RtuaddrApi *api, const CallCase *c, const void *function, AbiTally *tally) {
    uint32_t args[MAX_ARGS];
    int call;
    int stackKept = 1;
    int registersKept = 1;
    int repeatable = 1;
    for (call = 0; call < CALLS_PER_EXPORT; ++call) {
        ProbeRecord record;
        if (c->sizeLists && !sizeBrowserLists(api)) {
            abiCheck(tally, 0, "plcAddrTableLenGet sizes the \"B\" lists within 16 fields and 2048 combinations",
                     c->name);
            return;
        }
        prepareCall(c, args);
        hostProbeCall(function, args, c->argCount, &record);
        stackKept = stackKept && record.stackMove == 0;
        registersKept = registersKept && record.ebxAfter == EBX_CANARY && record.esiAfter == ESI_CANARY;
        work.result = record.result & c->resultMask;
        if (call == 0) {
            memcpy(&firstCall, &work, sizeof work);
        } else {
            repeatable = repeatable && sameOutcome(c);
        }
    }
    abiCheck(tally, stackKept, "cdecl: the callee leaves its arguments for the caller to remove", c->name);
    abiCheck(tally, registersKept, "the callee keeps EBX, ESI, EDI and EBP", c->name);
    abiCheck(tally, repeatable, "equal calls give equal results and outputs", c->name);
}

void runHostCallingChecks(const RtuaddrApi *api, AbiResolveFn resolve, void *context, AbiTally *tally) {
    uint32_t args[2] = {7, 5};
    ProbeRecord record;
    int32_t (*cdeclProbe)(int32_t, int32_t) = leavesItsArguments;
    int32_t(__stdcall * stdcallProbe)(int32_t, int32_t) = popsItsArguments;
    const void *address;
    int i;

    /* The probe itself: it sees 0 for a cdecl callee and 8 for a callee that pops two arguments. */
    memcpy(&address, &cdeclProbe, sizeof address);
    hostProbeCall(address, args, 2, &record);
    abiCheck(tally, record.stackMove == 0 && record.result == 12, "probe: a cdecl callee leaves the stack", "");
    memcpy(&address, &stdcallProbe, sizeof address);
    hostProbeCall(address, args, 2, &record);
    abiCheck(tally, record.stackMove == 8 && record.result == 2, "probe: a stdcall callee pops 8 bytes", "");

    abiCheck(tally, COUNT_OF(callCases) * sizeof(void *) == sizeof(RtuaddrApi), "one calling case per export", "");
    for (i = 0; i < COUNT_OF(callCases); ++i) {
        const CallCase *c = &callCases[i];
        address = resolve(context, c->name);
        abiCheck(tally, address != NULL, "GetProcAddress finds the export by its plain name", c->name);
        if (address != NULL) {
            runCallCase(api, c, address, tally);
        }
    }
}
