// What the build-time table generators share: failing with the file and line, splitting a row at "|",
// reading a 32-bit integer, walking the rows of a data file, C++ literals of UTF-8 text and writing an output file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace gen {

[[noreturn]] inline void Fail(const std::string& where, const std::string& message)
{
    std::cerr << where << ": error: " << message << '\n';
    std::exit(1);
}

inline std::vector<std::string> SplitFields(const std::string& line)
{
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '|')) fields.push_back(field);
    if (!line.empty() && line.back() == '|') fields.emplace_back();
    return fields;
}

inline long ParseInteger(const std::string& text, const std::string& where, const char* what)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < -2147483648L || value > 2147483647L)
        Fail(where, std::string("the ") + what + " \"" + text + "\" is no 32-bit integer");
    return value;
}

// A C++ string literal of UTF-8 text: non-ASCII bytes and the characters that need it escaped in octal.
inline std::string Literal(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text) {
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\' && c != '?') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

// Calls Row(where, line number, fields) for each row of a data file; blank lines and lines starting with
// "#" are skipped.
template <class F>
void ForEachRow(const std::string& path, F&& Row)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) Fail(path, "cannot be read");
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        Row(path + ":" + std::to_string(number), number, SplitFields(line));
    }
}

inline void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) Fail(path, "cannot be written");
}

}  // namespace gen
