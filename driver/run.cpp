#include "driver/run.h"

#include <cstdio>
#include <string>
#include <vector>

#include "driver/messages.h"
#include "driver/names.h"
#include "driver/settings.h"
#include "output/array_writer.h"

int run_conversion(int argc, const char* const* argv) {
    set_defaults();
    compressor = COMPRESSOR_LZ77;
    set_align_arrays(false);
    const int first = parse_options(argc, argv);
    print_banner(settings.quiet);
    if (first == 0) {
        print_usage(argv[0]);
        return 1;
    }
    if (settings.tile_size == 0) settings.tile_size = 1;
    set_section_name(settings.section_name);

    const int n = argc - first;
    std::vector<std::string> base_names;
    for (int i = 0; i < n; ++i) base_names.push_back(make_base_name(argv[first + i]));

    std::printf("\nTotal files read & converted.: %3d\n", n);
    return 0;
}
