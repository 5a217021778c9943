// Writer-wide values until the array writers land.
#include "output/array_writer.h"
CompressorKind compressor = 1;
void set_align_arrays(bool) {}
void set_section_name(std::string_view) {}
