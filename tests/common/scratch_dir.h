// A fresh empty directory for one test, removed with everything in it when the test is done.
#pragma once

#include <string>
#include <vector>

struct ScratchDir {
    std::string path;

    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    std::vector<std::string> entries() const;  // names in the directory, sorted

    // Copies a file in and returns its bare name: arguments that begin with "/" are options,
    // so the program is given names relative to the directory it runs in.
    std::string stage(const std::string& source) const { return stage_into(path, source); }
    static std::string stage_into(const std::string& dir, const std::string& source);
};
