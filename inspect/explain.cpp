// The sections of the codes document: each begins with a line "## CODE" and
// runs to the next such line or the end.
#include "inspect/explain.h"

#include <cstddef>

namespace rigsplit::inspect {

namespace {

constexpr char kHeading[] = "## ";

struct Section {
    std::string code;
    std::string body;  // the lines after the heading, blank lines at its ends dropped
};

std::vector<Section> Sections() {
    std::vector<Section> sections;
    std::string document = CodesDocument();
    size_t at = 0;
    while (at < document.size()) {
        size_t end = document.find('\n', at);
        if (end == std::string::npos) end = document.size();
        std::string line = document.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind(kHeading, 0) == 0) {
            sections.push_back({line.substr(sizeof kHeading - 1), ""});
        } else if (!sections.empty()) {
            sections.back().body += line + "\n";
        }
        at = end + 1;
    }
    for (Section& section : sections) {
        std::string& body = section.body;
        size_t first = body.find_first_not_of('\n');
        body = first == std::string::npos ? "" : body.substr(first);
        while (body.size() >= 2 && body[body.size() - 1] == '\n' && body[body.size() - 2] == '\n') {
            body.pop_back();
        }
    }
    return sections;
}

}  // namespace

std::string ExplainCode(const std::string& code) {
    for (const Section& section : Sections()) {
        if (section.code == code) return section.code + "\n\n" + section.body;
    }
    return "";
}

std::vector<std::string> ExplainedCodes() {
    std::vector<std::string> codes;
    for (const Section& section : Sections()) codes.push_back(section.code);
    return codes;
}

}  // namespace rigsplit::inspect
