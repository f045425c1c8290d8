/* The Linux host: opens the shared library by path with dlopen and finds each export by name. */
#include "abi_api.h"

#include <dlfcn.h>
#include <stdio.h>

static void *resolveWithDlsym(void *handle, const char *name) {
    return dlsym(handle, name);
}

int main(int argc, char **argv) {
    RtuaddrApi api;
    void *handle;
    if (argc != 2) {
        fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
        return 2;
    }
    handle = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (handle == NULL) {
        fprintf(stderr, "cannot open %s: %s\n", argv[1], dlerror());
        return 2;
    }
    if (abiLoadApi(&api, resolveWithDlsym, handle) != 0) {
        printf("0 passed, 1 failed\n");
        return 1;
    }
    return abiRunAll(&api);
}
