// The configuration file: one setting per line, "KEY=value", comment lines
// beginning "//", lines shorter than three characters skipped.
#include "driver/config.h"

#include <cstdio>
#include <cstring>

namespace rigsplit {

namespace {

// A line is read as the C runtime's fgets would with a 1024-byte buffer: at
// most 1023 characters, up to and including the next LF.
constexpr int kLineCapacity = 1024;
constexpr size_t kMaxKeyLength = 255;

struct KeyField {
    const char* name;
    bool isText;
    size_t width;  // bytes of a text field, terminator included
};

// Indexed by ConfigKey.
constexpr KeyField kKeys[kKeyCount] = {
    {"MODE", false, 0},           {"MDS", true, 256},          {"MDM", true, 256},
    {"MDX", true, 256},           {"REPORT", false, 0},        {"BASEFRAME", false, 0},
    {"REPLACEMDMNAME", false, 0}, {"MDMNAME", true, 64},       {"REPLACEMDXNAME", false, 0},
    {"MDXNAME", true, 64},        {"RESCALEFACTOR", false, 0}, {"REFERENCEMDM", true, 64},
    {"REFERENCEMDX", true, 64},   {"MDMSOURCE", true, 64},     {"MDXSOURCE", true, 64},
};

int32_t* IntegerField(RunConfig* config, int key) {
    switch (key) {
        case kKeyMode: return &config->MODE;
        case kKeyReport: return &config->REPORT;
        case kKeyBaseFrame: return &config->BASEFRAME;
        case kKeyReplaceMdmName: return &config->REPLACEMDMNAME;
        case kKeyReplaceMdxName: return &config->REPLACEMDXNAME;
        case kKeyRescaleFactor: return &config->RESCALEFACTOR;
        default: return nullptr;
    }
}

char* TextField(RunConfig* config, int key) {
    switch (key) {
        case kKeyMds: return config->MDS;
        case kKeyMdm: return config->MDM;
        case kKeyMdx: return config->MDX;
        case kKeyMdmName: return config->MDMNAME;
        case kKeyMdxName: return config->MDXNAME;
        case kKeyReferenceMdm: return config->REFERENCEMDM;
        case kKeyReferenceMdx: return config->REFERENCEMDX;
        case kKeyMdmSource: return config->MDMSOURCE;
        case kKeyMdxSource: return config->MDXSOURCE;
        default: return nullptr;
    }
}

// Next character of the file as a Windows text-mode read delivers it: a CR
// directly followed by an LF is dropped. Returns EOF at the end.
int NextChar(FILE* file) {
    int c = std::getc(file);
    if (c == '\r') {
        int next = std::getc(file);
        if (next == '\n') return next;
        if (next != EOF) std::ungetc(next, file);
    }
    return c;
}

// Reads one piece of at most kLineCapacity - 1 characters, up to and
// including an LF, into line (zero-terminated). Returns false when nothing
// could be read.
bool ReadPiece(FILE* file, char* line) {
    int length = 0;
    while (length < kLineCapacity - 1) {
        int c = NextChar(file);
        if (c == EOF) break;
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[length] = '\0';
    return length > 0;
}

// Handles one line; returns false after printing its error.
bool ParseLine(char* line, int lineNumber, RunConfig* config) {
    // The text ends at its first LF, or at a NUL byte as a C string would.
    char* lineFeed = std::strchr(line, '\n');
    if (lineFeed != nullptr) *lineFeed = '\0';
    size_t length = std::strlen(line);
    if (length < 3) return true;
    if (line[0] == '/' && line[1] == '/') return true;

    char* equals = std::strchr(line, '=');
    size_t keyLength = equals != nullptr ? static_cast<size_t>(equals - line) : length;
    if (keyLength > kMaxKeyLength) {
        std::printf("Parsing config error at line %d:Too long key entry.\n", lineNumber);
        return false;
    }
    if (equals == nullptr) {
        std::printf("Parsing config error at line %d:No Value\n", lineNumber);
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
        std::printf("Parsing config error at line %d:No such key(%s).\n", lineNumber, key);
        return false;
    }

    if (kKeys[found].isText) {
        char* field = TextField(config, found);
        size_t copied = std::strlen(value);
        if (copied > kKeys[found].width - 1) copied = kKeys[found].width - 1;
        std::memcpy(field, value, copied);
        field[copied] = '\0';
    } else {
        int32_t number = ParseDecimal(value);
        if (found == kKeyMode && (number < 1 || number > 7)) {
            std::printf("Parsing config error at line %d:Invalid MODE value\n", lineNumber);
            return false;
        }
        *IntegerField(config, found) = number;
    }
    config->keysSet |= 1u << found;
    return true;
}

}  // namespace

const char* ConfigKeyName(int key) { return key >= 0 && key < kKeyCount ? kKeys[key].name : ""; }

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

int ParseConfigFile(const char* path, RunConfig* config) {
    // Binary mode: the CR handling is done by NextChar, the same on every system.
    FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::printf("Failed to open config file.\n");
        return -1;
    }
    char line[kLineCapacity];
    int result = 1;
    for (int lineNumber = 1; ReadPiece(file, line); ++lineNumber) {
        if (!ParseLine(line, lineNumber, config)) {
            result = -1;
            break;
        }
    }
    std::fclose(file);
    return result;
}

}  // namespace rigsplit
