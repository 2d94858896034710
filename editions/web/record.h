// The record of results on the page: kept in the browser's storage, in the native record's
// lines, and read by the same summary code as `lurmeta --results`.
#pragma once

namespace web_record {

// Before the program first starts: the record goes to the browser's storage as it is written,
// and the page can ask for its summary, download it, forget it and start a review.
void install();
// Before each start: the record as the browser keeps it, in the file the program reads; and
// whether the page asked for a review of the questions due instead of the drill.
bool load_for_start();

}  // namespace web_record
