// The record of results on the page. The program writes and reads the record at the native path
// (in the page's memory file system); each line it writes is kept in the browser's localStorage as
// well, and the whole of it is put back in the file before each start, so the record outlives
// the page. The page's results panel asks for the summary here.
#include "editions/web/record.h"

#include <emscripten.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "drill/bank.h"
#include "drill/progress.h"
#include "drill/results.h"

namespace {

// clang-format off
// The browser side: the record's text in localStorage under one key, mirrored into the file.
EM_JS(void, js_install_record, (), {
  const web = Module.web;
  const kKey = "lurmeta.record";
  const kPath = "/state/lurmeta/results.tsv";
  const kHeader = "# time\trun\tbank\tpart\tquestion\tresult\tgrade\tbankname\n";
  const stored = () => { try { return localStorage.getItem(kKey) || ""; } catch (e) { return ""; } };
  const store = (text) => { try { localStorage.setItem(kKey, text); } catch (e) {} };
  // The bank of the next start for people: the built-in one is the shipped bank, which an
  // installed lurmeta finds in its folder named lurmeta; a bank that the address names, by its
  // folder; one opened from the disk, as such.
  const bankName = () => {
    if (lastBank === 0) return "lurmeta";
    const named = new URLSearchParams(location.search).get("bank");
    if (!named) return "opened from the disk";
    try { return new URL(named, location.href).pathname.split("/").filter((p) => p).pop() || named; } catch (e) { return named; }
  };
  let reviewAsked = false;
  let lastBank = 0;
  const startOn = web.startOn;
  Object.assign(web, {
    // The text of the record, as the native file of results holds it.
    recordText() { return stored(); },
    recorded(line) { const text = stored(); store((text ? text : kHeader) + line); },
    loadRecord() {
      for (const dir of ["/state", "/state/lurmeta"]) { try { FS.mkdir(dir); } catch (e) {} }
      FS.writeFile(kPath, stored());
      FS.writeFile("/state/bankname", bankName());
    },
    // Forgets every result: the storage and the file alike.
    forgetRecord() {
      try { localStorage.removeItem(kKey); } catch (e) {}
      try { FS.writeFile(kPath, ""); } catch (e) {}
    },
    // The figures of the summary (drill/progress.h: summary_json).
    summary() { return JSON.parse(UTF8ToString(Module["_lurmeta_summary"]())); },
    startOn(bank) { lastBank = bank; startOn(bank); },
    // Starts a review of the questions due, on the bank of the last start.
    startReview() { reviewAsked = true; web.startOn(lastBank); },
    takeReviewAsked() { const asked = reviewAsked; reviewAsked = false; return asked; },
  });
});
EM_JS(void, js_recorded, (const char* line), { Module.web.recorded(UTF8ToString(line)); });
EM_JS(int, js_load_record, (), { Module.web.loadRecord(); return Module.web.takeReviewAsked() ? 1 : 0; });
// clang-format on

void recorded(const std::string& line) { js_recorded(line.c_str()); }

}  // namespace

namespace web_record {

void install() {
    setenv("XDG_STATE_HOME", "/state", 1);
    drill::RECORDING = true;
    drill::RECORDSINK = recorded;
    js_install_record();
}

bool load_for_start() {
    const bool review = js_load_record() != 0;
    drill::BANKLABEL.clear();
    if (std::FILE* f = std::fopen("/state/bankname", "rb")) {
        char buf[256];
        drill::BANKLABEL.assign(buf, std::fread(buf, 1, sizeof buf, f));
        std::fclose(f);
    }
    return review;
}

}  // namespace web_record

namespace {
// The bank of this start, or of the one the page is about to make: the drill opens it only after
// its opening screen.
std::string summary_bank() { return drill::BANKFOLDER.empty() ? drill::BANKDIR : drill::BANKFOLDER; }
std::string first_line(int n) { return drill::question_first_line(summary_bank(), n); }
}  // namespace

// The summary of the record for the page, as JSON; the text stays valid until the next call.
extern "C" EMSCRIPTEN_KEEPALIVE const char* lurmeta_summary() {
    static std::string json;
    const std::string in_use = drill::bank_hash(summary_bank());
    json = drill::summary_json(drill::READRECORD(), in_use, in_use.empty() ? nullptr : first_line, drill::NOW());
    return json.c_str();
}
