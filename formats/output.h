// Where operations report to.
//
// The builders, editors, loaders and save print nothing themselves: they
// hand everything they say to the Output their caller passes in, in the
// order a console shows it. The console front end prints each piece as it
// comes (driver/console.h); other front ends keep it as data (Recorded).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/faults.h"

namespace rigsplit {

// What a piece of output is. Text is progress, exactly as the console shows
// it (it may end in the middle of a line). Error and Warning are one whole
// line each, from its "ERROR:", "WARNING:" or "Oops, " on, with its line
// break.
enum class Message : uint8_t { Text, Error, Warning };

// The place an operation reports to: say receives each piece in order, with
// the finding behind an Error or Warning when there is one (else nullptr).
// text is never null and holds no zero byte.
struct Output {
    void* context = nullptr;
    void (*say)(void* context, Message kind, const char* text, const Finding* finding) = nullptr;
};

// printf-style progress text.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Say(const Output& out, const char* format, ...);

// One "ERROR:" line: the format gives what follows "ERROR:", without the
// line break.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void SayError(const Output& out, const char* format, ...);

// The "ERROR:" line of a fault: its sentence.
void SayFault(const Output& out, const Finding& fault);

// A notice line: the format gives the whole line ("WARNING:..." or
// "Oops, ..."), without the line break; notice is the finding behind it.
#if defined(__GNUC__)
__attribute__((format(printf, 3, 4)))
#endif
void SayWarning(const Output& out, const Finding& notice, const char* format, ...);

// An Output that drops everything.
Output Silent();

// What was reported, as data: the log (every byte, as the console prints
// it) and each error and warning line with the finding behind it (kind None
// when the line has none).
struct Reported {
    Message kind = Message::Error;
    std::string line;  // without its line break
    Finding finding;
};

struct Recorded {
    std::string log;
    std::vector<Reported> messages;
};

// An Output that appends to recorded, which must outlive it.
Output RecordInto(Recorded* recorded);

}  // namespace rigsplit
