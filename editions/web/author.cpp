// The bank tool on a web page: the authoring page (and the drill's page, for .gift files) hands it
// GIFT sources in the module's file system, and it compiles and checks them as lurmeta-bank does,
// the questions they leave out from the shipped bank, and draws any question's screens as the
// drill draws them, into the same pixels as the drill's page.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backends/pixels/framebuffer.h"
#include "console/json.h"
#include "drill/bank.h"
#include "tools/compile.h"
#include "tools/show.h"
#include "tools/util.h"

namespace {

constexpr char kShipped[] = "/bank";  // the shipped bank, built into the module
constexpr char kOut[] = "/out";       // the bank of the last clean build

std::string answer;  // the last reply, alive until the next call
std::optional<banktool::BaseBank> base;
pixels::Framebuffer before, after;
std::string before_dump, after_dump;
bool built = false;  // /out holds the bank of the sources last given

std::string json(const std::string& s) { return console::json_quoted(s); }

void add(std::ostringstream& out, const banktool::Diagnostic& d, bool warning, bool& first) {
    out << (first ? "" : ",") << "{\"file\":" << json(d.file) << ",\"line\":" << d.pos.line << ",\"col\":" << d.pos.col
        << ",\"message\":" << json(d.message) << ",\"warning\":" << (warning ? "true" : "false") << "}";
    first = false;
}

}  // namespace

extern "C" {

// Compiles the files named (one a line, in the order given) with the shipped bank as the base,
// and writes the bank to /out when no problem remains. The reply, as JSON: ok, the problems and
// warnings with their places, and each question of the sources with its place.
EMSCRIPTEN_KEEPALIVE const char* author_build(const char* names) {
    if (!base) {
        base.emplace();
        base->name = "the shipped bank";
        std::string error;
        if (!banktool::read_bank(kShipped, base->bank, error)) base.reset();
    }
    std::vector<banktool::SourceFile> files;
    std::istringstream in(names);
    for (std::string name; std::getline(in, name);) {
        if (name.empty()) continue;
        files.push_back({name, {}});
        std::string error;
        banktool::read_file(name, files.back().bytes, error);
    }
    const banktool::BuildResult result = banktool::build(files, base ? &*base : nullptr);
    built = result.problems == 0;
    if (built) {
        std::string error;
        built = banktool::write_bank(kOut, result.bank, error);
    }
    banktool::Parser parser;  // where each question of the sources stands
    for (const banktool::SourceFile& f : files) parser.parse(f.name, f.bytes);

    std::ostringstream out;
    out << "{\"ok\":" << (built ? "true" : "false") << ",\"problems\":[";
    bool first = true;
    for (const banktool::Diagnostic& d : result.errors) add(out, d, false, first);
    for (const banktool::Diagnostic& d : result.warnings) add(out, d, true, first);
    out << "],\"questions\":[";
    for (std::size_t i = 0; i < parser.questions.size(); ++i) {
        const banktool::SourceQuestion& q = parser.questions[i];
        out << (i ? "," : "") << "{\"number\":" << q.number << ",\"file\":" << json(q.file) << ",\"line\":" << q.at.line
            << "}";
    }
    out << "],\"fromBase\":" << result.from_base.size() << "}";
    answer = out.str();
    return answer.c_str();
}

// Draws question n of the bank last built as the drill shows it, before the answer and after it:
// key 0 answers with the correct letter, 1 with a wrong one, any other is the key itself. 0 when
// drawn; 1 when there is no bank to show it from.
EMSCRIPTEN_KEEPALIVE int author_show(int n, int key) {
    if (!built) return 1;
    try {
        const banktool::Shown s =
            banktool::show(kOut, n, key > 1 ? std::optional<char>(static_cast<char>(key)) : std::nullopt, key == 1);
        before.invalidate();
        after.invalidate();
        before.draw(s.before, false, true);
        after.draw(s.after, false, true);
        before_dump = s.before.dump();
        after_dump = s.after.dump();
        answer = std::string(1, s.key) + (s.right ? " right" : " wrong");
    } catch (const drill::BankError&) {
        return 1;
    }
    return 0;
}

// The last drawing: the RGBA pixels (640 x 400) of the screen before (0) or after (1) the answer,
// the screen in the golden screens' format (the mode and cursor, the text, the attributes), and
// how it was answered ("C right").
EMSCRIPTEN_KEEPALIVE const void* author_pixels(int which) { return (which ? after : before).pixels().data(); }
EMSCRIPTEN_KEEPALIVE const char* author_dump(int which) { return (which ? after_dump : before_dump).c_str(); }
EMSCRIPTEN_KEEPALIVE const char* author_answered() { return answer.c_str(); }

}  // extern "C"

int main() { return 0; }
