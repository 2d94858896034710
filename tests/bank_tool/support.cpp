// Helpers of the bank tool's tests.
#include "tests/bank_tool/support.h"

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "console/codepage.h"
#include "tools/cli.h"

namespace banktest {

std::string glyphs(std::string_view cp862) { return console::cp862_to_utf8(cp862); }

std::vector<std::string> glyphs(const std::vector<banktool::Line>& lines) {
    std::vector<std::string> out;
    for (const banktool::Line& l : lines) out.push_back(glyphs(l.bytes));
    return out;
}

std::string filler(char section, int count) {
    std::string out;
    for (int i = 0; i < count; ++i)
        out += section == 'A' ? "::F:: Plain {=one ~two ~three ~four} text.\n\n" : "::F:: Plain {=one ~two ~three ~four}\n\n";
    return out;
}

std::vector<banktool::SourceFile> around(char section, const std::string& text, int questions_in_text) {
    std::vector<banktool::SourceFile> files;
    for (const banktool::Section& s : banktool::kSections) {
        std::string head = std::string("$CATEGORY: ") + s.name + "\n\n";
        if (s.name == section)
            files.push_back({"t.gift", head + text + "\n\n" + filler(s.name, s.count - questions_in_text)});
        else
            files.push_back({std::string(1, static_cast<char>(s.name + 32)) + ".gift", head + filler(s.name, s.count)});
    }
    return files;
}

std::vector<std::string> messages(const std::vector<banktool::Diagnostic>& errors) {
    std::vector<std::string> out;
    for (const banktool::Diagnostic& d : errors) out.push_back(d.text());
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<banktool::SourceFile> shipped_sources() {
    std::vector<banktool::SourceFile> out;
    for (const char* name : {"a.gift", "b.gift", "c.gift"})
        out.push_back({name, read_file(std::string(LURMETA_BANK_SOURCES) + "/" + name)});
    return out;
}

Ran run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    Ran r;
    r.code = banktool::run(args, out, err);
    r.out = out.str();
    r.err = err.str();
    return r;
}

}  // namespace banktest
