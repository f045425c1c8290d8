/* A host program in miniature: built against an installed rtuaddr (find_package, pkg-config or the
 * Windows bundle's import libraries), it asks a few questions whose answers are known and exits 0
 * when every answer is right.  Each wrong answer is printed. */
#include <rtuaddr.h>

#include <stdio.h>
#include <string.h>

#define SENTINEL 0x5A

static int failures = 0;

static void check(int ok, const char *what) {
    if (!ok) {
        printf("FAIL: %s\n", what);
        ++failures;
    }
}

int main(void) {
    static const uint8_t expectedRecord[7] = {0x01, 0x02, 0x00, 0x41, 0x9C, 0x00, 0x00};
    char text[] = " 1#2@w40001";
    uint8_t record[8];
    uint8_t length = 0;
    char station[8];
    char prefix[4];
    char number[16];
    const DeviceTableEntry *rows;

    /* Holding register 40001 of station 2 on link 1, one 16-bit item. */
    memset(record, SENTINEL, sizeof record);
    check(GetAddrData(text, 0, 1, 1, 1, record, &length) == 1, "GetAddrData(\" 1#2@w40001\") returns 1");
    check(length == 7, "GetAddrData stores the record length 7");
    check(memcmp(record, expectedRecord, sizeof expectedRecord) == 0, "GetAddrData encodes 01 02 00 41 9C 00 00");
    check(record[7] == SENTINEL, "GetAddrData writes 7 bytes, not 8");
    check(strcmp(text, " 1#2@W40001") == 0, "GetAddrData upper-cases the text in place after the blank");

    memset(station, SENTINEL, sizeof station);
    memset(prefix, SENTINEL, sizeof prefix);
    memset(number, SENTINEL, sizeof number);
    check(ParseAddress("2@W40001", 1, 1, station, prefix, number) == 1, "ParseAddress(\"2@W40001\") returns 1");
    check(strcmp(station, "2") == 0 && strcmp(prefix, "W") == 0 && strcmp(number, "40001") == 0,
          "ParseAddress splits 2@W40001 into 2, W, 40001");

    check(CheckPLCValueRange("W", "40001", 1) == 1, "CheckPLCValueRange(\"W\", \"40001\", word) accepts");
    check(CheckPLCValueRange("W", "30000", 1) == 0, "CheckPLCValueRange(\"W\", \"30000\", word) refuses");
    check(CheckPLCValueRange("B", "20000", 0) == 1, "CheckPLCValueRange(\"B\", \"20000\", bit) accepts");
    check(CheckPLCValueRange("B", "20001", 0) == 0, "CheckPLCValueRange(\"B\", \"20001\", bit) refuses");

    /* The word device table: holding registers, then input registers. */
    check(GetWordDeviceTableLength() == 2, "GetWordDeviceTableLength returns 2");
    rows = GetWordDeviceTable();
    check(rows != NULL && rows[0].code == 0x00 && rows[1].code == 0x01,
          "GetWordDeviceTable lists holding (0x00) then input registers (0x01)");

    if (failures != 0) {
        printf("%d of the consumer's checks failed\n", failures);
        return 1;
    }
    printf("rtuaddr consumer: all checks passed\n");
    return 0;
}
