// The customer import: the usable lines of a comma-separated file appended to the
// customer queue. Main runs it over the thread's import file and TestQ before its
// frame opens; the import bench runs the same code over a queue of its own.
#pragma once

#include <string>

#include "platform/files/file.h"
#include "veskel/program.h"
#include "veskel/records.h"

namespace veskel {

// Opens `file` (whose record buffer is `imp`) for reading and writing with others
// denied writing, and reads it from its start, line by line: after each read the
// calling thread's buffer of `queue` is cleared; a line whose IMP:NUMBER is not 0
// is appended with the number of rows plus 1, the first 20 bytes of each name (cut
// before a UTF-8 character that would not fit) and a blank phone. The file stays
// open.
//
// The import ends at the first read that fails. It returns what went wrong when
// that was a fault in the file (a malformed line, a read error), naming the file
// and, for a malformed line, its line number; an empty text at the end of the file
// and when the file could not be opened (missing, a folder, no permission, a
// read-only file, held by another program), which are no fault of the import.
std::string ImportCustomers(files::File& file, const ImportRecord& imp, CustomerQueue& queue);

}  // namespace veskel
