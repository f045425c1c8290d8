/* A Modbus device on libmodbus's own slave API, so that the tool's reads are checked against a
 * server it did not write.  It holds a few known values at the start of each data area, values
 * of every type and byte order from holding register 40101 on, and nothing above them, so a read
 * past them gets libmodbus's exception 02.
 *   libmodbus_server rtu DEVICE STATION [HOLES] [--no-function FC] [--holding N] | tcp PORT [...]
 * HOLES gives it a map with holes instead: holding registers 40001 to 40010 and 40016 to 40030,
 * input registers 30001 to 30004, coils 1 to 8 and 13 to 20, discrete inputs 10001 to 10016.
 * A read that touches any other address gets exception 02 ("holes"), exception 04 ("failing")
 * or no answer at all ("silent"), as devices answer their holes.  With --no-function it answers
 * the function FC (decimal) with exception 01, as a device that lacks it.  With --holding N its
 * holding registers end at 40000 + N (N up to 200): libmodbus answers a read past them with 02.
 * Prints "ready" once it listens and serves until it is ended. */
#include <modbus.h>

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Holding registers 40001 to 40200, input registers 30001 to 30010, coils 1 to 16 and discrete
 * inputs 10001 to 10016. */
enum { holdingCount = 200, inputCount = 10, coilCount = 16, discreteCount = 16 };

static void put(uint16_t *registers, int first, const uint16_t *values, int count) {
    for (int i = 0; i < count; ++i) {
        registers[first + i] = values[i];
    }
}

/* Strings, BCD, arrays and one value in each byte order, from 40101 on, written out register by
 * register as a device that keeps them so holds them; 40161 to 40200 stay 0 for writes. */
static void fillTypes(uint16_t *r) {
    static const uint16_t pump1[] = {0x5055, 0x4D50, 0x3100};                         /* 40101 string[5] "PUMP1" */
    static const uint16_t pump1Swapped[] = {0x5550, 0x504D, 0x0031};                  /* 40104 the same, BADC */
    static const uint16_t bcd32[] = {0x1234, 0x5678};                                 /* 40108 bcd32 12345678 */
    static const uint16_t int16s[] = {0x0001, 0xFFFE, 0x012C, 0x8000, 0x7FFF};        /* 40111 int16 1 -2 300 ... */
    static const uint16_t reals[] = {0x3FC0, 0x0000, 0xC010, 0x0000, 0x42C8, 0x0000}; /* 40116 1.5 -2.25 100 */
    /* int32 287454020 (0x11223344) at 40122 ABCD, 40124 BADC, 40126 CDAB, 40128 DCBA */
    static const uint16_t int32s[] = {0x1122, 0x3344, 0x2211, 0x4433, 0x3344, 0x1122, 0x4433, 0x2211};
    /* float -2.5 (0xC0200000) at 40130 ABCD, 40132 BADC, 40134 CDAB, 40136 DCBA */
    static const uint16_t floats[] = {0xC020, 0x0000, 0x20C0, 0x0000, 0x0000, 0xC020, 0x0000, 0x20C0};
    /* uint64 72623859790382856 (0x0102030405060708) at 40138 ABCD, 40142 BADC, 40146 CDAB, 40150 DCBA */
    static const uint16_t uint64s[] = {0x0102, 0x0304, 0x0506, 0x0708, 0x0201, 0x0403, 0x0605, 0x0807,
                                       0x0708, 0x0506, 0x0304, 0x0102, 0x0807, 0x0605, 0x0403, 0x0201};
    put(r, 100, pump1, 3);
    put(r, 103, pump1Swapped, 3);
    r[106] = 0x1234; /* 40107 bcd16 1234 */
    put(r, 107, bcd32, 2);
    r[109] = 0x12A4; /* 40110 no BCD number: a digit is A */
    put(r, 110, int16s, 5);
    put(r, 115, reals, 6);
    put(r, 121, int32s, 8);
    put(r, 129, floats, 8);
    put(r, 137, uint64s, 16);
    r[153] = 0x2211; /* 40154 int16 4386 (0x1122), BADC */
    r[155] = 0x411B; /* 40156 string[4] "A", ESC, "[": a control byte from a device */
    r[156] = 0x5B00;
}

static void fill(modbus_mapping_t *map) {
    map->tab_registers[0] = 1234;   /* 40001 uint16 1234 */
    map->tab_registers[1] = 0xFFFE; /* 40002..40003 int32 -100000, high word first */
    map->tab_registers[2] = 0x7960;
    map->tab_registers[3] = 0x4020; /* 40004..40005 float 2.5, high word first */
    map->tab_registers[4] = 0x0000;
    map->tab_registers[5] = 0x8005;       /* 40006: bits 0, 2 and 15 set */
    map->tab_input_registers[0] = 0xFF85; /* 30001 int16 -123 */
    map->tab_input_registers[1] = 0x0000; /* 30002..30005 uint64 4294967296, high word first */
    map->tab_input_registers[2] = 0x0001;
    map->tab_input_registers[3] = 0x0000;
    map->tab_input_registers[4] = 0x0000;
    map->tab_bits[0] = 1; /* coil 1 on, coil 2 off, coil 3 on */
    map->tab_bits[2] = 1;
    map->tab_input_bits[1] = 1; /* discrete input 10002 on */
    fillTypes(map->tab_registers);
}

/* The map with holes: the present ranges of each read function, 0-based and inclusive. */
struct Range {
    int function, first, last;
};
static const struct Range present[] = {
    {3, 0,  9 },
    {3, 15, 29},
    {4, 0,  3 },
    {1, 0,  7 },
    {1, 12, 19},
    {2, 0,  15},
};
enum { holedHolding = 30, holedInput = 4, holedCoils = 20, holedDiscrete = 16 };

static void fillHoled(modbus_mapping_t *map) {
    for (int i = 0; i < holedHolding; ++i) {
        map->tab_registers[i] = (uint16_t)(100 + i); /* 40001 holds 100, 40030 holds 129 */
    }
    map->tab_registers[20] = 0xFFFE; /* 40021 holds -2 as an INT */
    for (int i = 0; i < holedInput; ++i) {
        map->tab_input_registers[i] = (uint16_t)(500 + i);
    }
    for (int i = 0; i < holedCoils; ++i) {
        map->tab_bits[i] = (uint8_t)(i % 3 == 0);
    }
    for (int i = 0; i < holedDiscrete; ++i) {
        map->tab_input_bits[i] = (uint8_t)(i % 2);
    }
}

/* True when a read (functions 01 to 04) of the request touches an address outside the map. */
static int touchesHole(const uint8_t *query, int offset) {
    const int function = query[offset];
    if (function < 1 || function > 4) {
        return 0;
    }
    const int first = (query[offset + 1] << 8) | query[offset + 2];
    const int last = first + ((query[offset + 3] << 8) | query[offset + 4]) - 1;
    for (int address = first; address <= last; ++address) {
        int held = 0;
        for (size_t i = 0; i < sizeof present / sizeof present[0]; ++i) {
            if (present[i].function == function && present[i].first <= address && address <= present[i].last) {
                held = 1;
            }
        }
        if (!held) {
            return 1;
        }
    }
    return 0;
}

int main(int argc, char **argv) {
    if (argc < 3 || (strcmp(argv[1], "rtu") == 0 && argc < 4)) {
        fprintf(stderr, "usage: libmodbus_server rtu DEVICE STATION [HOLES] | tcp PORT [HOLES]\n");
        return 2;
    }
    const int rtu = strcmp(argv[1], "rtu") == 0;
    const char *holes = NULL;
    int missing = -1;
    int holding = holdingCount;
    for (int i = rtu ? 4 : 3; i < argc; ++i) {
        if (strcmp(argv[i], "--no-function") == 0 && i + 1 < argc) {
            missing = atoi(argv[++i]);
        } else if (strcmp(argv[i], "--holding") == 0 && i + 1 < argc) {
            holding = atoi(argv[++i]);
            if (holding < 1 || holding > holdingCount) {
                fprintf(stderr, "libmodbus_server: --holding takes 1 to %d\n", holdingCount);
                return 2;
            }
        } else if (strcmp(argv[i], "holes") == 0 || strcmp(argv[i], "failing") == 0 || strcmp(argv[i], "silent") == 0) {
            holes = argv[i];
        } else {
            fprintf(stderr, "libmodbus_server: HOLES is holes, failing or silent\n");
            return 2;
        }
    }
    modbus_t *ctx = rtu ? modbus_new_rtu(argv[2], 9600, 'E', 8, 1) : modbus_new_tcp("127.0.0.1", atoi(argv[2]));
    modbus_mapping_t *map =
        holes != NULL
            ? modbus_mapping_new_start_address(0, holedCoils, 0, holedDiscrete, 0, holedHolding, 0, holedInput)
            : modbus_mapping_new_start_address(0, coilCount, 0, discreteCount, 0, holdingCount, 0, inputCount);
    if (map != NULL && holes == NULL) {
        /* The device's last holding register is 40000 + holding: libmodbus refuses a read past
         * the mapping's count with exception 02, the table beyond it stays allocated for fill(). */
        map->nb_registers = holding;
    }
    if (ctx == NULL || map == NULL) {
        fprintf(stderr, "libmodbus_server: %s\n", modbus_strerror(errno));
        return 1;
    }
    if (holes != NULL) {
        fillHoled(map);
    } else {
        fill(map);
    }
    int listening = -1;
    if (rtu) {
        if (modbus_set_slave(ctx, atoi(argv[3])) == -1 || modbus_connect(ctx) == -1) {
            fprintf(stderr, "libmodbus_server: %s\n", modbus_strerror(errno));
            return 1;
        }
    } else {
        listening = modbus_tcp_listen(ctx, 1);
        if (listening == -1) {
            fprintf(stderr, "libmodbus_server: %s\n", modbus_strerror(errno));
            return 1;
        }
    }
    printf("ready\n");
    fflush(stdout);
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        if (!rtu && modbus_tcp_accept(ctx, &listening) == -1) {
            break;
        }
        for (;;) {
            const int length = modbus_receive(ctx, query);
            if (length > 0 && query[modbus_get_header_length(ctx)] == missing) {
                modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
            } else if (length > 0 && holes != NULL && touchesHole(query, modbus_get_header_length(ctx))) {
                if (strcmp(holes, "holes") == 0) {
                    modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
                } else if (strcmp(holes, "failing") == 0) {
                    modbus_reply_exception(ctx, query, MODBUS_EXCEPTION_SLAVE_OR_SERVER_FAILURE);
                } /* silent: no answer */
            } else if (length > 0) {
                modbus_reply(ctx, query, length, map);
            } else if (length == -1 && !rtu) {
                break; /* the client went away */
            }
        }
        modbus_close(ctx);
    }
    modbus_mapping_free(map);
    modbus_free(ctx);
    return 0;
}
