// What the build's table generators share: numbers written as C++ arrays, and
// a main() that writes the generated file whole or not at all.
#pragma once

#include <cstdio>
#include <exception>
#include <fstream>
#include <iostream>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace karvelo::table_writing {

inline std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

// Numbers, sixteen to a line.
class ArrayWriter {
public:
    explicit ArrayWriter(std::ostream& out) : out_(out) {}
    void add(unsigned value) {
        out_ << (count_ % 16 == 0 ? "\n    " : " ") << value << ',';
        ++count_;
    }
    void close() {
        out_ << "\n};\n\n";
        count_ = 0;
    }

private:
    std::ostream& out_;
    unsigned long count_ = 0;
};

// usage: NAME OUTPUT.cpp. `write` makes the file's text; `done` runs after
// it (e.g. to release ICU). The file is written whole or not at all, so that
// a failed run leaves no half table.
template <typename Write, typename Done>
int runGenerator(int argc, char** argv, const char* name, Write write, Done done) {
    if (argc != 2) {
        std::cerr << "usage: " << name << " OUTPUT.cpp\n";
        return 2;
    }
    try {
        std::ostringstream text;
        write(text);
        done();
        const std::string path = argv[1];
        const std::string part = path + ".part";
        {
            std::ofstream out(part, std::ios::binary);
            out << text.str();
            if (!out.flush()) throw std::runtime_error("cannot write " + part);
        }
        if (std::rename(part.c_str(), path.c_str()) != 0) throw std::runtime_error("cannot write " + path);
    } catch (const std::exception& e) {
        std::cerr << name << ": " << e.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace karvelo::table_writing
