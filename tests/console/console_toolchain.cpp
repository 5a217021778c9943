/*
 * Runs the ARM compilers, assembler and linker as child processes and judges them by exit status
 * and by what they print. The compile, assemble and strict-run functions all go through one
 * runner, differing in their arguments and in which diagnostic lines they tolerate. Linking a ROM
 * has its own two steps, the ELF file first and then the raw image made from it.
 */
#include "tests/console/console_toolchain.h"

#include <sstream>

#include "tests/console/console_support.h"

namespace fs = std::filesystem;

namespace {

// The command line is argv, then flags, then sources, so a caller's flag can override an earlier
// one, as -Os would an earlier -O level. argv is taken by value because it is extended here.
std::string run_tool(std::vector<std::string> argv, const std::vector<std::string>& flags,
                     const std::vector<fs::path>& sources, const fs::path& dir,
                     bool (*diagnostic_allowed)(const std::string& line)) {
    argv.insert(argv.end(), flags.begin(), flags.end());
    for (const fs::path& source : sources) argv.push_back(source.string());
    const ProgramResult run = run_program(argv[0], argv, dir);
    if (run.status != 0) return describe(run, argv);
    // A tool can exit 0 and still warn, so both output streams are searched line by line. Both
    // spellings count, since GCC writes "warning:" and the GNU assembler "Warning:".
    std::istringstream lines(run.out + run.err);
    for (std::string line; std::getline(lines, line);) {
        const bool diagnostic = line.find("warning:") != std::string::npos ||
                                line.find("error:") != std::string::npos || line.find("note:") != std::string::npos ||
                                line.find("Warning:") != std::string::npos || line.find("Error:") != std::string::npos;
        if (diagnostic && !diagnostic_allowed(line)) return describe(run, argv);
    }
    return "";
}

bool nothing_allowed(const std::string&) { return false; }

// The declaration form "extern const ... name[n] = {" is fixed: in C++ it gives the array
// external linkage, and C compilers warn about it.
bool extern_initialised(const std::string& line) {
    // Both parts must be on the same line; a separate "note:" line is still refused.
    return line.find("warning:") != std::string::npos &&
           line.find("initialized and declared 'extern'") != std::string::npos;
}

}  // namespace

std::string compile_as_cpp(const fs::path& dir, const std::vector<fs::path>& sources,
                           const std::vector<std::string>& flags) {
    return run_tool({ARM_GXX, "-mcpu=arm7tdmi", "-x", "c++", "-Wall", "-Wextra", "-Werror", "-c"}, flags, sources, dir,
                    nothing_allowed);
}

std::string compile_as_c(const fs::path& dir, const std::vector<fs::path>& sources,
                         const std::vector<std::string>& flags) {
    // No -Werror here: it would turn the tolerated warning into an error and a failing exit status
    // before the filter sees it.
    return run_tool({ARM_GCC, "-mcpu=arm7tdmi", "-std=c99", "-Wall", "-Wextra", "-c"}, flags, sources, dir,
                    extern_initialised);
}

std::string compile_as_strict_c(const fs::path& dir, const std::vector<fs::path>& sources,
                                const std::vector<std::string>& flags) {
    return run_tool({ARM_GCC, "-mcpu=arm7tdmi", "-std=c99", "-Wall", "-Wextra", "-Werror", "-c"}, flags, sources, dir,
                    nothing_allowed);
}

std::string run_strictly(const std::vector<std::string>& argv, const fs::path& dir) {
    return run_tool(argv, {}, {}, dir, nothing_allowed);
}

std::string assemble(const std::vector<fs::path>& sources) {
    for (const fs::path& source : sources) {
        fs::path object = source;
        // Appends to the whole name, so gfx.s becomes gfx.s.o and cannot collide with the gfx.o
        // compiled from gfx.c.
        object += ".o";
        // One run per source, because the GNU assembler joins all its inputs into a single object.
        const std::string failure = run_tool({ARM_AS, "-mcpu=arm7tdmi", "-o", object.string()}, {}, {source},
                                             source.parent_path(), nothing_allowed);
        if (!failure.empty()) return failure;
    }
    return "";
}

// Each entry is two words, address then size: symbol a with 10 bytes gives ".word a, 10". The
// entry count follows under its own label, 0 for an empty list.
std::string linked_table_source(const std::vector<std::pair<std::string, uint32_t>>& symbols) {
    std::string text = "\t.section .rodata\n\t.align 2\n\t.global linked_blobs\nlinked_blobs:\n";
    for (const auto& [symbol, size] : symbols) text += "\t.word " + symbol + ", " + std::to_string(size) + "\n";
    text += "\t.global linked_blob_count\nlinked_blob_count:\n\t.word " + std::to_string(symbols.size()) + "\n";
    return text;
}

std::string link_rom(const std::vector<fs::path>& objects, const fs::path& elf, fs::path* rom_image) {
    const fs::path rom_objects = TESSOIR_CONSOLE_ROM_OBJECTS;
    std::vector<std::string> argv = {
        ARM_GCC, "-mcpu=arm7tdmi", "-nostartfiles", "-nostdlib", "-T", TESSOIR_CONSOLE_LINKER_SCRIPT};
    for (const char* name : {"crt0.o", "main.o", "depack.o"}) argv.push_back((rom_objects / name).string());
    for (const fs::path& object : objects) argv.push_back(object.string());
    // -nostdlib leaves out libgcc, so it is named again, after the objects whose calls it has to
    // resolve.
    argv.insert(argv.end(), {"-lgcc", "-o", elf.string()});
    ProgramResult run = run_program(argv[0], argv, elf.parent_path());
    // Stricter than the runner above: any text on stderr fails the link, whatever its wording.
    if (run.status != 0 || !run.err.empty()) return describe(run, argv);
    fs::path image = elf;
    image.replace_extension(".gba");
    argv = {ARM_OBJCOPY, "-O", "binary", elf.string(), image.string()};
    run = run_program(argv[0], argv, elf.parent_path());
    // *rom_image is set only once both steps have succeeded, and the pointer must not be null.
    if (run.status != 0) return describe(run, argv);
    *rom_image = image;
    return "";
}
