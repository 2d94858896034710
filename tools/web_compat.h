// What the page's C library lacks of Linux's for the bank tool's writing of a bank: renameat2 and
// getrandom, on the module's own files in memory. Given to every file of the bank tool built for the page.
#pragma once

#ifndef RENAME_EXCHANGE
#define RENAME_NOREPLACE 1
#define RENAME_EXCHANGE 2
#endif

extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to, unsigned flags);
