// lurmeta on a web page: runs the drill each time the page starts it, on the bank the page names,
// and tells the page how it ended. The program never leaves: after an end it waits for the next
// start, and a start while it runs (a teacher opened another bank) unwinds it and begins afresh.
#include <exception>
#include <string>
#include <vector>

#include "backends/web/web.h"
#include "console/console.h"
#include "drill/bank.h"
#include "editions/web/record.h"
#include "shell/globals.h"
#include "shell/program.h"

int main() {
    web::Page page;
    web_record::install();
    shell::HELPLINE = shell::kHelpOnPage;  // the opening names the page's help, not the command's
    std::string bank = page.await_start();
    for (;;) {
        shell::Ending end;
        try {
            shell::REVIEWRUN = web_record::load_for_start();  // the page's "practise my mistakes"
            drill::BANKDIR = bank;                            // both files from there, and no other bank instead
            end = shell::RUN(page);
        } catch (const web::Restart&) {
            bank = page.await_start();
            continue;
        }
        page.ended(console::screen(), end.code, end.problems);
        bank = page.await_start();
    }
}
