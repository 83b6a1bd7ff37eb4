#pragma once

#include <string>
#include <vector>

namespace sorvane::test {

// A writable argc/argv pair, as a program's main receives it.
struct Argv {
    explicit Argv(std::vector<std::string> arguments) : strings(std::move(arguments))
    {
        for (auto& s : strings)
            pointers.push_back(s.data());
        argc = int(pointers.size());
    }
    char** argv() { return pointers.data(); }

    std::vector<std::string> strings;
    std::vector<char*> pointers;
    int argc;
};

} // namespace sorvane::test
