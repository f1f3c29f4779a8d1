// A new company file as migrations leave it, without running them again.
//
// Running every company migration takes about a tenth of a second and most
// tests make at least one company file, so each test process migrates one
// file once and every later file starts as a byte copy of it. Opening the
// copy as the program opens a company file then writes that company's own
// default rows and indexes, as making the file would.
#pragma once

#include <filesystem>

namespace korva::testing {

// Writes at `to` a copy of a file that has had every company migration and
// nothing else; fails the test if it cannot.
void copy_migrated_company_file(const std::filesystem::path& to);

}  // namespace korva::testing
