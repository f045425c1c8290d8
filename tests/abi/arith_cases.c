/* ABI cases of the arith exports. */
#include "abi_api.h"

void runArithCases(const RtuaddrApi *api, AbiTally *tally) {
    (void)api;
    (void)tally;
}
