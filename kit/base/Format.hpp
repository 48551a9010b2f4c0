#pragma once
#include <string>

namespace lumo {

// printf-style formatting in the C locale whatever the process's (Qt sets it from the
// environment, which would turn "0.50" into "0,50" in log lines and files).
std::string formatC(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace lumo
