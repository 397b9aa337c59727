#pragma once

// The history file is kept in 1 KiB pages (so a copy rewrites little), and a long entry's text
// lies in a chain of them, one after another in the file: read page by page, a search of many
// entries made a system call per kilobyte. This SQLite file layer reads the main database file
// in blocks and answers the next pages from the block it holds.
namespace ClipboardFileReads {

// The name to open a database with (sqlite3_open_v2's zVfs); registered on first use. Null
// when it could not be made: SQLite's default is then used.
const char* vfsName();

}  // namespace ClipboardFileReads
