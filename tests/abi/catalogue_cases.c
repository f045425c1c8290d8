/* ABI cases of the catalogue exports. */
#include "abi_api.h"

void runCatalogueCases(const RtuaddrApi *api, AbiTally *tally) {
    (void)api;
    (void)tally;
}
