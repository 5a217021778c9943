// A whole run of the program on corpus images, and everything it printed and wrote.
#pragma once

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "common/corpus.h"
#include "common/files.h"
#include "common/run_program.h"
#include "common/scratch_dir.h"

struct Result {
    int status = -1;
    std::string out;
    std::string err;
    std::map<std::string, std::string> files;  // the written files by name, the staged images left out
};

inline bool operator==(const Result& a, const Result& b) {
    return a.status == b.status && a.out == b.out && a.err == b.err && a.files == b.files;
}

// The conversion as the command line runs it, with the images staged in a scratch folder
// after the options.
inline Result by_command_line(const std::vector<std::string>& options, const std::vector<std::string>& images) {
    ScratchDir dir;
    std::vector<std::string> args = options;
    for (const std::string& image : images) args.push_back(dir.stage(corpus_path(image)));
    const ProgramResult r = run_tessoir(args, dir.path);
    Result result{r.status, r.out, r.err, {}};
    for (const std::string& name : dir.entries())
        if (std::find(args.begin(), args.end(), name) == args.end()) result.files[name] = read_text(dir.file(name));
    return result;
}
