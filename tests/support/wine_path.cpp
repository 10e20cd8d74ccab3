/*
 * Turns slashes into backslashes and puts the drive before rooted paths.
 */
#include "tests/support/wine_path.h"

std::string windows_path(const std::string& unix_path) {
    std::string path = unix_path;
    for (char& c : path)
        if (c == '/') c = '\\';
    if (!path.empty() && path[0] == '\\') path = "Z:" + path;
    return path;
}
