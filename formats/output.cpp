// Formatting what an operation says, and the two Outputs that need no front
// end: one that drops everything and one that keeps it as data.
#include "formats/output.h"

#include <cstdarg>
#include <cstdio>

namespace rigsplit {

namespace {

// The formatted text, in a stack buffer when it fits and on the heap when
// not; the pieces an operation says are short.
void SayFormatted(const Output& out, Message kind, const Finding* finding, const char* prefix,
                  const char* suffix, const char* format, va_list arguments) {
    char buffer[1024];
    va_list again;
    va_copy(again, arguments);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    if (length < 0) {
        va_end(again);
        return;
    }
    std::string text = prefix;
    if (static_cast<size_t>(length) < sizeof buffer) {
        text += buffer;
    } else {
        std::string whole(static_cast<size_t>(length) + 1, '\0');
        std::vsnprintf(&whole[0], whole.size(), format, again);
        whole.resize(static_cast<size_t>(length));
        text += whole;
    }
    va_end(again);
    text += suffix;
    out.say(out.context, kind, text.c_str(), finding);
}

void Drop(void*, Message, const char*, const Finding*) {}

void Record(void* context, Message kind, const char* text, const Finding* finding) {
    auto* recorded = static_cast<Recorded*>(context);
    recorded->log += text;
    if (kind == Message::Text) return;
    Reported reported;
    reported.kind = kind;
    reported.line = text;
    if (!reported.line.empty() && reported.line.back() == '\n') reported.line.pop_back();
    if (finding != nullptr) reported.finding = *finding;
    recorded->messages.push_back(std::move(reported));
}

}  // namespace

void Say(const Output& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayFormatted(out, Message::Text, nullptr, "", "", format, arguments);
    va_end(arguments);
}

void SayError(const Output& out, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayFormatted(out, Message::Error, nullptr, "ERROR:", "\n", format, arguments);
    va_end(arguments);
}

void SayFault(const Output& out, const Finding& fault) {
    std::string line = "ERROR:" + fault.sentence + "\n";
    out.say(out.context, Message::Error, line.c_str(), &fault);
}

void SayWarning(const Output& out, const Finding& notice, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    SayFormatted(out, Message::Warning, &notice, "", "\n", format, arguments);
    va_end(arguments);
}

Output Silent() { return Output{nullptr, Drop}; }

Output RecordInto(Recorded* recorded) { return Output{recorded, Record}; }

}  // namespace rigsplit
