// The properties the greeting program's image must have, checked on a parsed
// image. Each broken property gives one finding that names it, so a test can
// show both that the shipped image passes and that each check can fail.
#pragma once

#include <string>
#include <vector>

#include "pe_image.h"

namespace hello_checks {

// The line the program writes, as it must appear in the image.
extern const char kGreeting[];
constexpr size_t kGreetingSize = 11;

// Every property that does not hold, one line each; empty when all hold.
std::vector<std::string> findings(const pe::Image &image);

}  // namespace hello_checks
