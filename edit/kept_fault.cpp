// The warning after an edit of a file that holds a fault the edit does not
// touch (a parent outside the skeleton, a parent loop, a triangle section
// outside the image): the edit reads only what it changes, so it succeeds,
// and the file it writes keeps the fault.
#include "edit/edit.h"
#include "formats/check.h"

namespace rigsplit {

namespace {

void WarnOfKeptFault(const Findings& findings, const char* format, const Output& out) {
    SayWarning(out, findings.fault,
               "WARNING:The saved %s keeps a fault that the edit leaves as it was: %s", format,
               findings.fault.sentence.c_str());
}

}  // namespace

void WarnOfKeptMdmFault(const uint8_t* image, int32_t size, const Output& out) {
    Findings findings;
    if (!CheckMdm(image, size, MdmUse::Whole, &findings)) WarnOfKeptFault(findings, "MDM", out);
}

void WarnOfKeptMdxFault(const uint8_t* image, int32_t size, const Output& out) {
    Findings findings;
    if (!CheckMdx(image, size, MdxUse::Whole, &findings)) WarnOfKeptFault(findings, "MDX", out);
}

}  // namespace rigsplit
