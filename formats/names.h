// Names read from model files, made safe to print.
//
// A name field holds whatever bytes its file gives. Printed raw, a line feed
// would split a line that scripts read whole, and an escape byte would reach
// the terminal as a control sequence. Every program of the project prints a
// name read from a model file through EscapeName, so that a control byte
// shows as "\xNN" (two upper-case hex digits) everywhere, and a printable
// name prints exactly as its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/formats.h"

namespace rigsplit {

// What is escaped besides the control bytes 0x01-0x1F and 0x7F. The
// inspector's text, which must read back without doubt, also escapes the
// backslash ("\\") and every byte from 0x80; its graph escapes 0x80-0x9F,
// the second set of control codes of Latin-1.
enum NameEscapeFlags : unsigned {
    kEscapeBackslash = 1u,
    kEscapeLatin1Controls = 2u,  // 0x80-0x9F
    kEscapeNonAscii = 4u,        // 0x80-0xFF
};

// The most characters EscapeName writes for a name of kNameSize bytes, with
// the terminating zero.
constexpr size_t kEscapedNameSize = 4 * kNameSize + 1;

// Writes the bytes of name, up to its first zero byte and at most length of
// them, to out with the escapes above, and a terminating zero. out must hold
// 4 * length + 1 characters. Returns the number of characters written,
// without the zero.
size_t EscapeName(const uint8_t* name, size_t length, char* out, unsigned flags = 0);

// The same for every byte of bytes (a zero byte too shows as "\x00").
std::string EscapeName(const std::string& bytes, unsigned flags = 0);

// A name field of kNameSize bytes ready to print: Printable(field).text.
struct PrintableName {
    char text[kEscapedNameSize];
};
PrintableName Printable(const uint8_t* field);

}  // namespace rigsplit
