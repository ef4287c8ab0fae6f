// The run configuration and its text file.
#pragma once

#include <cstdint>

namespace rigsplit {

// One field per configuration key, named by its key, in the file's key order.
// Text fields hold a zero-terminated byte string of at most their width less
// one. keysSet has bit k set when a line of the file set key k (ConfigKey).
struct RunConfig {
    int32_t MODE;
    char MDS[256];
    char MDM[256];
    char MDX[256];
    int32_t REPORT;
    int32_t BASEFRAME;
    int32_t REPLACEMDMNAME;
    char MDMNAME[64];
    int32_t REPLACEMDXNAME;
    char MDXNAME[64];
    int32_t RESCALEFACTOR;
    char REFERENCEMDM[64];
    char REFERENCEMDX[64];
    char MDMSOURCE[64];
    char MDXSOURCE[64];
    uint32_t keysSet;
};

// The keys in RunConfig order; the values are bit positions in keysSet and
// rows of the parser's key table, which holds each key's name, kind, width
// and field.
enum ConfigKey {
    kKeyMode,
    kKeyMds,
    kKeyMdm,
    kKeyMdx,
    kKeyReport,
    kKeyBaseFrame,
    kKeyReplaceMdmName,
    kKeyMdmName,
    kKeyReplaceMdxName,
    kKeyMdxName,
    kKeyRescaleFactor,
    kKeyReferenceMdm,
    kKeyReferenceMdx,
    kKeyMdmSource,
    kKeyMdxSource,
    kKeyCount
};

// The key's name as it is written in the file.
const char* ConfigKeyName(int key);

// Reads the configuration file at path into config, one line at a time, and
// marks each key it sets in config->keysSet. Fields of keys the file does not
// set keep their values. A CR directly before an LF is dropped (a CR LF line
// end is an LF), the same on every system; any other CR is an ordinary
// character. Returns 1 when the file was read to its end; -1 when it cannot
// be opened or read, or a line is in error, after printing the message (with
// the line number for a line in error). What lines before a failure set
// stays set.
int ParseConfigFile(const char* path, RunConfig* config);

// 1 when the zero-terminated byte strings a and b are identical, else 0.
int StringsEqual(const char* a, const char* b);

// The decimal number at the start of text, wrapping modulo 2^32; -1 when text
// does not begin with a digit "0" to "9".
int32_t ParseDecimal(const char* text);

}  // namespace rigsplit
