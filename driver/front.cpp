#include "driver/front.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "driver/depfile.h"
#include "driver/message_text.h"
#include "driver/messages.h"
#include "driver/progress.h"
#include "driver/report.h"
#include "driver/report_json.h"
#include "driver/run.h"
#include "driver/save_file.h"
#include "driver/settings.h"
#include "driver/unpack_run.h"

namespace tessoir {

namespace {

void print(Stream stream, std::string_view text) {
    if (stream == Stream::OUT) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        return;
    }
    // Whatever standard output holds so far comes first.
    std::fflush(stdout);
    std::fwrite(text.data(), 1, text.size(), stderr);
}

using TextSink = std::function<void(Stream, std::string_view)>;

// Why a file could not be saved goes to `say`.
bool save_output(const OutputFile& file, const TextSink& say = print) {
    const int error = save_file(file.path, file.content);
    if (error == 0) return true;
    say(Stream::ERR, format_text("\n%scannot write %s: %s\n", PREFIX_ERROR, file.path.c_str(),
                                 save_error_text(file.path, error).c_str()));
    return false;
}

// What identifies a path's file: its device and inode when it exists, else the place it names
// once links and "." and ".." are resolved. Worked out once per path, as every output is
// compared with every input and every other output.
struct FileKey {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::filesystem::path place;
};

FileKey file_key(const std::string& path) {
    FileKey key;
    struct stat st {};
    key.exists = ::stat(path.c_str(), &st) == 0;
    if (key.exists) {
        key.device = st.st_dev;
        key.inode = st.st_ino;
        return key;
    }
    std::error_code ignored;
    key.place = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ignored), ignored);
    return key;
}

// Whether two paths name the same file: the same device and inode when both exist, else the
// same place.
bool same_file(const FileKey& a, const FileKey& b) {
    if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
    if (a.exists != b.exists) return false;
    return a.place == b.place;
}

// Whose file it is, for the errors. The run's own group holds the shared tiles' files first,
// then the master palette's.
std::string owner(const OutputPlan& plan, const PlannedOutput& planned, const std::vector<std::string>& files) {
    if (planned.kind == OutputKind::DEPFILE) return "the dependency file";
    if (planned.kind == OutputKind::REPORT) return "the report";
    if (planned.kind == OutputKind::UNPACKED_PICTURE) return "--unpack";
    if (planned.input >= 0) return files[static_cast<size_t>(planned.input)];
    const std::span<const PlannedOutput> own = plan.of_input(-1);
    bool shared = false;
    for (const PlannedOutput& before : own) {
        if (before.kind == OutputKind::SHARED_TILES) shared = true;
        if (before.kind == OutputKind::MASTER_PALETTE) shared = false;
        if (&before == &planned) break;
    }
    return shared ? "the shared tiles" : "the master palette";
}

// A run whose outputs would overwrite one of its inputs or each other stops before anything
// is written: either way a file the user wants would be lost without a word.
bool outputs_are_distinct(const OutputPlan& output_plan, const std::vector<std::string>& images) {
    const std::vector<PlannedOutput>& plan = output_plan.outputs;
    // The tile and palette files the run reads are inputs as much as the images.
    std::vector<std::string> files = images;
    files.insert(files.end(), output_plan.read_files.begin(), output_plan.read_files.end());
    std::vector<FileKey> input_keys;
    for (const std::string& input : files) input_keys.push_back(file_key(input));
    std::vector<FileKey> output_keys;
    for (const PlannedOutput& planned : plan) output_keys.push_back(file_key(planned.path));
    for (size_t i = 0; i < plan.size(); ++i) {
        for (size_t k = 0; k < files.size(); ++k) {
            const std::string& input = files[k];
            if (same_file(output_keys[i], input_keys[k])) {
                print(Stream::ERR,
                      format_text("\n%sthe output %s of %s would overwrite the input file %s\n", PREFIX_ERROR,
                                  plan[i].path.c_str(), owner(output_plan, plan[i], images).c_str(), input.c_str()));
                return false;
            }
        }
        for (size_t j = 0; j < i; ++j) {
            if (same_file(output_keys[i], output_keys[j])) {
                print(Stream::ERR,
                      format_text("\n%s%s and %s would both be written to %s; give them different names or output "
                                  "folders (-o)\n",
                                  PREFIX_ERROR, owner(output_plan, plan[j], images).c_str(),
                                  owner(output_plan, plan[i], images).c_str(), plan[i].path.c_str()));
                return false;
            }
        }
    }
    return true;
}

// A dependency file must name every input and output in a rule, which Make reads line by line.
bool depfile_can_name_all(const Settings& settings, const OutputPlan& plan, const std::vector<std::string>& files) {
    if (settings.depfile.empty()) return true;
    std::vector<std::string> paths = files;
    paths.insert(paths.end(), plan.read_files.begin(), plan.read_files.end());
    for (const PlannedOutput& planned : plan.outputs) paths.push_back(planned.path);
    const std::optional<std::string> path = path_make_cannot_name(paths);
    if (!path) return true;
    print(Stream::ERR, format_text("\n%s--depfile cannot name %s: a Make rule cannot hold a newline in a file name; "
                                   "rename it, or leave out --depfile\n",
                                   PREFIX_ERROR, path->c_str()));
    return false;
}

// The progress line's text, often nothing.
void print_progress(const std::string& text) {
    if (!text.empty()) print(Stream::ERR, text);
}

// The dependency file names itself first, then every other file of the plan that the run saved;
// the images and the tile and palette files it read are what they depend on.
std::string dependency_text(const OutputPlan& plan, const std::vector<char>& saved,
                            const std::vector<std::string>& files) {
    std::vector<std::string> targets;
    for (const PlannedOutput& planned : plan.outputs)
        if (planned.kind == OutputKind::DEPFILE) targets.push_back(planned.path);
    for (size_t i = 0; i < plan.outputs.size(); ++i)
        if (saved[i] != 0 && plan.outputs[i].kind != OutputKind::DEPFILE) targets.push_back(plan.outputs[i].path);
    std::vector<std::string> read = files;
    read.insert(read.end(), plan.read_files.begin(), plan.read_files.end());
    return depfile_text(targets, read);
}

// Saves one of the files the command line makes after the run (the report, the dependency file).
bool save_after_run(const OutputPlan& plan, OutputKind kind, std::string content, std::vector<char>& saved) {
    for (size_t i = 0; i < plan.outputs.size(); ++i) {
        const PlannedOutput& planned = plan.outputs[i];
        if (planned.kind != kind) continue;
        if (!save_output({planned.path, kind, "", std::move(content), i})) return false;
        saved[i] = 1;
        return true;
    }
    return true;
}

int run(int argc, const char* const* argv) {
    Settings settings;
    // Parser messages are held until it is known whether standard output is free for them: a
    // --list-outputs run keeps it for the paths alone.
    std::vector<Message> held;
    const int first =
        parse_options(argc, argv, settings, [&held](const Message& message) { held.push_back(message); });
    const bool list_only = settings.list_outputs && first != 0 && !settings.show_help && !settings.show_version;
    for (const Message& message : held)
        print(list_only ? Stream::ERR : message_stream(message), message_text(message));
    if (settings.show_help) {
        print(Stream::OUT, usage_text(argv[0]));
        return 0;
    }
    if (settings.show_version) {
        print(Stream::OUT, version_text());
        return 0;
    }
    const std::vector<std::string> files(argv + (first == 0 ? argc : first), argv + argc);
    const bool unpacking = !settings.unpack_path.empty();
    // An --unpack run reads the data files its options name.
    const std::vector<std::string> inputs = unpacking ? unpack_inputs(settings) : files;
    const OutputPlan plan = plan_run(settings, inputs);
    if (list_only) {
        for (const PlannedOutput& planned : plan.outputs)
            if (!planned.after_run) print(Stream::OUT, planned.path + "\n");
        return 0;
    }
    std::vector<std::string> parser_warnings;
    for (const Message& message : held)
        if (message_severity(message) == Severity::WARNING) parser_warnings.push_back(message_words(message));
    print(Stream::OUT, banner_text(settings.quiet));
    if (first == 0) {
        print(Stream::ERR, usage_text(argv[0]));
        return 1;
    }
    if (const std::optional<Message> error = unpack_option_error(settings, files)) {
        print(message_stream(*error), message_text(*error));
        return 1;
    }
    if (!outputs_are_distinct(plan, inputs)) return 1;
    if (!depfile_can_name_all(settings, plan, inputs)) return 1;

    // The progress line lives on a terminal's standard error only, and gives way to every
    // message, so neither a file, a pipe nor standard output ever holds it.
    ProgressLine progress;
    progress.enabled = !settings.quiet && ::isatty(STDERR_FILENO) == 1;
    progress.start = std::chrono::steady_clock::now();
    std::vector<char> saved(plan.outputs.size(), 0);
    RunIo io;
    // Text for standard output moves the line only when it shares the terminal.
    const bool out_on_terminal = ::isatty(STDOUT_FILENO) == 1;
    const TextSink say = [&progress, out_on_terminal](Stream stream, std::string_view text) {
        if (stream == Stream::ERR || out_on_terminal) print_progress(progress_clear(progress));
        print(stream, text);
    };
    // A quiet run has no reading line to tell which picture a warning or error is about: the
    // message names it.
    io.messages = [&say, &settings, &files](const Message& message) {
        TextOptions options;
        options.quiet = settings.quiet;
        if (settings.quiet && message.input >= 0 && static_cast<size_t>(message.input) < files.size())
            options.input_name = files[static_cast<size_t>(message.input)];
        say(message_stream(message), message_text(message, options));
    };
    io.save = [&saved, &say](const OutputFile& file) {
        const bool ok = save_output(file, say);
        if (ok) saved[file.planned] = 1;
        return ok;
    };
    io.starting_image = [&progress](size_t index, size_t count, const std::string& file) {
        print_progress(progress_update(progress, index, count, file, std::chrono::steady_clock::now()));
    };
    RunReport report;
    const bool reporting = !settings.report_path.empty();
    int status = unpacking ? run_unpack(settings, plan, io)
                           : run_conversion(settings, plan, files, io, reporting ? &report : nullptr);
    print_progress(progress_clear(progress));
    if (reporting && report.completed &&
        !save_after_run(plan, OutputKind::REPORT, report_json(settings, report, parser_warnings), saved))
        status = 1;
    // A failed run leaves the old dependency file, so the build retries it.
    if (status != 0 || settings.depfile.empty()) return status;
    // The dependency file names itself first and is touched on every run, even when its content
    // stays, so it can stand for the run in a build rule: the files it lists keep their time when
    // unchanged.
    if (!save_after_run(plan, OutputKind::DEPFILE, dependency_text(plan, saved, inputs), saved)) return 1;
    if (::utimensat(AT_FDCWD, settings.depfile.c_str(), nullptr, 0) != 0) {
        print(Stream::ERR, format_text("\n%scannot touch %s: %s\n", PREFIX_ERROR, settings.depfile.c_str(),
                                       std::strerror(errno)));
        return 1;
    }
    return 0;
}

}  // namespace

int run_command_line(int argc, const char* const* argv) {
    int status = 1;
    try {
        status = run(argc, argv);
    } catch (const std::bad_alloc&) {
        print(Stream::ERR, format_text("\n%sout of memory\n", PREFIX_ERROR));
        status = 1;
    } catch (const std::exception& error) {
        print(Stream::ERR, format_text("\n%s%s\n", PREFIX_ERROR, error.what()));
        status = 1;
    }
    // Output that never reached standard output is a failed run, whatever else went well.
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        const int error = errno;
        std::fprintf(stderr, "\n%scannot write standard output: %s\n", PREFIX_ERROR, std::strerror(error));
        status = 1;
    }
    return status;
}

}  // namespace tessoir
