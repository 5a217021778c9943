// The run's report as one JSON document (the fields are described in README.md and in
// docs/report.schema.json).
#pragma once

#include <string>
#include <vector>

#include "driver/report.h"
#include "driver/settings.h"

namespace tessoir {

// parser_warnings: the option parser's warnings, which come before the run.
std::string report_json(const Settings& settings, const RunReport& report,
                        const std::vector<std::string>& parser_warnings);

}  // namespace tessoir
