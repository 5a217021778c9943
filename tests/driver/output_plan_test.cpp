// The run's one plan of its files: what --list-outputs names is exactly what the write pass
// saves, in the same order, whatever the options; and the command line's dependency file and
// report come from the same plan.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "command_line_run.h"
#include "common/corpus.h"
#include "common/message_log.h"
#include "driver/output_plan.h"
#include "driver/run.h"
#include "driver/settings.h"

using namespace tessoir;

namespace {

// The parsed options of one command line over the images.
Settings settings_of(const std::vector<std::string>& options, const std::vector<std::string>& images) {
    // The pointers borrow the strings of both vectors, so these must outlive the call to
    // parse_options. The first entry stands where a program's own name goes, and the options come
    // before the images.
    std::vector<const char*> argv{"tessoir"};
    for (const std::string& option : options) argv.push_back(option.c_str());
    for (const std::string& image : images) argv.push_back(image.c_str());
    Settings settings;
    MessageLog log;
    // A return of 0 counts as failure here. EXPECT_NE rather than ASSERT_NE, because an ASSERT
    // returns without a value and cannot be used in a function that returns Settings.
    EXPECT_NE(parse_options(static_cast<int>(argv.size()), argv.data(), settings, log.sink()), 0);
    return settings;
}

// The status starts at -1, so a run that never got as far as returning cannot pass for a
// successful one, whose status is 0.
struct Saved {
    int status = -1;
    std::vector<std::string> paths;  // in the order they were saved
    std::string err;
};

// Runs the conversion with callbacks in place of files: the save callback records the path and
// drops the content. The plan must be made from the same settings and images, or the entries
// checked during saving will not match.
Saved run_in_memory(const Settings& settings, const OutputPlan& plan, const std::vector<std::string>& images) {
    Saved saved;
    MessageLog log;
    RunIo io;
    io.messages = log.sink();
    // The images are bare corpus names, and the corpus folder is added only for reading. The
    // planned paths therefore carry no folder and can be compared as they are.
    io.read_file = [](const std::string& name, std::vector<uint8_t>& bytes) {
        return read_image_file(corpus_path(name), bytes);
    };
    // The lambda holds references to saved and plan, which both outlive the run. at() throws on an
    // index outside the plan instead of reading past its end, and returning true reports the file
    // as saved.
    io.save = [&saved, &plan](const OutputFile& file) {
        // Every file names its own entry of the plan.
        EXPECT_EQ(plan.outputs.at(file.planned).path, file.path);
        EXPECT_EQ(plan.outputs.at(file.planned).kind, file.kind);
        saved.paths.push_back(file.path);
        return true;
    };
    saved.status = run_conversion(settings, plan, images, io);
    saved.err = log.err;
    return saved;
}

// Paths in plan order, without the outputs marked after_run. Order matters, since the caller
// compares this vector with the order of the save calls.
std::vector<std::string> listed(const OutputPlan& plan) {
    std::vector<std::string> paths;
    for (const PlannedOutput& planned : plan.outputs)
        if (!planned.after_run) paths.push_back(planned.path);
    return paths;
}

// Every combination of these option groups: the modes, what is left out, the syntax and the
// extras that add files.
TEST(OutputPlan, ListedFilesAreTheFilesWrittenForEveryCombination) {
    // With 10 modes, 6 sets left out, 4 syntaxes and 6 extras the loops below make 10 x 6 x 4 x 6
    // = 1440 runs. The last three groups include an empty set, so a mode is also tried on its own.
    const std::vector<std::vector<std::string>> modes = {
        {},
        {"-t8"},
        {"-m"},
        {"-M", "-T16"},
        {"-mm", "-rs"},
        {"-m", "-c16", "-tc"},
        {"-m", "-c16", "--pack-banks"},
        {"-c32k"},
        {"-m", "-c32k"},
        {"-m", "--shared-tiles=set.raw"},
    };
    const std::vector<std::vector<std::string>> left_out = {{}, {"-G"}, {"-D"}, {"-P"}, {"-X"}, {"-G", "-D"}};
    const std::vector<std::vector<std::string>> syntaxes = {{}, {"-fsrc"}, {"-fasm", "-Z"}, {"-fsrc", "--single-file"}};
    const std::vector<std::vector<std::string>> extras = {{},
                                                          {"-x"},
                                                          {"--header"},
                                                          {"--preview"},
                                                          {"-x", "--header", "--preview", "-o", "out"},
                                                          {"--palette-format=gpl"}};
    const std::vector<std::string> images = {"scene_tiles256_bmp4_im.bmp", "scene_tiles256_tim4.tim"};
    for (const auto& mode : modes)
        for (const auto& omitted : left_out)
            for (const auto& syntax : syntaxes)
                for (const auto& extra : extras) {
                    std::vector<std::string> options = mode;
                    // The initializer list holds pointers, which spares copying the three vectors.
                    // Their options are appended after those of the mode, in the order omitted,
                    // syntax, extra.
                    for (const auto* group : {&omitted, &syntax, &extra})
                        options.insert(options.end(), group->begin(), group->end());
                    std::string line;
                    for (const std::string& option : options) line += option + " ";
                    const Settings settings = settings_of(options, images);
                    const OutputPlan plan = plan_run(settings, images);
                    const Saved saved = run_in_memory(settings, plan, images);
                    // A failed run ends the test, since its saved paths would mean nothing, while
                    // the comparison after it only records a mismatch and lets the later
                    // combinations run.
                    ASSERT_EQ(saved.status, 0) << line << saved.err;
                    EXPECT_EQ(saved.paths, listed(plan)) << line;
                }
}

// The plan's groups: each input's files, then the run's own; the command line's files last.
TEST(OutputPlan, GroupsTheFilesOfEachInput) {
    // No such files are created: the plan has to follow from the names and the options alone.
    const std::vector<std::string> images = {"a.bmp", "b.pcx"};
    const Settings settings =
        settings_of({"-m", "-fsrc", "--header", "--preview", "--depfile=run.d", "--report=run.json"}, images);
    const OutputPlan plan = plan_run(settings, images);
    // Copies the paths out of a group, so that a mismatch prints the names.
    auto paths = [](std::span<const PlannedOutput> group) {
        std::vector<std::string> out;
        for (const PlannedOutput& planned : group) out.push_back(planned.path);
        return out;
    };
    EXPECT_EQ(paths(plan.of_input(0)), (std::vector<std::string>{"a.raw.c", "a.map.c", "a.h", "a.preview.png",
                                                                 "a.tiles.png"}));
    EXPECT_EQ(paths(plan.of_input(1)).front(), "b.raw.c");
    // Index -1 asks for the files that belong to the run and to no single input: here the shared
    // palette, its header and its picture.
    EXPECT_EQ(paths(plan.of_input(-1)), (std::vector<std::string>{"master.pal.c", "master.pal.h",
                                                                  "master.palette.png"}));
    // An ASSERT, because the next line dereferences the pointer. A kind that the input does not
    // produce, such as a bitmap in map mode, gives null.
    ASSERT_NE(plan.find(0, OutputKind::MAP), nullptr);
    EXPECT_EQ(plan.find(0, OutputKind::MAP)->symbol, "a_Map");
    EXPECT_EQ(plan.find(0, OutputKind::BITMAP), nullptr);
    EXPECT_EQ(plan.outputs[plan.outputs.size() - 2].path, "run.d");
    EXPECT_EQ(plan.outputs.back().path, "run.json");
    EXPECT_TRUE(plan.outputs.back().after_run);
}

// On the command line: the listing, the files in the folder, the dependency file's targets and
// the report's outputs all agree.
TEST(OutputPlan, CommandLineListingDepfileAndReportAgree) {
    const std::vector<std::vector<std::string>> cases = {
        {"-m", "-fsrc", "--header"},
        {"-x", "-c16", "-m", "--preview", "-fasm", "-zt"},
        {"-X", "--header"},
        {"-M", "-D", "--preview"},
        {"-mm", "-c16", "--shared-tiles=set.raw", "--header", "--preview", "--palette-format=act"},
    };
    // A new folder for each set of options keeps the files of one case from being counted in the
    // next.
    for (const auto& options : cases) {
        ScratchDir dir;
        std::vector<std::string> images;
        for (const char* name : {"scene_tiles256_bmp4_im.bmp", "scene_tiles256_tim4.tim"})
            images.push_back(dir.stage(corpus_path(name)));
        std::vector<std::string> args = options;
        args.insert(args.end(), images.begin(), images.end());
        std::vector<std::string> listing = args;
        // The listing uses the same arguments and runs first in the same folder. A file it left
        // behind without naming it would turn up among the written ones below.
        listing.insert(listing.begin(), "--list-outputs");
        const ProgramResult list = run_tessoir(listing, dir.path);
        ASSERT_EQ(list.status, 0) << list.err;
        // These two options are added after the listing was made, so the listing does not name
        // run.d and run.json, and the collection of written files skips them as well.
        args.insert(args.begin(), {"--depfile=run.d", "--report=run.json"});
        const ProgramResult run = run_tessoir(args, dir.path);
        ASSERT_EQ(run.status, 0) << run.err;

        // Sets, so order does not count here; the in-memory test above compares the order.
        std::set<std::string> named;
        std::istringstream lines(list.out);
        for (std::string line; std::getline(lines, line);) named.insert(line);
        std::set<std::string> written;
        for (const std::string& name : dir.entries())
            if (name != "run.d" && name != "run.json" && std::find(images.begin(), images.end(), name) == images.end())
                written.insert(name);
        EXPECT_EQ(named, written) << options.front();
        const std::string rule = read_text(dir.file("run.d"));
        // The targets of a make rule stand before its colon. The names are relative to the folder
        // the program runs in.
        const std::string targets = rule.substr(0, rule.find(':'));
        for (const std::string& name : written) EXPECT_NE(targets.find(name), std::string::npos) << name;
        // rfind with position 0 can match only at the very start, so this asks whether the
        // dependency file names itself as its first target.
        EXPECT_EQ(targets.rfind("run.d", 0), 0u) << targets;
        EXPECT_NE(targets.find("run.json"), std::string::npos) << targets;
        const std::string report = read_text(dir.file("run.json"));
        // The quotes make the whole name match: a name ending in .raw is not found inside one
        // ending in .raw.c.
        for (const std::string& name : written) EXPECT_NE(report.find("\"" + name + "\""), std::string::npos) << name;
    }
}

}  // namespace
