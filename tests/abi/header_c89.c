/* The public header compiles as strict C89. */
#include "rtuaddr.h"

int rtuaddrHeaderC89(void);
int rtuaddrHeaderC89(void) { return (int)sizeof(DeviceTableEntry) + (int)sizeof(AdvPropEntry); }
