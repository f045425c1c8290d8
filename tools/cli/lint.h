// lint's judge of one tag list: each address encoded as GetAddrData would, optionally after
// translation from another notation, then the whole-list checks, the report and the summary.
#pragma once

#include "address/address_encoding.h"
#include "cli/commands.h"
#include "notation/notation.h"
#include "plan/type_shape.h"
#include "taglist/list_checks.h"
#include "taglist/tag_rows.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtuaddr::cli {

struct LintSettings {
    std::optional<std::uint8_t> type;
    std::optional<std::string> typeText; // --type as given: string[20] and REAL[10] are more than one item
    std::uint8_t station = 1;
    std::uint8_t link = 0;
    std::uint32_t count = 1;
    std::optional<notation::NotationChoice> from;
    bool json = false;
    bool strict = false;                   // warnings fail the list
    bool quiet = false;                    // the summary only
    bool typesInferred = false;            // a CSV without a type column, and no --type
    bool decimalComma = false;             // a ';' list: "12,5" in a scaling cell is 12.5
    std::vector<std::string> valueColumns; // the columns read for scaling and units
    std::string fileName;                  // as shown in the report, escaped for a terminal
    std::string jsonFileName;              // as given ("<stdin>" for standard input): the file member under --json
};

// The cells of one line that lint reads.
struct LintLine {
    std::size_t line;
    std::string_view address;
    std::optional<std::string_view> type; // a non-empty type cell
    std::optional<std::string_view> name;
};

class Linter {
public:
    Linter(LintSettings settings, const Io &io) : settings_(std::move(settings)), io_(io) {}
    void judge(const taglist::TagRow &row);
    // A line that could not be read into cells: too long, an unclosed quote, no address field.
    void unreadable(std::size_t line, std::string_view text, std::string_view reasonCode, std::string_view message);
    // Prints the summary; the exit status.
    int finish();

private:
    struct Finding {
        std::string_view code;
        std::string message;
    };
    // What a line's address is judged with: the text (translated where it is in a notation), its
    // data type and items, and the station and link where the address names none.
    struct LineTerms {
        std::string_view address;
        bool inNotation;
        std::uint8_t dataType;
        std::string_view typeSource;
        std::uint32_t items;
        std::uint8_t station;
        std::uint8_t link;
        std::uint32_t length = 0;           // the Length cell's, for the type's name
        std::optional<std::uint32_t> count; // the Count cell's
    };
    // The address of a line in a notation, translated; false when the line was refused for it.
    bool translate(const taglist::TagRow &row, const LintLine &line, LineTerms &terms);
    // The data type and items of the line, from its type cell, --type or the text; false when the
    // line was refused for them.
    bool typeTerms(const taglist::TagRow &row, const LintLine &line, LineTerms &terms);
    bool sizedTypeTerms(const taglist::TagRow &row, const LintLine &line,
                        LineTerms &terms); // Length, Count, Byte Order
    bool resolvedTypeTerms(const LintLine &line, LineTerms &terms, const plan::DriverType &resolved,
                           std::string_view typeText);
    // The general encoding, with every diagnostic: parts of an accepted address, or false when
    // the line was refused with its explanation.
    bool encodeOrRefuse(const LintLine &line, const LineTerms &terms, AddrDataParts &parts);
    // An accepted address: what the checks found of it.  Only a line they found something in
    // (or any line under --json) has its warnings and conflict written out.
    struct AcceptedLine {
        AddrData bytes;
        bool bitRun;       // a run of bits, placed on the wire to see it ends within its area
        bool leadingBlank; // the warnings' conditions
        bool lowerCase;
        std::optional<std::string_view> access; // the Access cell, judged against the data area
        bool stationWins;
        bool linkWins;
        taglist::ListChecks::NameFinding named;
        std::optional<taglist::PlaceConflict> place;
    };
    void accept(const taglist::TagRow &row, const LintLine &line, const LineTerms &terms, const AddrDataParts &parts,
                bool lowerCase);
    void reportAccepted(const LintLine &line, const LineTerms &terms, const AddrDataParts &parts,
                        AcceptedLine &accepted);
    void reject(const LintLine &line, std::uint8_t dataType, std::string_view typeSource, std::string_view reasonCode,
                const std::string &message, std::optional<std::size_t> index);
    void report(std::size_t line, std::string_view address, std::string_view message);
    // The object of a line under --json, begun with the file, the line's number and its text.
    [[nodiscard]] messages::JsonObject lineObject(const LintLine &line) const;
    void flush(bool always);
    // The problem of the row's scaling cells for a tag of dataType (typeText, when it has one).
    [[nodiscard]] std::string scalingProblem(const taglist::TagRow &row, std::uint8_t dataType,
                                             std::optional<std::string_view> typeText) const;

    // The tag name of the line being judged, recorded once whatever the line's fate: after its
    // address is judged, so that its place in the table is fetched meanwhile.
    struct PendingName {
        std::string_view name;
        std::uint32_t key = 0;
        std::uint32_t line = 0;
        bool pending = false;
    };
    taglist::ListChecks::NameFinding takeName();
    PendingName pendingName_;
    taglist::ListChecks::NameFinding named_; // the finding of the line's name, when it has one

    // The data type of a type cell, from the cells met last: a list names few types, so most
    // lines find theirs here instead of parsing the cell again.
    const plan::DriverType &typeOf(std::string_view text);

    struct KnownType {
        std::string text;
        plan::DriverType type;
    };
    std::array<KnownType, 8> knownTypes_{};
    std::size_t knownCount_ = 0;
    std::size_t nextKnown_ = 0;
    std::size_t lastKnown_ = 0;

    LintSettings settings_;
    Io io_;
    taglist::ListChecks checks_;
    std::string copy_;        // the address as the general encoder upper-cases it
    std::string translation_; // the address of the line in a notation, translated
    std::string out_;
    std::uint64_t addresses_ = 0;
    std::uint64_t invalid_ = 0;
    std::uint64_t warnings_ = 0;
};

} // namespace rtuaddr::cli
