// The console programmer's toolchain (arm-none-eabi) applied to generated sources, and the
// test ROM linked again with generated data. The armasm output, which no tool here builds, is
// checked by parse_armasm (common/armasm_check.h).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// Every function returns an empty text on success, otherwise what went wrong (the command
// and its diagnostics).

// The compiles add flags after their own (-Os, say).

// arm-none-eabi-g++ -x c++ -Wall -Wextra -Werror -c, run in dir; no diagnostic at all allowed.
std::string compile_as_cpp(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& sources,
                           const std::vector<std::string>& flags = {});

// arm-none-eabi-gcc -std=c99 -Wall -Wextra -c, run in dir (objects land there). The one
// diagnostic allowed is GCC's warning that an extern array is initialised.
std::string compile_as_c(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& sources,
                         const std::vector<std::string>& flags = {});

// The same with -Werror and no diagnostic at all allowed: for C whose arrays are declared (in
// a header) before they are defined.
std::string compile_as_strict_c(const std::filesystem::path& dir, const std::vector<std::filesystem::path>& sources,
                                const std::vector<std::string>& flags = {});

// argv (argv[0] the program) run in dir, exiting 0 without a single diagnostic (a link, say).
std::string run_strictly(const std::vector<std::string>& argv, const std::filesystem::path& dir);

// arm-none-eabi-as, one source at a time, object beside it as NAME.o; no diagnostic allowed.
std::string assemble(const std::vector<std::filesystem::path>& sources);

// A GNU assembler source defining the ROM's linked table: one entry per symbol, with the
// number of bytes the host is to read from it.
std::string linked_table_source(const std::vector<std::pair<std::string, uint32_t>>& symbols);

// Links the test ROM's objects with the given objects into rom (an ELF file, then a raw
// cartridge image beside it with the extension .gba, which is what *rom_image receives).
std::string link_rom(const std::vector<std::filesystem::path>& objects, const std::filesystem::path& elf,
                     std::filesystem::path* rom_image);
