// Escaping untrusted names for printing.
#include "formats/names.h"

namespace rigsplit {

namespace {

// Control bytes and DEL are always escaped. A backslash is escaped only with kEscapeBackslash, and
// bytes 0x80 to 0x9F only with kEscapeLatin1Controls. kEscapeNonAscii escapes every byte from 0x80
// up.
bool NeedsEscape(uint8_t byte, unsigned flags) {
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == '\\') return (flags & kEscapeBackslash) != 0;
    if (byte >= 0x80 && (flags & kEscapeNonAscii) != 0) return true;
    return byte >= 0x80 && byte < 0xA0 && (flags & kEscapeLatin1Controls) != 0;
}

// Writes the escape of byte at out; returns its length.
size_t PutByte(uint8_t byte, unsigned flags, char* out) {
    if (!NeedsEscape(byte, flags)) {
        out[0] = static_cast<char>(byte);
        return 1;
    }
    if (byte == '\\') {
        out[0] = '\\';
        out[1] = '\\';
        return 2;
    }
    static const char kHex[] = "0123456789ABCDEF";
    out[0] = '\\';
    out[1] = 'x';
    // For example, byte 0x1B becomes the four characters \x1B.
    out[2] = kHex[byte >> 4];
    out[3] = kHex[byte & 0xF];
    return 4;
}

}  // namespace

// Stops at length or the first zero byte. Each byte may expand to four characters, so out must
// hold 4 * length + 1.
size_t EscapeName(const uint8_t* name, size_t length, char* out, unsigned flags) {
    size_t written = 0;
    for (size_t i = 0; i < length && name[i] != 0; ++i) {
        written += PutByte(name[i], flags, out + written);
    }
    out[written] = '\0';
    return written;
}

// Unlike the buffer form, this does not stop at zero bytes: a 0 inside the string becomes \x00.
std::string EscapeName(const std::string& bytes, unsigned flags) {
    std::string text;
    text.reserve(bytes.size());
    char escaped[4];
    for (char c : bytes) {
        text.append(escaped, PutByte(static_cast<uint8_t>(c), flags, escaped));
    }
    return text;
}

PrintableName Printable(const uint8_t* field) {
    PrintableName name;
    // Reads at most kNameSize bytes, so a name field without a terminating zero still ends.
    EscapeName(field, kNameSize, name.text);
    return name;
}

}  // namespace rigsplit
