// The probe: plain one-pass code for the benchmarked calls, the reference that the exports are
// measured against.  Each function does the job of one export for the common form of an address
// ([link#][station@]prefix register[.bit]) with this driver's data areas written into the code,
// reads each character once, and gives 0 for anything else: no general path, no tables, no
// diagnostics.  It is what a hand-written single loop costs, not a second implementation: nothing
// but the benchmarks calls it.
#pragma once

#include <cstdint>
#include <cstring>

namespace probe {

// A run of decimal digits: end points at the first character that isn't a digit, and length counts
// leading zeros, so "007" has value 7 and length 3. A length of 0 means no digit was found.
struct Run {
    const char *end;
    std::uint32_t value;
    int length;
};

// Doesn't limit the number of digits, and the value wraps modulo 2^32 on a long run.
// linkAndStation and number therefore test the length as well as the value.
inline Run digits(const char *p) {
    Run run{p, 0, 0};
    for (;;) {
        // In unsigned arithmetic a character below '0' wraps to a huge number, so the one test d >
        // 9 catches both sides of the digit range. The NUL is caught the same way, which keeps the
        // loop inside the text.
        const std::uint32_t d = static_cast<std::uint32_t>(static_cast<unsigned char>(*run.end)) - '0';
        if (d > 9) {
            return run;
        }
        run.value = run.value * 10 + d;
        ++run.end;
        ++run.length;
    }
}

// [link#][station@]: moves p past them.
inline bool linkAndStation(const char *&p, bool allowLink, std::uint32_t &link, bool &hasLink, std::uint32_t &station,
                           bool &hasStation, const char *&stationText, int &stationLength) {
    // Only the flags are reset. link, station and stationText keep the caller's values unless the
    // text supplies new ones, which is how defaults work.
    hasLink = false;
    hasStation = false;
    Run run = digits(p);
    // No leading digit means the text starts at the prefix: success, with p not moved.
    if (run.length == 0) {
        return true;
    }
    // For "1#2@W40001" the first run ends at '#', p moves to the 2, and the second run ends at
    // '@'. A link may also stand alone, as in "1#W40001".
    if (allowLink && *run.end == '#') {
        if (run.length > 3) {
            return false;
        }
        hasLink = true;
        link = run.value;
        p = run.end + 1;
        run = digits(p);
        if (run.length == 0) {
            return true;
        }
    }
    // Digits at this point must be a station. When links aren't allowed, a '#' ends up here too
    // and is refused.
    if (*run.end != '@' || run.length > 3 || run.value > 255) {
        return false;
    }
    hasStation = true;
    station = run.value;
    // Points into the caller's text, so convert can write "007" back as it was typed.
    stationText = p;
    stationLength = run.length;
    p = run.end + 1;
    return true;
}

// register[.bit] up to the NUL.
inline bool number(const char *p, std::uint32_t &reg, bool &hasBit, std::uint32_t &bit, const char *&end) {
    const Run head = digits(p);
    // Five digits are enough for 65535. Larger numbers such as 99999 pass here and are refused by
    // area.
    if (head.length == 0 || head.length > 5) {
        return false;
    }
    reg = head.value;
    hasBit = false;
    end = head.end;
    if (*end == '.') {
        const Run tail = digits(end + 1);
        // ".5" and ".05" both give bit 5. Two digits can reach 99; the limit of 15 is tested in
        // area.
        if (tail.length == 0 || tail.length > 2) {
            return false;
        }
        hasBit = true;
        bit = tail.value;
        end = tail.end;
    }
    // The text must be used up, so trailing characters, even a space, make the number invalid. bit
    // is set only when hasBit is true.
    return *end == '\0';
}

// The data area of an address: code, register and bit (coil or input number - 1 for "B").
struct Area {
    // The other four fields are inclusive bounds, and the pair that doesn't apply to the area is
    // 0.
    int code; // -1: none
    std::uint32_t wordMin;
    std::uint32_t wordMax;
    std::uint32_t bitMin;
    std::uint32_t bitMax;
};

// join merges neighbouring ranges. convert sets it so that an address can move across 40000/40001
// or 10000/10001; addrData and valueRange leave it off because the two sides have different codes.
inline Area area(char prefix, bool isWord, std::uint32_t reg, bool hasBit, std::uint32_t bit, bool join) {
    if (prefix == 'W' && isWord && !hasBit) {
        if (reg >= (join ? 30001U : 40001U) && reg <= 65535) {
            return {0x00, join ? 30001U : 40001U, 65535, 0, 0};
        }
        // Reached with a match only when join is off: 30001 then fails the first test and gets
        // code 0x01.
        if (reg >= 30001 && reg <= 40000) {
            return {0x01, 30001, 40000, 0, 0};
        }
    } else if (prefix == 'W' && !isWord && hasBit && bit <= 15) {
        if (reg >= (join ? 30001U : 40001U) && reg <= 65535) {
            return {0x80, join ? 30001U : 40001U, 65535, 0, 15};
        }
        if (reg >= 30001 && reg <= 40000) {
            return {0x81, 30001, 40000, 0, 15};
        }
    } else if (prefix == 'B' && !isWord && !hasBit) {
        if (reg >= 1 && reg <= (join ? 20000U : 10000U)) {
            return {0x82, 0, 0, 1, join ? 20000U : 10000U};
        }
        if (reg >= 10001 && reg <= 20000) {
            return {0x83, 0, 0, 10001, 20000};
        }
    }
    // Also the answer when form and type disagree, such as a word with a bit suffix or a "W" bit
    // without one.
    return {-1, 0, 0, 0, 0};
}

// A refused address leaves out and length untouched, but the prefix in text may already have been
// changed to upper case.
inline std::int32_t addrData(char *text, std::uint8_t defaultLink, std::uint8_t defaultStation, std::uint8_t dataType,
                             std::int32_t count, std::uint8_t *out, std::uint8_t *length) {
    while (*text == ' ') {
        ++text;
    }
    const char *p = text;
    std::uint32_t link = defaultLink;
    std::uint32_t station = defaultStation;
    bool hasLink = false;
    bool hasStation = false;
    const char *stationText = nullptr;
    int stationLength = 0;
    // linkAndStation limits the link to three digits, not to a byte, so values from 256 to 999 are
    // refused here.
    if (!linkAndStation(p, true, link, hasLink, station, hasStation, stationText, stationLength) || link > 255) {
        return 0;
    }
    // p is a const pointer; its offset from text gives a writable pointer to the same character.
    char *prefix = text + (p - text);
    if (*prefix >= 'a' && *prefix <= 'z') {
        *prefix = static_cast<char>(*prefix - 'a' + 'A');
    }
    std::uint32_t reg = 0;
    std::uint32_t bit = 0;
    bool hasBit = false;
    const char *end = nullptr;
    if (!number(prefix + 1, reg, hasBit, bit, end)) {
        return 0;
    }
    const bool isWord = dataType != 0;
    const Area a = area(*prefix, isWord, reg, hasBit, bit, false);
    if (a.code < 0) {
        return 0;
    }
    // The count goes through 32 unsigned bits into 64, so the product can't overflow. A negative
    // count turns into a huge one, which the word check below refuses.
    const std::uint64_t words = static_cast<std::uint64_t>(static_cast<std::uint32_t>(count)) * (dataType == 2   ? 2
                                                                                                 : dataType == 6 ? 4
                                                                                                                 : 1);
    // words is tested for 0 first because words - 1 would wrap. Register 65535 with one two-word
    // item needs 1 more register and has 0 left, so it is refused.
    if (isWord && words != 0 && words - 1 > a.wordMax - reg) {
        return 0;
    }
    const bool coil = a.code >= 0x82;
    const std::uint32_t wordField = coil ? 0 : reg;
    // Coils and inputs are sent counted from zero: B10001 gives 10000.
    const std::uint32_t bitField = coil ? reg - 1 : hasBit ? bit : 0;
    out[0] = static_cast<std::uint8_t>(link & 0x7F);
    out[1] = static_cast<std::uint8_t>(station);
    out[2] = static_cast<std::uint8_t>(a.code);
    // Both fields go out low byte first: 40001 is 0x9C41, so the bytes are 41 and 9C.
    out[3] = static_cast<std::uint8_t>(wordField);
    out[4] = static_cast<std::uint8_t>(wordField >> 8);
    out[5] = static_cast<std::uint8_t>(bitField);
    out[6] = static_cast<std::uint8_t>(bitField >> 8);
    *length = 7;
    return 1;
}

inline std::int32_t valueRange(const char *device, const char *numberText, std::int32_t isWord) {
    std::uint32_t reg = 0;
    std::uint32_t bit = 0;
    bool hasBit = false;
    const char *end = nullptr;
    if (!number(numberText, reg, hasBit, bit, end)) {
        return 0;
    }
    return area(*device, isWord != 0, reg, hasBit, bit, false).code >= 0 ? 1 : 0;
}

// Returns the position after the last digit and writes no NUL. Digits come out lowest first, so
// they are collected and then reversed; the do loop makes 0 print as "0".
inline char *writeDecimal(char *out, std::uint32_t value) {
    char digitsOut[6];
    int n = 0;
    do {
        digitsOut[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) {
        *out++ = digitsOut[--n];
    }
    return out;
}

// The address value: register, register * 16 + bit, or coil/input number.
inline bool value(const char *text, bool isWord, char &prefix, std::uint32_t &result) {
    const char *p = text;
    const Run station = digits(p);
    if (station.length != 0) {
        if (*station.end != '@') {
            return false;
        }
        p = station.end + 1;
    }
    prefix = *p;
    std::uint32_t reg = 0;
    std::uint32_t bit = 0;
    bool hasBit = false;
    const char *end = nullptr;
    if ((prefix != 'W' && (prefix != 'B' || isWord)) || !number(p + 1, reg, hasBit, bit, end)) {
        return false;
    }
    const bool registerBit = !isWord && prefix == 'W';
    // A bit of "W" must have a bit suffix, and a word or a "B" number must not.
    if (registerBit != hasBit) {
        return false;
    }
    // Puts register bits on one line so that subtraction gives a distance in bits: 40001.15 is
    // 640031 and 40002.1 is 640033.
    result = registerBit ? reg * 16 + bit : reg;
    return true;
}

inline std::int32_t convert(const char *fromText, const char *toText, const char *baseText, char *resultOut,
                            std::int32_t dataType) {
    const bool isWord = static_cast<std::uint8_t>(dataType) != 0;
    char fromPrefix = 0;
    char toPrefix = 0;
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    if (!value(fromText, isWord, fromPrefix, from) || !value(toText, isWord, toPrefix, to) || fromPrefix != toPrefix) {
        return 0;
    }
    const char *p = baseText;
    std::uint32_t link = 0;
    std::uint32_t station = 1;
    bool hasLink = false;
    bool hasStation = false;
    const char *stationText = nullptr;
    int stationLength = 0;
    if (!linkAndStation(p, false, link, hasLink, station, hasStation, stationText, stationLength) || *p != toPrefix) {
        return 0;
    }
    std::uint32_t reg = 0;
    std::uint32_t bit = 0;
    bool hasBit = false;
    const char *end = nullptr;
    if (!number(p + 1, reg, hasBit, bit, end)) {
        return 0;
    }
    const std::size_t baseLength = static_cast<std::size_t>(end - baseText);
    // May wrap when the target is lower. The inputs are small enough that the sign can be read
    // back below: 7 - 10 wraps, and its negation gives n = 3.
    const std::uint32_t distance = to - from;
    // Returns the base as typed, leading zeros included, before its range is looked at.
    if (distance == 0) {
        std::memcpy(resultOut, baseText, baseLength + 1);
        return 1;
    }
    const Area a = area(*p, isWord, reg, hasBit, bit, true);
    if (a.code < 0) {
        return 0;
    }
    const bool forward = static_cast<std::int32_t>(distance) > 0;
    const std::uint64_t n = forward ? distance : 0U - distance;
    std::uint64_t word = reg;
    std::uint64_t bitPart = hasBit ? bit : (a.code >= 0x82 ? reg : 0);
    if (isWord) {
        // area has placed word between the bounds, so neither subtraction can wrap.
        if (forward ? n > a.wordMax - word : n > word - a.wordMin) {
            return 0;
        }
        word = forward ? word + n : word - n;
    } else if (a.code >= 0x82) {
        if (forward ? n > a.bitMax - bitPart : n > bitPart - a.bitMin) {
            return 0;
        }
        bitPart = forward ? bitPart + n : bitPart - n;
    } else if (forward) {
        // Bit 15 plus 2 makes 17: one register on, bit 1.
        const std::uint64_t total = bitPart + n;
        if (total / 16 > a.wordMax - word) {
            return 0;
        }
        word += total / 16;
        bitPart = total % 16;
    } else {
        // This can wrap when n is too large, so the next test must compare n first. One bit back
        // from W30001.0 gives register 30000, below the minimum, and is refused.
        const std::uint64_t bits = word * 16 + bitPart - n;
        if (n > word * 16 + bitPart || bits / 16 < a.wordMin) {
            return 0;
        }
        word = bits / 16;
        bitPart = bits % 16;
    }
    char *out = resultOut;
    if (hasStation) {
        std::memcpy(out, stationText, static_cast<std::size_t>(stationLength));
        out += stationLength;
        *out++ = '@';
    }
    *out++ = *p;
    if (a.code >= 0x82) {
        out = writeDecimal(out, static_cast<std::uint32_t>(bitPart));
    } else {
        out = writeDecimal(out, static_cast<std::uint32_t>(word));
        if (!isWord) {
            *out++ = '.';
            out = writeDecimal(out, static_cast<std::uint32_t>(bitPart));
        }
    }
    *out = '\0';
    const std::size_t length = static_cast<std::size_t>(out - resultOut);
    // Leaves the buffer as if the result had been written over a copy of the base. B10005 moved
    // back by 10000 gives "B5" and its NUL, followed by the base's "005" and NUL. probeAgrees
    // compares whole buffers, so these bytes count.
    if (baseLength > length) {
        std::memcpy(out + 1, baseText + length + 1, baseLength - length);
    }
    return 1;
}

// The browser index of station@W register[.bit] (bit "W": register and bit; word "W": the register
// without its last digit and its last digit).
inline std::int32_t index(const char *text, std::uint8_t isWord, const char *device, std::int32_t, std::int32_t,
                          std::uint16_t *stationNumber, std::int32_t *fieldIndex, std::int32_t *comboIndex) {
    const Run station = digits(text);
    // The station is required here. It is stored before the rest is checked, so a later return of
    // 0 can leave it changed.
    if (station.length == 0 || *station.end != '@') {
        return 0;
    }
    *stationNumber = static_cast<std::uint16_t>(station.value);
    const char *p = station.end + 1;
    if (device[0] != 'W' || device[1] != '\0' || *p != 'W') {
        return 0;
    }
    std::uint32_t reg = 0;
    std::uint32_t bit = 0;
    bool hasBit = false;
    const char *end = nullptr;
    if (!number(p + 1, reg, hasBit, bit, end)) {
        return 0;
    }
    if (isWord != 0) {
        *fieldIndex = static_cast<std::int32_t>(reg % 10);
        *comboIndex = static_cast<std::int32_t>(reg / 10 - 3000);
    } else {
        *fieldIndex = static_cast<std::int32_t>(bit);
        *comboIndex = static_cast<std::int32_t>(reg - 30001);
    }
    return 1;
}

} // namespace probe
