// The configuration file: one setting per line, "KEY=value", comment lines
// beginning "//", lines shorter than three characters skipped.
#include "driver/config.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace rigsplit {

namespace {

// A line is read in pieces of at most 1023 characters, each ending after the
// first LF it meets: a longer line is handled as several lines.
constexpr int kLineCapacity = 1024;
constexpr size_t kMaxKeyLength = 255;

enum class KeyKind { kInteger, kText };

// Where a key's value goes: its name (the RunConfig field's own), its kind,
// the field's width in bytes (a text field's includes its terminator) and
// its offset in RunConfig.
struct KeyField {
    const char* name;
    KeyKind kind;
    size_t width;
    size_t offset;
};

template <typename Field>
constexpr KeyKind KindOf() {
    return std::is_array<Field>::value ? KeyKind::kText : KeyKind::kInteger;
}

// A row made from the RunConfig field itself: its name is the key's.
// clang-format off
#define RIGSPLIT_CONFIG_KEY(field) \
    KeyField{#field, KindOf<decltype(RunConfig::field)>(), sizeof(RunConfig::field), \
             offsetof(RunConfig, field)}
// clang-format on

// Every key, indexed by ConfigKey; a new key is a RunConfig field, a row here
// and a ConfigKey entry.
constexpr KeyField kKeys[] = {
    RIGSPLIT_CONFIG_KEY(MODE),
    RIGSPLIT_CONFIG_KEY(MDS),
    RIGSPLIT_CONFIG_KEY(MDM),
    RIGSPLIT_CONFIG_KEY(MDX),
    RIGSPLIT_CONFIG_KEY(REPORT),
    RIGSPLIT_CONFIG_KEY(BASEFRAME),
    RIGSPLIT_CONFIG_KEY(REPLACEMDMNAME),
    RIGSPLIT_CONFIG_KEY(MDMNAME),
    RIGSPLIT_CONFIG_KEY(REPLACEMDXNAME),
    RIGSPLIT_CONFIG_KEY(MDXNAME),
    RIGSPLIT_CONFIG_KEY(RESCALEFACTOR),
    RIGSPLIT_CONFIG_KEY(REFERENCEMDM),
    RIGSPLIT_CONFIG_KEY(REFERENCEMDX),
    RIGSPLIT_CONFIG_KEY(MDMSOURCE),
    RIGSPLIT_CONFIG_KEY(MDXSOURCE),
};

#undef RIGSPLIT_CONFIG_KEY

// The rows follow RunConfig's field order, as ConfigKey does, and every
// integer field is 32 bits wide.
constexpr bool RowsInFieldOrder() {
    for (size_t k = 0; k < sizeof kKeys / sizeof kKeys[0]; ++k) {
        if (k > 0 && kKeys[k].offset <= kKeys[k - 1].offset) return false;
        if (kKeys[k].kind == KeyKind::kInteger && kKeys[k].width != sizeof(int32_t)) return false;
    }
    return true;
}
static_assert(sizeof kKeys / sizeof kKeys[0] == kKeyCount, "one row per ConfigKey");
static_assert(RowsInFieldOrder(), "rows in RunConfig order, integers of 32 bits");
static_assert(sizeof RunConfig::rescaleFactorText >= kLineCapacity, "holds any value of a line");

// Stores the value of key into its field.
void StoreInteger(RunConfig* config, int key, int32_t number) {
    std::memcpy(reinterpret_cast<unsigned char*>(config) + kKeys[key].offset, &number,
                sizeof number);
}

void StoreText(RunConfig* config, int key, const char* value) {
    char* field = reinterpret_cast<char*>(config) + kKeys[key].offset;
    size_t copied = std::strlen(value);
    if (copied > kKeys[key].width - 1) copied = kKeys[key].width - 1;
    std::memcpy(field, value, copied);
    field[copied] = '\0';
}

// The configuration file as it is read: the bytes put back after a look
// ahead come first, the last put back first.
struct ConfigReader {
    FILE* file;
    int ahead[3];
    int aheadCount;
};

int NextByte(ConfigReader* reader) {
    if (reader->aheadCount > 0) return reader->ahead[--reader->aheadCount];
    return std::getc(reader->file);
}

void PutBack(ConfigReader* reader, int c) { reader->ahead[reader->aheadCount++] = c; }

// Skips a UTF-8 byte order mark, which some editors put at the start of a
// text file: EF BB BF as the first three bytes. Any other start is put back.
void SkipByteOrderMark(ConfigReader* reader) {
    static constexpr int kMark[3] = {0xEF, 0xBB, 0xBF};
    int read[3];
    int count = 0;
    while (count < 3) {
        read[count] = NextByte(reader);
        if (read[count] != kMark[count]) break;
        ++count;
    }
    if (count == 3) return;
    // read[count] is the first byte that differs (or EOF): it and the mark's
    // bytes before it go back, the last read first.
    if (read[count] != EOF) PutBack(reader, read[count]);
    while (count > 0) PutBack(reader, read[--count]);
}

// Next character of the file, with a CR that directly precedes an LF
// dropped: a CR LF line end reads as a lone LF. Returns EOF at the end and
// on a read error.
int NextChar(ConfigReader* reader) {
    int c = NextByte(reader);
    if (c == '\r') {
        int next = NextByte(reader);
        if (next == '\n') return next;
        if (next != EOF) PutBack(reader, next);
    }
    return c;
}

enum class Piece { kRead, kEnd, kError };

// Reads one piece of at most kLineCapacity - 1 characters, up to and
// including an LF, into line (zero-terminated). A read error ends the file
// too, but is told apart from its end.
Piece ReadPiece(ConfigReader* reader, char* line) {
    int length = 0;
    while (length < kLineCapacity - 1) {
        int c = NextChar(reader);
        if (c == EOF) break;
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    if (std::ferror(reader->file)) return Piece::kError;
    return length > 0 ? Piece::kRead : Piece::kEnd;
}

// Handles one line; returns false after reporting its error.
bool ParseLine(char* line, int lineNumber, RunConfig* config, const Output& out) {
    // The text ends at its first LF or at its first NUL byte, whichever comes first.
    char* lineFeed = std::strchr(line, '\n');
    if (lineFeed != nullptr) *lineFeed = '\0';
    size_t length = std::strlen(line);
    if (length < 3) return true;
    if (line[0] == '/' && line[1] == '/') return true;

    char* equals = std::strchr(line, '=');
    size_t keyLength = equals != nullptr ? static_cast<size_t>(equals - line) : length;
    if (keyLength > kMaxKeyLength) {
        Say(out, "Parsing config error at line %d:Too long key entry.\n", lineNumber);
        return false;
    }
    if (equals == nullptr) {
        Say(out, "Parsing config error at line %d:No Value\n", lineNumber);
        return false;
    }
    *equals = '\0';
    const char* key = line;
    const char* value = equals + 1;

    int found = -1;
    for (int k = 0; k < kKeyCount; ++k) {
        if (StringsEqual(key, kKeys[k].name)) {
            found = k;
            break;
        }
    }
    if (found < 0) {
        Say(out, "Parsing config error at line %d:No such key(%s).\n", lineNumber, key);
        return false;
    }

    const size_t valueLength = std::strlen(value);
    if (kKeys[found].kind == KeyKind::kText) {
        StoreText(config, found, value);
    } else {
        int32_t number = ParseDecimal(value);
        if (found == kKeyMode && (number < 1 || number > 7)) {
            Say(out, "Parsing config error at line %d:Invalid MODE value\n", lineNumber);
            return false;
        }
        StoreInteger(config, found, number);
        if (found == kKeyRescaleFactor) {
            std::memcpy(config->rescaleFactorText, value, valueLength + 1);
        }
    }
    config->keysSet |= 1u << found;
    config->keyLines[found] = lineNumber;
    config->valueLengths[found] = static_cast<uint32_t>(valueLength);
    return true;
}

}  // namespace

const char* ConfigKeyName(int key) { return key >= 0 && key < kKeyCount ? kKeys[key].name : ""; }

uint32_t TextKeys() {
    uint32_t keys = 0;
    for (int k = 0; k < kKeyCount; ++k) {
        if (kKeys[k].kind == KeyKind::kText) keys |= 1u << k;
    }
    return keys;
}

bool CheckValueLengths(const RunConfig& config, uint32_t keys, const Output& out) {
    for (int k = 0; k < kKeyCount; ++k) {
        if ((keys & config.keysSet & (1u << k)) == 0 || kKeys[k].kind != KeyKind::kText) continue;
        const size_t limit = kKeys[k].width - 1;
        if (config.valueLengths[k] > limit) {
            Say(out,
                "Parsing config error at line %d:Too long %s value(%u characters, at most %u).\n",
                static_cast<int>(config.keyLines[k]), kKeys[k].name,
                static_cast<unsigned>(config.valueLengths[k]), static_cast<unsigned>(limit));
            return false;
        }
    }
    return true;
}

bool CheckRescaleFactor(const RunConfig& config, const Output& out) {
    const char* text = config.rescaleFactorText;
    const char* end = text;
    while (*end >= '0' && *end <= '9') ++end;
    // A number past 2^31 - 1 wraps to a negative one: no scale either.
    const bool scale = end != text && *end != '.' && *end != ',' && config.RESCALEFACTOR > 0;
    if (!scale) {
        Say(out,
            "Parsing config error at line %d:Invalid RESCALEFACTOR value(%s), a whole "
            "percentage above 0 such as 150 is expected.\n",
            static_cast<int>(config.keyLines[kKeyRescaleFactor]), text);
    }
    return scale;
}

int StringsEqual(const char* a, const char* b) { return std::strcmp(a, b) == 0 ? 1 : 0; }

int32_t ParseDecimal(const char* text) {
    if (*text < '0' || *text > '9') return -1;
    uint32_t result = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        result = result * 10u + static_cast<uint32_t>(*text - '0');
    }
    int32_t value;
    std::memcpy(&value, &result, sizeof value);
    return value;
}

int ParseConfigFile(const char* path, RunConfig* config, const Output& out) {
    // Binary mode: the CR handling is done by NextChar, the same on every system.
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        Say(out, "Failed to open config file.\n");
        return -1;
    }
    ConfigReader reader = {file, {}, 0};
    SkipByteOrderMark(&reader);
    char line[kLineCapacity];
    int result = 1;
    for (int lineNumber = 1;; ++lineNumber) {
        Piece piece = ReadPiece(&reader, line);
        if (piece == Piece::kEnd) break;
        if (piece == Piece::kError) {
            // What was read before the fault stays set, as after a line in error.
            Say(out, "Failed to read config file.\n");
            result = -1;
            break;
        }
        if (!ParseLine(line, lineNumber, config, out)) {
            result = -1;
            break;
        }
    }
    std::fclose(file);
    return result;
}

}  // namespace rigsplit
