// The run configuration and its text file.
#pragma once

#include <cstdint>

#include "formats/output.h"

namespace rigsplit {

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

// One field per configuration key, named by its key, in the file's key order.
// Text fields hold a zero-terminated byte string of at most their width less
// one. keysSet has bit k set when a line of the file set key k (ConfigKey).
// What the run checks once MODE is known is kept beside the fields: for
// each key the line that last set it and the length of its value as
// written (a text longer than its field is cut in the field), and
// RESCALEFACTOR's value as written.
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
    int32_t keyLines[kKeyCount];
    uint32_t valueLengths[kKeyCount];
    char rescaleFactorText[1024];
};

// The key's name as it is written in the file.
const char* ConfigKeyName(int key);

// Reads the configuration file at path into config, one line at a time, and
// marks each key it sets in config->keysSet, with its line and the length of
// its value. Fields of keys the file does not set keep their values. A UTF-8
// byte order mark (EF BB BF) as the file's first three bytes is skipped. A
// CR directly before an LF is dropped (a CR LF line end is an LF), the same
// on every system; any other CR is an ordinary character. Returns 1 when the file was read to its
// end; -1 when it cannot be opened or read, or a line is in error, after reporting the message to
// out (with the line number for a line in error). What lines before a failure set stays set.
int ParseConfigFile(const char* path, RunConfig* config, const Output& out);

// The keys that hold text, as bits of RunConfig::keysSet.
uint32_t TextKeys();

// Prints the first of keys (bits of RunConfig::keysSet), in RunConfig order,
// whose value as written was longer than its field holds, naming the key, the
// length and the limit. Returns false when there is one.
bool CheckValueLengths(const RunConfig& config, uint32_t keys, const Output& out);

// For MODE 6 and 7, which read it. Prints why RESCALEFACTOR, as written, is
// no scale: a value that does not
// begin with a digit, reads as 0 or less, or whose digits go on with "." or
// "," (a decimal number). A percentage followed by anything else ("150%",
// "150 // half again") is a scale. Returns false for no scale.
bool CheckRescaleFactor(const RunConfig& config, const Output& out);

// 1 when the zero-terminated byte strings a and b are identical, else 0.
int StringsEqual(const char* a, const char* b);

// The decimal number at the start of text, wrapping modulo 2^32; -1 when text
// does not begin with a digit "0" to "9".
int32_t ParseDecimal(const char* text);

}  // namespace rigsplit
