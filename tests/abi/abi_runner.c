/* Loads the exports by name and runs the case tables; shared by both hosts. */
#include "abi_api.h"

#include <stdio.h>
#include <string.h>

/* Stores the address found for name into a function-pointer slot; a plain copy of the bits,
 * since ISO C has no cast from an object pointer to a function pointer. */
static void resolveInto(void *slot, size_t size, AbiResolveFn resolve, void *context, const char *name, int *missing) {
    void *address = resolve(context, name);
    if (address == NULL || size != sizeof address) {
        printf("missing export: %s\n", name);
        ++*missing;
        return;
    }
    memcpy(slot, &address, size);
}

int abiLoadApi(RtuaddrApi *api, AbiResolveFn resolve, void *context) {
    int missing = 0;
    resolveInto(&api->GetWordDevice, sizeof api->GetWordDevice, resolve, context, "GetWordDevice", &missing);
    resolveInto(&api->GetBitDevice, sizeof api->GetBitDevice, resolve, context, "GetBitDevice", &missing);
    resolveInto(&api->GetDefaultParameter, sizeof api->GetDefaultParameter, resolve, context, "GetDefaultParameter",
                &missing);
    resolveInto(&api->GetDefPLCStationNr, sizeof api->GetDefPLCStationNr, resolve, context, "GetDefPLCStationNr",
                &missing);
    resolveInto(&api->GetCOMProperties, sizeof api->GetCOMProperties, resolve, context, "GetCOMProperties", &missing);
    resolveInto(&api->GetWordDeviceTableLength, sizeof api->GetWordDeviceTableLength, resolve, context,
                "GetWordDeviceTableLength", &missing);
    resolveInto(&api->GetWordDeviceTable, sizeof api->GetWordDeviceTable, resolve, context, "GetWordDeviceTable",
                &missing);
    resolveInto(&api->GetBitDeviceTableLength, sizeof api->GetBitDeviceTableLength, resolve, context,
                "GetBitDeviceTableLength", &missing);
    resolveInto(&api->GetBitDeviceTable, sizeof api->GetBitDeviceTable, resolve, context, "GetBitDeviceTable",
                &missing);
    resolveInto(&api->GetOptimizeTable, sizeof api->GetOptimizeTable, resolve, context, "GetOptimizeTable", &missing);
    resolveInto(&api->IsFlowControl, sizeof api->IsFlowControl, resolve, context, "IsFlowControl", &missing);
    resolveInto(&api->GetPLCAdvPropLength, sizeof api->GetPLCAdvPropLength, resolve, context, "GetPLCAdvPropLength",
                &missing);
    resolveInto(&api->GetPLCAdvProp, sizeof api->GetPLCAdvProp, resolve, context, "GetPLCAdvProp", &missing);
    resolveInto(&api->CheckPLCAdvProp, sizeof api->CheckPLCAdvProp, resolve, context, "CheckPLCAdvProp", &missing);
    resolveInto(&api->SupportQWord, sizeof api->SupportQWord, resolve, context, "SupportQWord", &missing);
    resolveInto(&api->GetNextAddr, sizeof api->GetNextAddr, resolve, context, "GetNextAddr", &missing);
    resolveInto(&api->ParseAddress, sizeof api->ParseAddress, resolve, context, "ParseAddress", &missing);
    resolveInto(&api->CheckPLCValueRange, sizeof api->CheckPLCValueRange, resolve, context, "CheckPLCValueRange",
                &missing);
    resolveInto(&api->GetAddrData, sizeof api->GetAddrData, resolve, context, "GetAddrData", &missing);
    resolveInto(&api->GetOffsetAddr, sizeof api->GetOffsetAddr, resolve, context, "GetOffsetAddr", &missing);
    resolveInto(&api->GetAddrValue, sizeof api->GetAddrValue, resolve, context, "GetAddrValue", &missing);
    resolveInto(&api->ConvertAddress, sizeof api->ConvertAddress, resolve, context, "ConvertAddress", &missing);
    resolveInto(&api->plcAddrTableLenGet, sizeof api->plcAddrTableLenGet, resolve, context, "plcAddrTableLenGet",
                &missing);
    resolveInto(&api->plcAddrTableStrGet, sizeof api->plcAddrTableStrGet, resolve, context, "plcAddrTableStrGet",
                &missing);
    resolveInto(&api->plcAddrTableIdxGet, sizeof api->plcAddrTableIdxGet, resolve, context, "plcAddrTableIdxGet",
                &missing);
    return missing;
}

void abiCheck(AbiTally *tally, int ok, const char *what, const char *input) {
    if (ok) {
        ++tally->passed;
    } else {
        ++tally->failed;
        printf("FAILED: %s [%s]\n", what, input);
    }
}

void abiRunTables(const RtuaddrApi *api, AbiTally *tally) {
    runCatalogueCases(api, tally);
    runAddressCases(api, tally);
    runArithCases(api, tally);
    runBrowserCases(api, tally);
}

int abiRunAll(const RtuaddrApi *api) {
    AbiTally tally = {0, 0};
    abiRunTables(api, &tally);
    printf("%d passed, %d failed\n", tally.passed, tally.failed);
    return tally.failed == 0 ? 0 : 1;
}
