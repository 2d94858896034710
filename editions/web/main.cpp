// lurmeta on a web page: runs the drill each time the page starts it, on the bank the page names,
// and tells the page how it ended. The program never leaves: after an end it waits for the next
// start, and a start while it runs (a teacher opened another bank) unwinds it and begins afresh.
#include <exception>
#include <string>
#include <vector>

#include "backends/web/web.h"
#include "console/console.h"
#include "drill/bank.h"
#include "shell/program.h"

int main() {
    web::Page page;
    std::string bank = page.await_start();
    for (;;) {
        int code = 0;
        std::vector<std::string> problems;
        try {
            drill::BANKDIR = bank;  // both files from there, and no other bank instead
            console::START(page);
            shell::LURMETA();
        } catch (const web::Restart&) {
            bank = page.await_start();
            continue;
        } catch (const console::ExitRequest& e) {
            code = e.code;
        } catch (const drill::BankError& e) {
            code = 1;
            problems = e.problems;
        } catch (const std::exception& e) {
            code = 1;
            problems = {e.what()};
        }
        page.ended(console::screen(), code, problems);
        bank = page.await_start();
    }
}
