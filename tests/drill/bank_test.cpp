// The question bank reader: the opening check of both files, where the bank comes from, reads
// of whole runs, and reads that fail later.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>

#include "console/console.h"
#include "drill/bank.h"
#include "drill/state.h"
#include "tests/support/fixture_bank.h"

namespace {

using fixture::Bank;
using fixture::Question;

namespace fs = std::filesystem;

// Ends every message with a newline, the last one too, so a comparison with a single message must
// end in "\n" and an empty list gives an empty string.
std::string joined(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& p : v) s += p + "\n";
    return s;
}

// Replaces a bank file in dir by something that is not a regular file.
std::function<void(const std::string&)> replaced_by(const char* file, const char* what) {
    // The lambda copies the two pointers, not the text behind them. The case table keeps it for
    // later, so file and what must point to strings that outlive it, as the literals passed there
    // do.
    return [=](const std::string& d) {
        const std::string path = d + "/" + file;
        // The regular file that write() left has to go first: mkfifo and the two create calls do
        // not replace an existing file.
        fs::remove(path);
        const std::string kind = what;
        if (kind == "a directory") fs::create_directory(path);
        if (kind == "a FIFO") {
            // A failed ASSERT returns from this lambda alone, and is allowed here because the
            // lambda returns void; the case then goes on to the check.
            ASSERT_EQ(mkfifo(path.c_str(), 0644), 0);  // nobody writes it: an open would wait
        }
        if (kind == "/dev/zero") fs::create_symlink("/dev/zero", path);
        // With the later case of a link to a regular file, this shows that the check judges what a
        // link leads to and not the link itself.
        if (kind == "a symlink to a directory") {
            fs::create_directory(d + "/elsewhere");
            fs::create_symlink(d + "/elsewhere", path);
        }
    };
}

// For each case a fresh plain bank is changed in memory, written to its own directory, changed
// again on disk if need be, and then checked. No case sees another's damage.
TEST(Bank, OpeningCheck) {
    struct Case {
        const char* name;
        // Runs before the bank is written, so it can put wrong numbers into records that are
        // otherwise well formed.
        std::function<void(Bank&)> breakit;
        // Runs on the written files, for damage that the Bank structure cannot express: a missing
        // file, another file type, a partial record. nullptr skips it.
        std::function<void(const std::string& dir)> after_write;
        // One fragment per expected message, in the order of the messages; an empty list means the
        // bank must pass.
        std::vector<std::string> problems;
    };
    const Case cases[] = {
        {"a plain bank", [](Bank&) {}, nullptr, {}},
        {"xr.dat missing",
         [](Bank&) {},
         [](const std::string& d) { std::filesystem::remove(d + "/xr.dat"); },
         {"/xr.dat: cannot be opened: No such file or directory"}},
        {"xr.ind missing",
         [](Bank&) {},
         [](const std::string& d) { std::filesystem::remove(d + "/xr.ind"); },
         {"/xr.ind: cannot be opened: No such file or directory"}},
        {"an index of 120 records lacks question 120",
         [](Bank& b) { b.index.pop_back(); },
         nullptr,
         {"/xr.ind: holds 119 question records after record 0; questions 1 to 120 need 1089 bytes"}},
        {"a line past the end",
         [](Bank& b) { b.index[7].T2 = 9000; },
         nullptr,
         {"/xr.ind: question 7: its lines 61 to 9000 run past the end of"}},
        {"an explanation past the end",
         [](Bank& b) { b.index[30].T4 = 9000; },
         nullptr,
         {"/xr.ind: question 30: its explanation's lines"}},
        {"a negative record number",
         [](Bank& b) { b.index[50].T1 = -5; },
         nullptr,
         {"/xr.ind: question 50: its lines -5 to"}},
        {"an empty run anywhere is valid",
         [](Bank& b) {
             // The first line number lies above the last, so the run holds no lines, and neither
             // number is held against the size of xr.dat.
             b.index[60].T1 = 30000;
             b.index[60].T2 = -30000;
         },
         nullptr,
         {}},
        {"explanations of sections B and C are never read",
         [](Bank& b) {
             // Question 31 is the first whose explanation is exempt: the same 9000 in question 30
             // is reported in a case above.
             b.index[31].T3 = -1;
             b.index[31].T4 = 9000;
         },
         nullptr,
         {}},
        {"xr.dat a directory", [](Bank&) {}, replaced_by("xr.dat", "a directory"), {"/xr.dat: is not a regular file"}},
        {"xr.ind a directory", [](Bank&) {}, replaced_by("xr.ind", "a directory"), {"/xr.ind: is not a regular file"}},
        {"xr.dat a FIFO", [](Bank&) {}, replaced_by("xr.dat", "a FIFO"), {"/xr.dat: is not a regular file"}},
        {"xr.ind a FIFO", [](Bank&) {}, replaced_by("xr.ind", "a FIFO"), {"/xr.ind: is not a regular file"}},
        {"xr.dat /dev/zero", [](Bank&) {}, replaced_by("xr.dat", "/dev/zero"), {"/xr.dat: is not a regular file"}},
        {"xr.ind a symlink to a directory",
         [](Bank&) {},
         replaced_by("xr.ind", "a symlink to a directory"),
         {"/xr.ind: is not a regular file"}},
        {"a symlink to a regular file serves",
         [](Bank&) {},
         [](const std::string& d) {
             fs::rename(d + "/xr.dat", d + "/lines");
             fs::create_symlink(d + "/lines", d + "/xr.dat");
         },
         {}},
        {"a partial last record is not a line",
         [](Bank& b) {
             // The added line becomes the last record and question 120 ends on it. Taking one byte
             // off the file leaves 70 of that record's 71 bytes, so the last whole record is one
             // lower and question 120 now runs past the end.
             b.lines.push_back("x");
             b.index[120].T2 = static_cast<int16_t>(b.lines.size() - 1);
         },
         [](const std::string& d) {
             std::filesystem::resize_file(d + "/xr.dat", std::filesystem::file_size(d + "/xr.dat") - 1);
         },
         {"/xr.ind: question 120: its lines"}},
    };
    for (const Case& c : cases) {
        Bank bank = fixture::plain_bank();
        c.breakit(bank);
        std::string dir = fixture::temp_dir();
        bank.write(dir);
        if (c.after_write) c.after_write(dir);
        auto problems = drill::check_bank(dir);
        // The counts must agree before the loop, which uses the same index in both lists.
        ASSERT_EQ(problems.size(), c.problems.size()) << c.name << "\n" << joined(problems);
        for (std::size_t k = 0; k < problems.size(); ++k) {
            // A fragment is searched for, since the full message may go on with numbers that
            // depend on the fixture. It starts with "/", so together with the next check it pins
            // down the whole path.
            EXPECT_NE(problems[k].find(c.problems[k]), std::string::npos) << c.name << "\n" << problems[k];
            EXPECT_EQ(problems[k].find(dir), 0u) << c.name << ": the message names the file";
        }
    }
}

// Three kinds of damage in three questions: a first line below 0, a last line past the end, and an
// explanation past the end. One message each is expected, in question order, so the first problem
// neither stops the check nor is reported twice.
TEST(Bank, OneMessagePerProblem) {
    Bank bank = fixture::plain_bank();
    bank.index[3].T1 = -1;
    bank.index[4].T2 = 20000;
    bank.index[5].T4 = 20000;
    std::string dir = fixture::temp_dir();
    bank.write(dir);
    auto problems = drill::check_bank(dir);
    ASSERT_EQ(problems.size(), 3u) << joined(problems);
    EXPECT_NE(problems[0].find("question 3:"), std::string::npos);
    EXPECT_NE(problems[1].find("question 4:"), std::string::npos);
    EXPECT_NE(problems[2].find("question 5:"), std::string::npos);
}

// Where OPENBANK takes the bank from. The working directory holds "here" (when it holds a bank),
// "chosen" and "installed" two others, "half" xr.dat only; each shows question 1's stem.
TEST(Bank, WhereTheBankComesFrom) {
    struct Case {
        const char* name;
        const char* bankdir;    // BANKDIR under the test's directory; nullptr: empty
        const char* installed;  // INSTALLEDBANK likewise
        const char* here;       // what the working directory holds: "both", "xr.ind" or "none"
        const char* stem;       // question 1's stem; nullptr: a BankError naming `problem`
        // Defaults to nullptr so that the rows that expect a stem can leave it out.
        const char* problem = nullptr;
    };
    const Case cases[] = {
        {"the working directory", nullptr, "installed", "both", "Here"},
        {"neither file here: the installed bank", nullptr, "installed", "none", "Installed"},
        {"one file here: no fall back", nullptr, "installed", "xr.ind", nullptr, "xr.dat: cannot be opened"},
        {"no installed bank to fall back to", nullptr, nullptr, "none", nullptr, "xr.dat: cannot be opened"},
        {"a chosen folder over the working directory", "chosen", "installed", "both", "Chosen"},
        {"a chosen folder lacking a file: no fall back", "half", "installed", "none", nullptr,
         "half/xr.ind: cannot be opened"},
    };
    const std::string root = fixture::temp_dir();
    // Writes a whole plain bank in which question 1's first line is replaced by stem, so the line
    // read back later tells which folder was opened.
    auto write = [&](const std::string& sub, const std::string& stem) {
        fixture::Question q = fixture::plain(1);
        q.lines[0] = stem;
        fs::create_directories(root + "/" + sub);
        fixture::plain_bank({{1, q}}).write(root + "/" + sub);
    };
    write("chosen", "Chosen");
    write("installed", "Installed");
    write("half", "Half");
    fs::remove(root + "/half/xr.ind");
    // The working directory belongs to the whole process; it is kept here and put back after the
    // loop for the tests that follow.
    const auto back = fs::current_path();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From the second case on, this removes the directory the process is standing in. The
        // paths built from root must therefore be absolute to work until current_path is set again
        // below.
        fs::remove_all(root + "/here");
        if (std::string(c.here) != "none") write("here", "Here");
        if (std::string(c.here) == "xr.ind") fs::remove(root + "/here/xr.dat");
        // Needed for "none", where nothing has created the directory yet; in the other cases it
        // exists and this does nothing.
        fs::create_directories(root + "/here");
        fs::current_path(root + "/here");
        // Both settings are assigned for every case, so none is left over from the case before.
        drill::BANKDIR = c.bankdir ? root + "/" + c.bankdir : "";
        drill::INSTALLEDBANK = c.installed ? root + "/" + c.installed : "";
        try {
            drill::OPENBANK();
            // Reached when the open succeeded, which is wrong for a case without a stem. It also
            // keeps the null stem out of the comparison below.
            ASSERT_TRUE(c.stem) << "opened";
            // The order matters: READIND fills TXTREC1, and its T1 is the record number that
            // READDAT needs to fetch the question's first line into TXTREC.
            drill::READIND(1);
            drill::READDAT(drill::TXTREC1.T1);
            EXPECT_EQ(drill::TXTREC.TX(), c.stem);
        } catch (const drill::BankError& e) {
            // Past this line the case has no stem, and such rows do name a problem, so find is not
            // given a null pointer.
            ASSERT_FALSE(c.stem) << joined(e.problems);
            EXPECT_NE(joined(e.problems).find(c.problem), std::string::npos) << joined(e.problems);
        }
    }
    fs::current_path(back);
    drill::BANKDIR.clear();
    drill::INSTALLEDBANK.clear();
}

// Gives each test its own directory with a plain bank and points BANKDIR at it. The files are not
// opened here, so a test can alter them before it calls OPENBANK. The members are public because
// the case tables hold lambdas that reach them through a BankReads reference.
class BankReads : public ::testing::Test {
public:
    void SetUp() override {
        dir = fixture::temp_dir();
        bank.write(dir);
        drill::BANKDIR = dir;
        // INOUTRES and I1 are shared by the whole program. The first is cleared so that a code
        // seen later comes from this test; the second supplies the "question 7" in the messages
        // expected below.
        console::INOUTRES = 0;
        drill::I1 = 7;
    }
    void TearDown() override { drill::BANKDIR.clear(); }
    std::string file(const char* name) const { return dir + "/" + name; }
    const Bank bank = fixture::plain_bank();
    std::string dir;
};

// T1 counts records from the start of xr.dat, not from the start of a question, so it goes to
// READDAT unchanged.
TEST_F(BankReads, RecordsAreReadByAbsoluteNumber) {
    drill::OPENBANK();
    drill::READIND(2);
    EXPECT_EQ(drill::TXTREC1.TA, 'B');
    drill::READDAT(drill::TXTREC1.T1);
    EXPECT_EQ(drill::TXTREC.TX(), "Question 2");
    drill::READDAT(0);  // record 0 is a line like any other
    EXPECT_EQ(drill::TXTREC.TX(), "");
    EXPECT_EQ(console::INOUTRES, 0);
}

// A failed read ends the program with one message that says in words what went wrong.
TEST_F(BankReads, FailuresSayWhatWentWrongInWords) {
    struct Case {
        const char* name;
        // Runs after OPENBANK has succeeded on whole files, so the damage shows up in the read and
        // not at the opening.
        std::function<void(BankReads&)> before;
        std::function<void()> read;
        int16_t inoutres;
        std::string says;  // after the file's path
    };
    // Records take 71 bytes in xr.dat and 9 in xr.ind, counted from 0. 71 * 10 bytes leave records
    // 0 to 9, so record 20 is gone; 71 * 20 + 30 leave 30 bytes of record 20, which also counts as
    // past the end; 9 * 50 leave index records 0 to 49, so 60 is gone. The negative number gives
    // the system's own code and text.
    const Case cases[] = {
        {"xr.dat shrank under the program", [](BankReads& t) { fs::resize_file(t.file("xr.dat"), 71 * 10); },
         [] { drill::READDAT(20); }, 100, "/xr.dat: record 20 of question 7 cannot be read: past the end of xr.dat"},
        {"a record cut in half", [](BankReads& t) { fs::resize_file(t.file("xr.dat"), 71 * 20 + 30); },
         [] { drill::READDAT(20); }, 100, "/xr.dat: record 20 of question 7 cannot be read: past the end of xr.dat"},
        {"xr.ind shrank under the program", [](BankReads& t) { fs::resize_file(t.file("xr.ind"), 9 * 50); },
         [] { drill::READIND(60); }, 100, "/xr.ind: record 60 of question 7 cannot be read: past the end of xr.ind"},
        {"a negative record number", [](BankReads&) {}, [] { drill::READDAT(-1); }, EINVAL,
         "/xr.dat: record -1 of question 7 cannot be read: " + std::string(std::strerror(EINVAL))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written anew for each case, since the one before may have shortened a file; OPENBANK
        // then starts again from whole files.
        fixture::plain_bank().write(dir);
        drill::OPENBANK();
        c.before(*this);
        try {
            c.read();
            ADD_FAILURE() << "the read did not fail";
        } catch (const drill::BankError& e) {
            ASSERT_EQ(e.problems.size(), 1u);
            EXPECT_EQ(e.problems[0], dir + c.says);
        }
        // The code must still be there after the exception has been caught.
        EXPECT_EQ(console::INOUTRES, c.inoutres);
    }
}

// OPENBANK tries both files before it throws. A read of the missing one then fails with 103 and
// its own message, while the other can be read as usual.
TEST_F(BankReads, AFileThatFailedToOpenStaysClosed) {
    fs::remove(file("xr.dat"));
    EXPECT_THROW(drill::OPENBANK(), drill::BankError);
    EXPECT_EQ(console::INOUTRES, ENOENT);  // the later, successful open of xr.ind clears nothing
    try {
        drill::READDAT(1);
        ADD_FAILURE() << "a read of a file that is not open";
    } catch (const drill::BankError& e) {
        // Comparing the joined text, with its one newline, also proves that there is exactly one
        // message.
        EXPECT_EQ(joined(e.problems), dir + "/xr.dat: record 1 of question 7 cannot be read: xr.dat is not open\n");
    }
    EXPECT_EQ(console::INOUTRES, 103);
    drill::READIND(1);  // xr.ind was opened although xr.dat was missing
    EXPECT_EQ(drill::TXTREC1.TA, 'A');
}

// Takes away all write permission: an open that also asked to write would be refused to an
// ordinary user.
TEST_F(BankReads, ReadOnlyFilesOpen) {
    for (const char* f : {"xr.dat", "xr.ind"})
        fs::permissions(file(f), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    EXPECT_NO_THROW(drill::OPENBANK());
}

// A run announced with READRUN gives, record after record, what reads of one record each give,
// wherever the run lies and however long it is; a READDAT out of the run's order gets its own
// record all the same.
TEST_F(BankReads, RunsGiveWhatSingleReadsGive) {
    drill::OPENBANK();
    const int16_t last_line = static_cast<int16_t>(bank.lines.size() - 1);
    // The lengths lie around the 256 records of one buffer: 10 to 265 is exactly 256, 10 to 266 is
    // 257 and needs a second fetch, 3 to 700 is 698 and needs three. Record 0 and the last record
    // are the two ends of the file.
    const std::pair<int16_t, int16_t> runs[] = {{1, 5},    {0, 0},   {10, 265} /* one buffer full */,
                                                {10, 266}, {3, 700}, {last_line, last_line}};
    for (auto [first, last] : runs) {
        SCOPED_TRACE(std::to_string(first) + " to " + std::to_string(last));
        drill::READRUN(first, last);
        for (int16_t n = first; n <= last; ++n) {
            drill::READDAT(n);
            ASSERT_EQ(drill::TXTREC.TX(), bank.lines[static_cast<std::size_t>(n)]) << "record " << n;
        }
    }
    // Record 50 lies before the announced run and comes in the middle of it; 101 and 102 must
    // still be right afterwards.
    drill::READRUN(100, 200);
    for (int16_t n : {int16_t{100}, int16_t{50}, int16_t{101}, int16_t{102}}) {
        drill::READDAT(n);
        EXPECT_EQ(drill::TXTREC.TX(), bank.lines[static_cast<std::size_t>(n)]) << "record " << n;
    }
}

// The run is fetched a part at a time: a file that shrinks under the program between two parts
// ends it at the first record that is gone, with the message a read of that record alone gives.
TEST_F(BankReads, ARunCutShortFailsAtItsFirstMissingRecord) {
    drill::OPENBANK();
    drill::READRUN(10, 600);
    // Reads 10 to 265, which uses up the first part without starting the second. One more read
    // here would fetch records from 266 on before the file shrinks.
    for (int16_t n = 10; n < 266; ++n) drill::READDAT(n);  // the first part: 256 records
    // Leaves records 0 to 299, so the second part can bring just the 34 records 266 to 299. Those
    // must still be delivered, and the failure must wait until 300 is asked for.
    fs::resize_file(file("xr.dat"), 71 * 300);
    for (int16_t n = 266; n < 300; ++n) {
        drill::READDAT(n);
        ASSERT_EQ(drill::TXTREC.TX(), bank.lines[static_cast<std::size_t>(n)]);
    }
    try {
        drill::READDAT(300);
        ADD_FAILURE() << "record 300 is gone";
    } catch (const drill::BankError& e) {
        EXPECT_EQ(joined(e.problems),
                  dir + "/xr.dat: record 300 of question 7 cannot be read: past the end of xr.dat\n");
    }
    EXPECT_EQ(console::INOUTRES, 100);
}

}  // namespace
