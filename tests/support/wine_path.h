// Test support: the path Wine shows for a Unix path. No Windows header and
// no test framework, so that benchmarks can use it too.
#pragma once

#include <string>

// A Unix path of the build tree as Wine sees it: Wine maps "/" to drive Z:,
// so "/x/y" becomes "Z:\x\y". Other paths only get backslashes.
std::string windows_path(const std::string& unix_path);
