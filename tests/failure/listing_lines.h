#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gradpack::testing {

// The header line of a call-stack listing, without its line feed.
std::string listing_header();

// The lines of `text`, each without its line feed.
std::vector<std::string> lines_of(const std::string& text);

// Whether `line` has the layout of a listing row: image, code address,
// routine, line and source columns.
bool is_listing_row(const std::string& line);

// The columns of a listing row, trailing blanks dropped.
std::string image_column(const std::string& row);
std::string pc_column(const std::string& row);
std::string routine_column(const std::string& row);

// `address` as the listing shows it: 16 upper-case hexadecimal digits.
std::string listing_address(std::uintptr_t address);

// The name the dynamic loader gives the C library's routine `name`.
std::string loader_name_of_libc_routine(const char* name);

// The base name of the path this test program was started by.
std::string program_base_name();

// Whether this test program, and so gradpack beside it, is linked with no
// shared library: then the C library is part of the program, there is no
// loader to ask for names, and every frame is the program's, unnamed.
bool linked_statically();

}  // namespace gradpack::testing
