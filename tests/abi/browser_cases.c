/* ABI cases of the browser exports. */
#include "abi_api.h"

void runBrowserCases(const RtuaddrApi *api, AbiTally *tally) {
    (void)api;
    (void)tally;
}
